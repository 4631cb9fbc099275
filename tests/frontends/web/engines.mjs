// SPDX-License-Identifier: GPL-2.0-or-later
// The page in the browser engines besides Chromium, each behind one small
// driver with the same few operations, so that one session plays in both:
// - Firefox (Debian's firefox-esr), driven by puppeteer-core over WebDriver
//   BiDi;
// - WebKit (Debian's WebKitGTK: its MiniBrowser driven by WebKitWebDriver),
//   over classic WebDriver through selenium-webdriver, on a private Xvfb
//   display (MiniBrowser needs one).
// Each `open...` returns null, with the reason in `why`, when its browser
// or driver isn't installed.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A driver: goto(url), evaluate(fn, arg) (fn runs in the page, may return a
// promise; arg and result are plain data), press(key) for "ArrowDown" and
// "Enter", type(text) one key at a time, resize(width, height) of the page's
// window, close().

export async function openFirefox(why) {
  const binary = process.env.FIREFOX || "/usr/bin/firefox-esr";
  if (!fs.existsSync(binary)) return why("no Firefox at " + binary);
  let puppeteer;
  try {
    puppeteer = (await import("puppeteer-core")).default;
  } catch {
    return why("puppeteer-core is not installed");
  }
  const browser = await puppeteer.launch({
    browser: "firefox",
    protocol: "webDriverBiDi",
    executablePath: binary,
    headless: true,
  });
  const page = await browser.newPage();
  return {
    version: "Firefox " + (await browser.version()).replace(/^firefox\//, ""),
    goto: (url) => page.goto(url),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    press: (key) => page.keyboard.press(key),
    type: (text) => page.keyboard.type(text, { delay: 40 }),
    resize: (width, height) => page.setViewport({ width, height }),
    close: () => browser.close(),
  };
}

// A free TCP port on 127.0.0.1.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb on a display it picks itself (-displayfd), so that tests running at
// the same time never share one.
async function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.on("error", reject);
    xvfb.on("exit", () => reject(new Error("Xvfb ended")));
    xvfb.stdio[3].on("data", (data) => {
      text += data;
      if (text.includes("\n")) resolve(":" + text.trim());
    });
  });
  return { xvfb, display };
}

// Waits until the WebDriver server answers its status request.
async function waitForDriver(url) {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    try {
      const response = await fetch(url + "/status");
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error("WebKitWebDriver did not start");
}

export async function openWebKit(why) {
  const driverBinary = process.env.WEBKIT_DRIVER || "/usr/bin/WebKitWebDriver";
  const browserBinary =
    process.env.MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
  if (!fs.existsSync(driverBinary)) return why("no WebKitWebDriver at " + driverBinary);
  if (!fs.existsSync(browserBinary)) return why("no MiniBrowser at " + browserBinary);
  let selenium;
  try {
    selenium = (await import("selenium-webdriver")).default;
  } catch {
    return why("selenium-webdriver is not installed");
  }
  const { xvfb, display } = await startXvfb();
  const port = await freePort();
  const server = spawn(driverBinary, ["--port=" + port], {
    stdio: "ignore",
    env: { ...process.env, DISPLAY: display },
  });
  const stop = () => {
    server.kill();
    xvfb.kill();
  };
  let driver;
  try {
    const address = "http://127.0.0.1:" + port;
    await waitForDriver(address);
    driver = await new selenium.Builder()
      .usingServer(address)
      .withCapabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": { binary: browserBinary, args: ["--automation"] },
      })
      .build();
  } catch (error) {
    stop();
    throw error;
  }
  const keys = { ArrowDown: selenium.Key.ARROW_DOWN, Enter: selenium.Key.ENTER };
  const stroke = (key) => driver.actions({ async: true }).keyDown(key).keyUp(key).perform();
  const capabilities = await driver.getCapabilities();
  return {
    version: "WebKitGTK " + capabilities.get("browserVersion"),
    goto: (url) => driver.get(url),
    evaluate: async (fn, arg) => {
      const result = await driver.executeAsyncScript(
        "const done = arguments[arguments.length - 1];" +
          `Promise.resolve((${fn.toString()})(arguments[0])).then(done, (e) => done({ error: String(e) }));`,
        arg === undefined ? null : arg
      );
      return result;
    },
    press: (key) => stroke(keys[key]),
    resize: (width, height) => driver.manage().window().setRect({ width, height }),
    type: async (text) => {
      for (const ch of text) {
        await stroke(ch);
        await sleep(40);
      }
    },
    close: async () => {
      try {
        await driver.quit();
      } finally {
        stop();
      }
    },
  };
}

// Polls `fn` in the page until it returns something true, and returns it.
export async function waitInPage(driver, fn, arg, timeout = 30000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await driver.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > deadline) throw new Error("timed out waiting for " + fn.toString().slice(0, 80));
    await sleep(100);
  }
}
