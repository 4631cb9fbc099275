// SPDX-License-Identifier: GPL-2.0-or-later
// The web page in real browsers. Debian's Chromium, driven by playwright-core,
// plays the built page in these ways at once:
// - desktop: the site from a server on 127.0.0.1, a whole Courier
//   application typed on the keyboard, then "Play again" and a second
//   Courier application whose answers are pasted (one a 40-character paste);
// - phone: the site at 390 x 844 (3 device pixels a CSS pixel) with touch and
//   no keyboard, the role chosen with the on-screen keys and the answers sent
//   through the text field, which shows each answer;
// - disk: the single page moonform.html from file://, a Leave run;
// - the site from file://, which must say on the page what to do;
// - sharp: the menu at three window sizes and two device-pixel ratios, its
//   single-pixel strokes measured on the canvas, painted by the 2D context in
//   a worker and on the page's thread, and by WebGL 2 (page_painter.js); and
//   on the page's thread where workers are forbidden;
// - form: the single page built with the example form (form_page.mjs), one
//   of its roles played to the golden application file.
// Firefox ESR and WebKitGTK (engines.mjs) each play a whole typed Courier
// application on the served site, then a Leave run of the single page from
// file://. Each engine's result is named at the end.
// The headless program, run with the same seed and the same keys, is the
// reference for the menu's picture, the application files and the closing
// screens; the text mode's golden pictures are the reference for the closing
// screen's picture.
//
//   node browser_test.mjs WEB_BUILD_DIR MOONFORM_BINARY FIXTURES_DIR [FORM_PAGE FORM_FILE]
//
// WEB_BUILD_DIR is build/web (the site in site/, the single page beside it);
// FORM_PAGE is the single page built with FORM_FILE (without them, no form
// session).
// CHROMIUM names the browser (default /usr/bin/chromium); FIREFOX,
// WEBKIT_DRIVER and MINIBROWSER the others (engines.mjs). Exits 0 when every
// check passes, 1 on a failure, 77 (skipped) when the page isn't built or no
// browser or playwright-core is installed.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { openFirefox, openWebKit, waitInPage } from "./engines.mjs";
import { formPageRun, titlePageRun } from "./form_page.mjs";
import { chromiumOrSkip, skip } from "./harness.mjs";
import { nextOffer, scaled } from "./waits.mjs";
import zlib from "node:zlib";

const kSeed = 1234;
const kWidth = 320;
const kHeight = 200;

// The Courier application, as the person at the page types it.
const kAnswers = [
  "Night Owl",
  "none",
  "ALPHA, BETA, GAMMA",
  "two sysops",
  "yes",
  "no",
  "fun",
  "200",
];
// The phone's application: the handle of the text mode's golden closing
// screen, so that the page's picture of it can be compared.
const kPhoneAnswers = ["K\u00f6nigOwl", ...kAnswers.slice(1)];
// The second application, pasted: a handle of the answer field's full 40
// characters first.
const kLongHandle = "Moonlit Wanderer of the Velvet Night BBS";
const kPastedAnswers = [kLongHandle, "VMW", "ANSI", "one", "no", "yes", "art", "5"];

// The Courier questions, in the order the show asks them.
const kCourierQuestions = [
  "handle?",
  "groups?",
  "3 famous boards you call?",
  "dudes who are voting for you?",
  "can you call ld ?",
  "can you call isdn boards ?",
  "why you want work for us?",
  "how much boards can you call per month?",
];


let failures = 0;
let passes = 0;
// Each engine's counts: the Firefox and WebKit sessions' checks start with
// their engine's name, every other check is Chromium's.
const engines = { chromium: { name: "Chromium", passes: 0, failures: 0, ran: true } };
function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  const engine = engines[what.split(":")[0]] || engines.chromium;
  if (ok) {
    passes += 1;
    engine.passes += 1;
  } else {
    failures += 1;
    engine.failures += 1;
  }
}

// An 8-bit indexed PNG, as the headless program writes its shots: the
// palette (256 x RGB) and one index a pixel.
function readIndexedPng(file) {
  const data = fs.readFileSync(file);
  let pos = 8;
  let width = 0;
  let height = 0;
  let palette = null;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const type = data.toString("latin1", pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) {
        throw new Error(file + ": not an 8-bit indexed, non-interlaced PNG");
      }
    } else if (type === "PLTE") {
      palette = body;
    } else if (type === "IDAT") {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const pixels = new Uint8Array(width * height);
  let previous = new Uint8Array(width);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const row = new Uint8Array(width);
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? row[x - 1] : 0;
      const b = previous[x];
      const c = x > 0 ? previous[x - 1] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c);
        const pb = Math.abs(a - c);
        const pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[x] = (line[x] + p) & 0xff;
    }
    pixels.set(row, y * width);
    previous = row;
  }
  return { width, height, palette, pixels };
}

// A headless run of the same show with `lines` as its key script: its shots,
// its application file (if any) and its final text screen.
function runHeadless(binary, dir, name, lines, file) {
  const work = path.join(dir, name);
  fs.mkdirSync(work);
  fs.writeFileSync(path.join(work, "run.keys"), lines.join("\n") + "\n");
  execFileSync(
    binary,
    ["--headless", "--keys", "run.keys", "--seed", String(kSeed), "--shots", "shots",
     "--screen-out", "screen.json"],
    { cwd: work, stdio: ["ignore", "ignore", "inherit"] }
  );
  return {
    menu: fs.existsSync(path.join(work, "shots", "menu.png"))
      ? readIndexedPng(path.join(work, "shots", "menu.png"))
      : null,
    file: file ? fs.readFileSync(path.join(work, file)) : null,
    screen: JSON.parse(fs.readFileSync(path.join(work, "screen.json"), "utf8")),
  };
}

// Key script lines: Down `downs` times, Enter, then each answer and Enter.
function scriptLines(downs, answers) {
  const lines = ["wait 140", "shot menu"];
  for (let n = 0; n < downs; ++n) lines.push("key Down");
  lines.push("key Enter");
  for (const answer of answers) lines.push("type " + answer, "key Enter");
  return lines;
}

// Serves the site folder on 127.0.0.1 at a free port.
function serve(site) {
  const types = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css",
    ".js": "text/javascript",
    ".wasm": "application/wasm",
  };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = path.join(site, name === "/" ? "index.html" : path.normalize(name));
    if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {
      "Content-Type": types[path.extname(file)] || "application/octet-stream",
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

// The canvas's picture scaled back to `width` x `height` (the show's 320 x
// 200, or the text screen's 640 x 400): the colour at the centre of each
// show pixel's place on the canvas, red, green, blue and alpha.
async function canvasPixels(page, width = kWidth, height = kHeight) {
  return Buffer.from(await page.evaluate(scaledBackBase64, [width, height]), "base64");
}

// Runs in the page: the canvas scaled back to w x h, as base64 (a fraction
// of what a list of numbers costs the browser's connection to the test).
function scaledBackBase64([w, h]) {
  const canvas = document.getElementById("screen");
  // The canvas's pixels, whichever context paints it (a 2D context or
  // WebGL), through a copy on a 2D canvas of its size.
  const copy = document.createElement("canvas");
  copy.width = canvas.width;
  copy.height = canvas.height;
  copy.getContext("2d").drawImage(canvas, 0, 0);
  const data = copy.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const out = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; ++y) {
    const cy = Math.floor(((y + 0.5) * canvas.height) / h);
    for (let x = 0; x < w; ++x) {
      const at = 4 * (cy * canvas.width + Math.floor(((x + 0.5) * canvas.width) / w));
      out.set(data.subarray(at, at + 4), 4 * (y * w + x));
    }
  }
  let text = "";
  for (let p = 0; p < out.length; p += 0x8000) {
    text += String.fromCharCode.apply(null, out.subarray(p, p + 0x8000));
  }
  return btoa(text);
}

// Runs in the page: the bytes of the file the page last offered, as base64.
async function savedFileBase64() {
  const response = await fetch(document.getElementById("saved").href);
  const bytes = new Uint8Array(await response.arrayBuffer());
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text);
}

// The pixels of the text screen's picture on the page, scaled back, that
// differ from a golden picture of the text mode (by more than a rounding
// step of the picture's last, linear scaling), at best over the cursor's
// two blink phases and a few moments.
async function textPictureMismatches(page, goldens) {
  let best = Infinity;
  for (let attempt = 0; attempt < 6 && best > 0; ++attempt) {
    const rgba = await canvasPixels(page, 640, 400);
    for (const golden of goldens) {
      let mismatches = 0;
      for (let p = 0; p < golden.pixels.length; ++p) {
        const index = golden.pixels[p];
        for (let k = 0; k < 3; ++k) {
          if (Math.abs(rgba[4 * p + k] - golden.palette[3 * index + k]) > 24) {
            ++mismatches;
            break;
          }
        }
      }
      best = Math.min(best, mismatches);
    }
    if (best > 0) await page.waitForTimeout(120);
  }
  return best;
}

// How many pixels of the headless shot's foreground (palette entries 32 to
// 255: logo, arrows, menu words) show another colour on the canvas, and how
// many foreground pixels there are.
function foregroundMismatches(shot, rgba, tolerance = 0) {
  let mismatches = 0;
  let foreground = 0;
  for (let p = 0; p < shot.pixels.length; ++p) {
    const index = shot.pixels[p];
    if (index < 32) continue;
    ++foreground;
    for (let k = 0; k < 3; ++k) {
      if (Math.abs(rgba[4 * p + k] - shot.palette[3 * index + k]) > tolerance) {
        ++mismatches;
        break;
      }
    }
  }
  return { mismatches, foreground };
}

// The text screen's real text on the page: each row's characters and each
// cell's colour number (hex digit), and the cursor.
async function pageTextScreen(page) {
  return page.evaluate(readTextScreen);
}

// Runs in the page: the text screen's rows, colours and cursor.
function readTextScreen() {
  const rows = Array.from(document.getElementById("rows").children);
  const cursor = (document.getElementById("text").dataset.cursor || "0,0,0").split(",");
  return {
    text: rows.map((row) => row.textContent),
    fg: rows.map((row) => row.dataset.fg || ""),
    cursor: { x: Number(cursor[0]), y: Number(cursor[1]), visible: cursor[2] !== "0" },
  };
}

// The closing screen on the page against a headless run's final screen: the
// same characters (as real text), colours and cursor; with `goldens`, its
// picture is the text mode's golden picture.
async function checkClosingScreen(page, reference, label, goldens = null) {
  const shown = await pageTextScreen(page);
  const same = JSON.stringify(shown.text) === JSON.stringify(reference.screen.text);
  check(same, label + ": the page's text screen holds the headless run's closing messages");
  if (!same) console.log(shown.text.slice(0, 7).join("\n"));
  check(
    JSON.stringify(shown.fg) === JSON.stringify(reference.screen.fg),
    label + ": each character of the closing screen has the headless run's colour"
  );
  check(
    JSON.stringify(shown.cursor) === JSON.stringify(reference.screen.cursor),
    `${label}: the cursor stands where the headless run leaves it (${JSON.stringify(shown.cursor)})`
  );
  const hint = await page.evaluate(() => document.getElementById("hint").hidden);
  check(hint, label + ": the hint is hidden in text mode");
  if (goldens) {
    const mismatches = await textPictureMismatches(page, goldens);
    check(
      mismatches === 0,
      `${label}: the picture, scaled back to 640 x 400, is the text mode's golden picture ` +
        `(${mismatches} pixels differ)`
    );
  }
}

// axe-core's checks of the page as it stands: the rules it breaks, each
// with its count of elements, none when it passes.
let axeSource = null;
async function axeViolations(page) {
  if (!axeSource) {
    const require = createRequire(import.meta.url);
    axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
  }
  await page.addScriptTag({ content: axeSource });
  return page.evaluate(async () => {
    const results = await window.axe.run(document);
    return results.violations.map(
      (v) => `${v.id} (${v.nodes.length}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")})`
    );
  });
}

async function checkAxe(page, label, where) {
  const violations = await axeViolations(page);
  check(
    violations.length === 0,
    `${label}: axe-core finds no violations ${where} ${violations.join("; ")}`
  );
}

// The lines of the page's live region, in order.
function saidLines(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll("#said p"), (p) => p.textContent)
  );
}

// The texts inside the live region as Chromium's accessibility tree has
// them (what a screen reader is given), in order.
async function liveRegionTexts(page) {
  const session = await page.context().newCDPSession(page);
  const { nodes } = await session.send("Accessibility.getFullAXTree");
  await session.detach();
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const log = nodes.find((n) => n.role && n.role.value === "log");
  if (!log) return null;
  const texts = [];
  const walk = (node) => {
    if (node.role && node.role.value === "StaticText" && node.name) texts.push(node.name.value);
    for (const id of node.childIds || []) {
      const child = byId.get(id);
      if (child) walk(child);
    }
  };
  walk(log);
  return texts;
}

// Firefox or WebKit: a whole Courier application typed on the keyboard on
// the served site, lean beside Chromium's sessions: the menu's picture, the
// download's bytes, the closing screen and the live region's questions,
// each against the headless run; then the single page from file://, a
// Leave run, its closing screen's picture against the golden one.
async function engineRun(key, open, url, singleUrl, refs) {
  let reason = "";
  const driver = await open((why) => {
    reason = why;
    return null;
  });
  if (!driver) {
    console.log(`SKIPPED ${key}: ${reason}`);
    return;
  }
  engines[key] = { name: driver.version, passes: 0, failures: 0 };
  const label = `${key}: ${driver.version}`;
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  try {
    await driver.goto(url);
    await waitInPage(driver, () => document.body.dataset.keyUse === "menu");
    const painter = await driver.evaluate(() => document.getElementById("screen").dataset.painter);
    console.log(`note ${label}: the picture is painted by ${painter}`);
    let menu = { mismatches: -1, foreground: 0 };
    const deadline = Date.now() + 15000;
    while (Date.now() < deadline) {
      const rgba = Buffer.from(await driver.evaluate(scaledBackBase64, [kWidth, kHeight]), "base64");
      menu = foregroundMismatches(refs.courier.menu, rgba);
      if (menu.mismatches === 0) break;
      await pause(100);
    }
    check(
      menu.foreground > 1000 && menu.mismatches === 0,
      `${label}: the canvas shows the menu (${menu.mismatches} foreground pixels differ)`
    );
    await driver.press("ArrowDown");
    await pause(100);
    await driver.press("Enter");
    await waitInPage(driver, () => document.body.dataset.keyUse === "answer");
    for (const answer of kAnswers) {
      await driver.type(answer);
      await driver.press("Enter");
      await pause(200);
    }
    const name = await waitInPage(driver, () => {
      const saved = document.getElementById("saved");
      return saved.hidden ? null : saved.download;
    });
    const bytes = Buffer.from(await driver.evaluate(savedFileBase64), "base64");
    check(
      name === "Night_Ow.APP" && bytes.equals(refs.courier.file),
      `${label}: the download ${name} holds the headless run's ${refs.courier.file.length} bytes ` +
        `(${bytes.length})`
    );
    await waitInPage(driver, () => document.body.dataset.shows === "1", undefined, 60000);
    const shown = await driver.evaluate(readTextScreen);
    check(
      JSON.stringify(shown.text) === JSON.stringify(refs.courier.screen.text) &&
        JSON.stringify(shown.fg) === JSON.stringify(refs.courier.screen.fg) &&
        JSON.stringify(shown.cursor) === JSON.stringify(refs.courier.screen.cursor),
      `${label}: the closing screen's characters, colours and cursor are the headless run's`
    );
    const said = await driver.evaluate(() =>
      Array.from(document.querySelectorAll("#said p"), (p) => p.textContent)
    );
    check(
      inOrder(said, kCourierQuestions),
      `${label}: the live region said the Courier questions in order`
    );
    const status = await driver.evaluate(() => document.getElementById("status").textContent);
    check(status === "", `${label}: the page shows no error (${status})`);
    const recording = await driver.evaluate(() => !document.getElementById("record").hidden);
    console.log(`${label}: ${recording ? "offers" : "can't record, no"} Record button`);

    // The single page from disk, a Leave run to its closing screen, in a
    // window where the text screen's pixels are two canvas pixels wide.
    await driver.resize(1280, 1024);
    await driver.goto(singleUrl);
    await waitInPage(driver, () => document.body.dataset.keyUse === "menu");
    for (let n = 0; n < 4; ++n) {
      await driver.press("ArrowDown");
      await pause(100);
    }
    await driver.press("Enter");
    await waitInPage(driver, () => document.body.dataset.shows === "1", undefined, 60000);
    const leave = await driver.evaluate(readTextScreen);
    check(
      JSON.stringify(leave.text) === JSON.stringify(refs.leave.screen.text) &&
        JSON.stringify(leave.fg) === JSON.stringify(refs.leave.screen.fg),
      `${label}: the single page from file:// plays Leave to the headless run's closing screen`
    );
    const mismatches = await textPictureMismatches(
      { evaluate: driver.evaluate, waitForTimeout: pause },
      refs.goldens.withoutApp
    );
    check(
      mismatches === 0,
      `${label}: its picture, scaled back to 640 x 400, is the text mode's golden picture ` +
        `(${mismatches} pixels differ)`
    );
  } catch (error) {
    check(false, `${label}: the session broke off: ${error.message}`);
  } finally {
    await driver.close();
  }
}

// Recording: Record pressed on the menu and pressed again a moment later
// gives a video download, which FFmpeg's ffprobe decodes to frames of the
// canvas's size.
async function recordingRun(browser, url, work) {
  const label = "record";
  const context = await browser.newContext({
    acceptDownloads: true,
    viewport: { width: 800, height: 600 },
  });
  const page = await context.newPage();
  await page.goto(url);
  await waitForUse(page, "menu");
  const shown = await page.evaluate(() => !document.getElementById("record").hidden);
  check(shown, label + ": Chromium offers the Record button");
  if (!shown) {
    await context.close();
    return;
  }
  const offer = await nextOffer(page);
  await page.click("#record");
  const size = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    return [canvas.width, canvas.height];
  });
  await page.waitForTimeout(1500);
  // The key stops it, as the button does.
  await page.keyboard.press("Control+Alt+R");
  const saved = await offer.saved();
  const file = path.join(work, saved.suggestedFilename());
  await saved.saveAs(file);
  await context.close();
  let probe = null;
  try {
    probe = JSON.parse(
      execFileSync(
        "ffprobe",
        ["-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=codec_name,width,height,nb_read_frames", "-of", "json", file],
        { encoding: "utf8" }
      )
    ).streams[0];
  } catch (error) {
    probe = { error: error.message.split("\n")[0] };
  }
  check(
    probe.width === size[0] && probe.height === size[1] && Number(probe.nb_read_frames) >= 10,
    `${label}: ${saved.suggestedFilename()} decodes to ${probe.nb_read_frames} ${probe.codec_name} ` +
      `frames of ${probe.width} x ${probe.height}, the canvas's ${size.join(" x ")}` +
      (probe.error ? " (" + probe.error + ")" : "")
  );
}

// Whether `wanted` appear in `lines` in order, others between them.
function inOrder(lines, wanted) {
  let found = 0;
  for (const line of lines) if (found < wanted.length && line === wanted[found]) ++found;
  return found === wanted.length;
}

function waitForUse(page, use) {
  return page.waitForFunction((u) => document.body.dataset.keyUse === u, use, {
    timeout: scaled(20000),
  });
}

function fieldValue(page) {
  return page.evaluate(() => document.getElementById("typing").value);
}

// The live region has said the `n`th question of the run (counting its lines
// that end in a question mark).
function waitForQuestion(page, n) {
  return page.waitForFunction(
    (count) =>
      Array.from(document.querySelectorAll("#said p")).filter((p) => /\?$/.test(p.textContent))
        .length >= count,
    n,
    { timeout: scaled(20000) }
  );
}

function waitForShows(page, count) {
  return page.waitForFunction((n) => document.body.dataset.shows === String(n), count, {
    timeout: scaled(60000),
  });
}

async function hintText(page) {
  return page.evaluate(() => {
    const hint = document.getElementById("hint");
    return hint.hidden ? null : hint.textContent;
  });
}

// Desktop: the site served, a typed Courier application and its closing
// screen, then "Play again" and a pasted one.
async function desktopRun(browser, url, refs) {
  const label = "desktop";
  const context = await browser.newContext({
    acceptDownloads: true,
    viewport: { width: 1024, height: 768 },
  });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: new URL(url).origin,
  });
  const page = await context.newPage();
  // Records, after the page's own handler has seen it, whether each key-down
  // was kept from the browser (no scrolling, no Backspace navigation).
  await page.addInitScript(() => {
    window.keysLetThrough = [];
    window.addEventListener("keydown", (e) => {
      if (!e.defaultPrevented) window.keysLetThrough.push(e.key);
    });
  });
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(url);

  // The menu: the foreground layer matches the headless shot once the show
  // runs; the stars behind it are timed by the browser and may differ.
  let menu = { mismatches: -1, foreground: 0 };
  const menuDeadline = Date.now() + 15000;
  while (Date.now() < menuDeadline) {
    menu = foregroundMismatches(refs.courier.menu, await canvasPixels(page));
    if (menu.mismatches === 0) break;
    await page.waitForTimeout(100);
  }
  check(
    menu.foreground > 1000 && menu.mismatches === 0,
    `${label}: the canvas shows the menu: ${menu.foreground} foreground pixels, ` +
      `${menu.mismatches} differ from the headless shot`
  );

  // The stars move: two pictures a moment apart differ.
  const before = await canvasPixels(page);
  await page.waitForTimeout(300);
  const after = await canvasPixels(page);
  check(before.some((v, i) => v !== after[i]), label + ": the stars move between two pictures");

  const focused = await page.evaluate(() => document.activeElement.id);
  check(focused === "stage", label + ": the stage has the keyboard focus on load");
  const meta = await page.evaluate(() => ({
    title: document.title,
    description: document.querySelector('meta[name="description"]')?.content || "",
    ogTitle: document.querySelector('meta[property="og:title"]')?.content || "",
    ogImage: document.querySelector('meta[property="og:image"]')?.content || "",
    keys: !document.getElementById("keys").hidden,
  }));
  check(
    meta.title.startsWith("moonform") && meta.description.length > 40 && meta.ogTitle !== "",
    `${label}: the page has a title, a description and an Open Graph title (${meta.title})`
  );
  const image = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    try {
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    } catch {
      return null;
    }
  }, meta.ogImage);
  check(
    JSON.stringify(image) === JSON.stringify([kWidth, kHeight]),
    `${label}: the Open Graph image ${meta.ogImage} is the build's ${kWidth} x ${kHeight} shot`
  );
  check(!meta.keys, label + ": no on-screen keys where there is a keyboard");
  await checkAxe(page, label, "on the menu");
  const menuHint = await hintText(page);
  check(
    /Up and Down/.test(menuHint) && /Enter/.test(menuHint),
    `${label}: the menu's hint (${menuHint})`
  );

  // A whole Courier application, typed at a person's pace.
  await page.keyboard.press("ArrowDown");
  await page.waitForTimeout(100);
  await page.keyboard.press("Enter");
  await waitForUse(page, "answer");
  await checkAxe(page, label, "on a question");
  const answerHint = await hintText(page);
  check(
    /Type/.test(answerHint) && /Enter/.test(answerHint),
    `${label}: the answer's hint (${answerHint})`
  );
  let offer = await nextOffer(page);
  for (const answer of kAnswers) {
    await page.keyboard.type(answer, { delay: 40 });
    await page.keyboard.press("Enter");
    await page.waitForTimeout(200);
  }
  let saved = await offer.saved();
  check(
    saved.suggestedFilename() === "Night_Ow.APP",
    `${label}: the download is named Night_Ow.APP (${saved.suggestedFilename()})`
  );
  let bytes = fs.readFileSync(await saved.path());
  check(
    bytes.equals(refs.courier.file),
    `${label}: the download holds the headless run's ${bytes.length} bytes`
  );
  const letThrough = await page.evaluate(() => window.keysLetThrough);
  check(
    letThrough.length === 0,
    label + ": the browser got none of the show's keys " + letThrough.join(" ")
  );

  // The closing screen, typed after the picture has faded.
  await waitForShows(page, 1);
  await checkClosingScreen(page, refs.courier, label);
  await checkAxe(page, label, "on the closing screen");

  // What a screen reader was told: the menu word as the selection moved,
  // each question, every character typed, the file saved, the closing text.
  const said = await saidLines(page);
  const closing = refs.courier.screen.text.map((row) => row.trim()).filter((row) => row !== "");
  const wantSaid = [
    "coder",
    "courier",
    ...kCourierQuestions.flatMap((q, n) => [q, ...Array.from(kAnswers[n], (c) => (c === " " ? "space" : c))]),
    "Saved Night_Ow.APP",
    ...closing,
  ];
  check(
    JSON.stringify(said) === JSON.stringify(wantSaid),
    `${label}: the live region said the menu word, each question, each character, the ` +
      `file's name and the closing text (${said.length} lines, ${wantSaid.length} wanted)`
  );
  if (JSON.stringify(said) !== JSON.stringify(wantSaid)) console.log(JSON.stringify(said));
  const tree = await liveRegionTexts(page);
  check(
    tree !== null && inOrder(tree, kCourierQuestions),
    `${label}: the accessibility tree's live region holds the Courier questions in order ` +
      `(${tree ? tree.length : "no"} texts)`
  );

  // Play again: a new show in the same page, its answers pasted. The
  // 40-character handle comes in one paste of a megabyte, more than the
  // type-ahead buffer holds and far more than the field takes: its first 40
  // characters are typed and the rest is dropped, so the file comes as soon
  // as after a short paste; Enter, pressed at once behind each paste, waits
  // its turn.
  await page.click("#again");
  await waitForUse(page, "menu");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await waitForUse(page, "answer");
  offer = await nextOffer(page);
  // The last paste ends in a line break, which is Enter.
  for (const [n, answer] of kPastedAnswers.entries()) {
    const last = n === kPastedAnswers.length - 1;
    const text = last ? answer + "\r\n" : n === 0 ? answer + "z".repeat(1 << 20) : answer;
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
    await page.keyboard.press("Control+V");
    if (!last) await page.keyboard.press("Enter");
  }
  saved = await offer.saved();
  bytes = fs.readFileSync(await saved.path());
  check(
    bytes.includes(Buffer.from(kLongHandle, "latin1")),
    `${label}: the second file holds all 40 characters of the pasted handle`
  );
  check(
    bytes.equals(refs.pasted.file) && saved.suggestedFilename() === "Moonlit_.APP",
    `${label}: the second run's download ${saved.suggestedFilename()} holds the headless ` +
      `run's ${refs.pasted.file.length} bytes`
  );
  await waitForShows(page, 2);
  await checkClosingScreen(page, refs.pasted, label + " (play again)");
  const status = await page.evaluate(() => document.getElementById("status").textContent);
  check(problems.length === 0, label + ": the page raised no script errors " + problems.join("; "));
  check(status === "", label + ": the page shows no error (" + status + ")");
  await context.close();
}

// What of the page lies outside the viewport or makes it scroll sideways.
async function layoutProblems(page, selectors) {
  return page.evaluate((wanted) => {
    const problems = [];
    const width = window.innerWidth;
    const height = window.innerHeight;
    if (document.scrollingElement.scrollWidth > width) problems.push("horizontal scroll");
    for (const selector of wanted) {
      for (const element of document.querySelectorAll(selector)) {
        const r = element.getBoundingClientRect();
        if (r.width === 0 && r.height === 0) continue;
        if (r.left < -0.5 || r.top < -0.5 || r.right > width + 0.5 || r.bottom > height + 0.5) {
          problems.push(selector + " at " + [r.left, r.top, r.right, r.bottom].map(Math.round));
        }
      }
    }
    return problems;
  }, selectors);
}

// Phone: 390 x 844 with touch and no keyboard events; the on-screen keys
// pick Courier, the answers come through the text field.
async function phoneRun(browser, url, refs, shots) {
  const label = "phone";
  const context = await browser.newContext({
    acceptDownloads: true,
    viewport: { width: 390, height: 844 },
    deviceScaleFactor: 3,
    hasTouch: true,
    isMobile: true,
  });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.keyEvents = 0;
    window.addEventListener("keydown", () => ++window.keyEvents, true);
  });
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(url);
  await waitForUse(page, "menu");
  const buttons = await page.evaluate(() =>
    Array.from(document.querySelectorAll("#keys button[data-key]"))
      .filter((b) => b.offsetParent !== null)
      .map((b) => b.textContent)
  );
  check(
    JSON.stringify(buttons) === JSON.stringify(["Up", "Down", "Enter"]),
    `${label}: the menu's on-screen keys are Up, Down and Enter (${buttons.join(", ")})`
  );
  const menuHint = await hintText(page);
  check(/Tap/.test(menuHint), `${label}: the menu's hint speaks of taps (${menuHint})`);
  let cut = await layoutProblems(page, ["#stage", "#hint", "#keys button"]);
  check(
    cut.length === 0,
    `${label}: the menu's picture and keys fit the viewport ${cut.join("; ")}`
  );
  const stage = await page.evaluate(() => {
    const r = document.getElementById("stage").getBoundingClientRect();
    return [r.width, r.height];
  });
  check(
    stage[0] === 390 && Math.abs(stage[1] - 292.5) <= 1,
    `${label}: the picture fills the width at 4:3 (${stage.join(" x ")})`
  );
  if (shots) await page.screenshot({ path: path.join(shots, "phone-menu.png") });

  // Held sideways: the keys beside the picture, which keeps nearly the
  // window's height; then upright again.
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForFunction(() => document.body.classList.contains("side"));
  cut = await layoutProblems(page, ["#stage", "#hint", "#keys button"]);
  const sideways = await page.evaluate(() => document.getElementById("stage").offsetHeight);
  check(
    cut.length === 0 && sideways >= 0.85 * 390,
    `${label}: sideways, the picture (${sideways} high) and keys fit the viewport ${cut.join("; ")}`
  );
  if (shots) await page.screenshot({ path: path.join(shots, "phone-sideways.png") });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForFunction(() => !document.body.classList.contains("side"));

  await page.tap('#keys button[data-key="ArrowDown"]');
  await page.tap('#keys button[data-key="Enter"]');
  await waitForUse(page, "answer");
  const field = await page.evaluate(() => {
    const typing = document.getElementById("typing");
    return { focused: document.activeElement === typing, shown: typing.offsetParent !== null };
  });
  check(
    field.focused && field.shown,
    `${label}: the answer field's text field shows and has the focus`
  );
  cut = await layoutProblems(page, ["#stage", "#hint", "#keys button", "#typing"]);
  check(
    cut.length === 0,
    `${label}: the answer's picture, field and keys fit the viewport ${cut.join("; ")}`
  );
  if (shots) await page.screenshot({ path: path.join(shots, "phone-answer.png") });

  const offer = await nextOffer(page);
  // The euro sign has no place in code page 437: it is dropped, as a typed
  // one is, and the file is the same.
  // The field shows the answer as the show took it, without the placeholder,
  // and is empty again at the next question.
  const fieldProblems = [];
  for (const [n, answer] of kPhoneAnswers.entries()) {
    await page.keyboard.insertText(n === 0 ? answer.replace("g", "\u20acg") : answer);
    try {
      await page.waitForFunction((a) => document.getElementById("typing").value === a, answer, {
        timeout: 10000,
      });
    } catch {
      fieldProblems.push(`answer ${n + 1} shows as "${await fieldValue(page)}"`);
    }
    if (await page.evaluate(() => document.getElementById("typing").matches(":placeholder-shown"))) {
      fieldProblems.push(`answer ${n + 1} shows the placeholder`);
    }
    await page.tap('#keys button[data-key="Enter"]');
    if (n + 1 < kPhoneAnswers.length) {
      await waitForQuestion(page, n + 2);
      const left = await fieldValue(page);
      if (left !== "") fieldProblems.push(`question ${n + 2} starts with "${left}"`);
    }
  }
  check(
    fieldProblems.length === 0,
    `${label}: the text field shows each answer as typed, and starts empty ` +
      fieldProblems.join("; ")
  );
  const saved = await offer.saved();
  const bytes = fs.readFileSync(await saved.path());
  check(
    bytes.equals(refs.konig.file) && saved.suggestedFilename() === "K\u00f6nigOwl.APP",
    `${label}: the download ${saved.suggestedFilename()} holds the headless run's ` +
      `${bytes.length} bytes`
  );
  await waitForShows(page, 1);
  await checkClosingScreen(page, refs.konig, label, refs.goldens.withApp);
  cut = await layoutProblems(page, ["#stage", "#rows", "#again"]);
  check(
    cut.length === 0,
    `${label}: the closing screen and Play again fit the viewport ${cut.join("; ")}`
  );
  if (shots) await page.screenshot({ path: path.join(shots, "phone-end.png") });
  const keyEvents = await page.evaluate(() => window.keyEvents);
  check(keyEvents === 0, `${label}: the run took no key events (${keyEvents})`);
  check(problems.length === 0, label + ": the page raised no script errors " + problems.join("; "));
  await context.close();
}

// Disk: the single page from file:// plays a Leave run to its closing
// screen; the site from file:// says what to do instead.
async function diskRun(browser, singleUrl, siteUrl, refs) {
  const label = "disk";
  const context = await browser.newContext({
    viewport: { width: 800, height: 600 },
    deviceScaleFactor: 2,
  });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(singleUrl);
  await waitForUse(page, "menu");
  for (let n = 0; n < 4; ++n) await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await waitForShows(page, 1);
  await checkClosingScreen(page, refs.leave, label, refs.goldens.withoutApp);
  const again = await page.evaluate(() => !document.getElementById("again").hidden);
  check(again, label + ": Play again is offered after the closing screen");
  check(problems.length === 0, label + ": the page raised no script errors " + problems.join("; "));

  const site = await context.newPage();
  await site.goto(siteUrl);
  await site.waitForFunction(() => document.body.dataset.failed === "yes", null, {
    timeout: 20000,
  });
  const message = await site.evaluate(() => ({
    text: document.getElementById("status").textContent,
  }));
  check(
    /moonform\.html/.test(message.text) && /http/.test(message.text),
    `${label}: the site from disk says what to do (${message.text})`
  );
  await context.close();
}

// A page whose rules forbid workers (a Content-Security-Policy of
// worker-src 'none', as a host may send): the picture is painted on the
// page's thread instead, and the menu shows.
async function noWorkerRun(browser, url, refs) {
  const label = "no worker";
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  await context.route(/index\.html/, async (route) => {
    const response = await route.fetch();
    await route.fulfill({
      response,
      headers: { ...response.headers(), "content-security-policy": "worker-src 'none'" },
    });
  });
  const page = await context.newPage();
  await page.goto(url);
  await waitForUse(page, "menu");
  let menu = { mismatches: -1, foreground: 0 };
  const deadline = Date.now() + scaled(15000);
  while (Date.now() < deadline) {
    menu = foregroundMismatches(refs.courier.menu, await canvasPixels(page));
    if (menu.mismatches === 0) break;
    await page.waitForTimeout(100);
  }
  const painter = await page.evaluate(() => document.getElementById("screen").dataset.painter);
  await context.close();
  check(painter === "2d", `${label}: the page's thread paints the picture (${painter})`);
  check(
    menu.foreground > 1000 && menu.mismatches === 0,
    `${label}: the canvas shows the menu: ${menu.foreground} foreground pixels, ` +
      `${menu.mismatches} differ from the headless shot`
  );
}

// Every show pixel one size on the screen: on the menu, single-pixel strokes
// of the logo and the menu words (a bright pixel between two black ones on
// each side in the headless shot, and no star beside it on the page) are
// measured on the canvas, across and down, as the sum of their light over
// the canvas's pixels. The canvas must have the stage's size in device
// pixels, each measured width must be the scale within a blend's rounding,
// and all of them one size, as none would be if whole canvas pixels were
// handed out unevenly (a non-integer scale without the blend).
async function sharpnessRun(
  browser,
  url,
  refs,
  painter,
  { onPageThread = false, graphicsProcessor = false } = {}
) {
  const shot = refs.courier.menu;
  const sizes = [
    { width: 1024, height: 768, mobile: false },
    { width: 390, height: 844, mobile: true },
    { width: 1366, height: 700, mobile: false },
  ];
  for (const size of sizes) {
    for (const ratio of [1, 2]) {
      const label = `sharp ${size.width} x ${size.height} at ${ratio}x (${painter})`;
      const context = await browser.newContext({
        viewport: { width: size.width, height: size.height },
        deviceScaleFactor: ratio,
        isMobile: size.mobile,
        hasTouch: size.mobile,
      });
      // A browser whose canvases can't be painted from a worker, as far as
      // the page can tell.
      if (onPageThread) {
        await context.addInitScript(() => {
          delete HTMLCanvasElement.prototype.transferControlToOffscreen;
        });
      }
      // A browser whose WebGL runs on a graphics processor, as far as the
      // page can tell: SwiftShader's name kept from it.
      if (graphicsProcessor) {
        await context.addInitScript(() => {
          const get = WebGL2RenderingContext.prototype.getParameter;
          WebGL2RenderingContext.prototype.getParameter = function (name) {
            const value = get.call(this, name);
            return typeof value === "string" ? value.replace(/swiftshader/gi, "a GPU") : value;
          };
        });
      }
      const page = await context.newPage();
      await page.goto(url);
      await waitForUse(page, "menu");
      let menu = { mismatches: -1 };
      const deadline = Date.now() + 15000;
      while (Date.now() < deadline) {
        menu = foregroundMismatches(shot, await canvasPixels(page), 24);
        if (menu.mismatches >= 0 && menu.mismatches < menu.foreground / 4) break;
        await page.waitForTimeout(100);
      }
      const canvas = await page.evaluate(measureStrokes, {
        ratio,
        pixels: Array.from(shot.pixels),
        palette: Array.from(shot.palette),
      });
      await context.close();
      check(canvas.painter === painter, `${label}: painted by ${canvas.painter}`);
      check(
        canvas.width === canvas.wanted[0] && canvas.height === canvas.wanted[1],
        `${label}: the canvas is the stage's ${canvas.wanted.join(" x ")} device pixels ` +
          `(${canvas.width} x ${canvas.height})`
      );
      for (const [axis, found, scale] of [
        ["across", canvas.across, canvas.width / kWidth],
        ["down", canvas.down, canvas.height / kHeight],
      ]) {
        const low = Math.min(...found);
        const high = Math.max(...found);
        check(
          menu.mismatches >= 0 &&
            menu.mismatches < menu.foreground / 4 &&
            found.length >= 20 &&
            Math.abs(low - scale) <= 0.4 &&
            Math.abs(high - scale) <= 0.4 &&
            high - low <= 0.6,
          `${label}: ${found.length} single-pixel strokes ${axis} measure ` +
            `${low.toFixed(2)} to ${high.toFixed(2)} canvas pixels at a scale of ${scale.toFixed(2)}`
        );
      }
    }
  }
}

// Runs in the page: the canvas's size, the size it should have, and the
// measured widths of the menu's single-pixel strokes on it, across and down,
// for the headless shot's `pixels` and `palette`.
function measureStrokes({ ratio, pixels, palette }) {
  const kW = 320;
  const kH = 200;
  const element = document.getElementById("screen");
  const stage = document.getElementById("stage");
  const width = element.width;
  const height = element.height;
  // The canvas's pixels, whichever context paints it, through a copy.
  const copy = document.createElement("canvas");
  copy.width = width;
  copy.height = height;
  copy.getContext("2d").drawImage(element, 0, 0);
  const data = copy.getContext("2d").getImageData(0, 0, width, height).data;
  const sx = width / kW;
  const sy = height / kH;
  const light = (cx, cy) => {
    const p = 4 * (cy * width + cx);
    return data[p] + data[p + 1] + data[p + 2];
  };
  const index = (x, y) => pixels[y * kW + x];
  const full = (i) => palette[3 * i] + palette[3 * i + 1] + palette[3 * i + 2];
  // Black on the page at the centre of show pixel (x, y): no star there.
  const dark = (x, y) => light(Math.floor((x + 0.5) * sx), Math.floor((y + 0.5) * sy)) === 0;
  const across = [];
  const down = [];
  for (let y = 2; y < kH - 2; ++y) {
    for (let x = 2; x < kW - 2; ++x) {
      const i = index(x, y);
      if (i < 100) continue;
      if ([-2, -1, 1, 2].every((d) => index(x + d, y) === 0 && dark(x + d, y))) {
        const cy = Math.floor((y + 0.5) * sy);
        let sum = 0;
        for (let cx = Math.round((x - 0.5) * sx); cx < Math.round((x + 1.5) * sx); ++cx) {
          sum += light(cx, cy);
        }
        across.push(sum / full(i));
      }
      if ([-2, -1, 1, 2].every((d) => index(x, y + d) === 0 && dark(x, y + d))) {
        const cx = Math.floor((x + 0.5) * sx);
        let sum = 0;
        for (let cy = Math.round((y - 0.5) * sy); cy < Math.round((y + 1.5) * sy); ++cy) {
          sum += light(cx, cy);
        }
        down.push(sum / full(i));
      }
    }
  }
  return {
    width,
    height,
    wanted: [Math.round(stage.clientWidth * ratio), Math.round(stage.clientHeight * ratio)],
    across,
    down,
    painter: element.dataset.painter,
  };
}

async function main() {
  const [webDir, binary, fixtures, formPage, formFile, titlePage] = process.argv.slice(2);
  if (!webDir || !binary || !fixtures) {
    console.error("usage: node browser_test.mjs WEB_BUILD_DIR MOONFORM_BINARY FIXTURES_DIR");
    process.exit(2);
  }
  const siteDir = path.resolve(webDir, "site");
  const singlePage = path.resolve(webDir, "moonform.html");
  if (!fs.existsSync(path.join(siteDir, "moonform.wasm")) || !fs.existsSync(singlePage)) {
    skip("the page isn't built: make web");
  }
  const { chromium, chromiumPath } = await chromiumOrSkip();

  const work = fs.mkdtempSync(path.join(os.tmpdir(), "moonform-web-"));
  const program = path.resolve(binary);
  const refs = {
    courier: runHeadless(program, work, "courier", scriptLines(1, kAnswers), "Night_Ow.APP"),
    konig: runHeadless(program, work, "konig", scriptLines(1, kPhoneAnswers), "K\u00f6nigOwl.APP"),
    pasted: runHeadless(program, work, "pasted", scriptLines(1, kPastedAnswers), "Moonlit_.APP"),
    leave: runHeadless(program, work, "leave", scriptLines(4, []), null),
  };
  const textmode = (name) => [
    readIndexedPng(path.join(fixtures, "textmode", name + ".png")),
    readIndexedPng(path.join(fixtures, "textmode", name + "_blink_off.png")),
  ];
  refs.goldens = {
    withApp: textmode("closing_with_app"),
    withoutApp: textmode("closing_without_app"),
  };
  const golden = fs.readFileSync(path.join(fixtures, "appfile", "Night_Ow.APP"));
  check(refs.courier.file.equals(golden), "the headless run writes the golden Courier file");
  check(kLongHandle.length === 40, "the pasted handle has 40 characters");

  const server = await serve(siteDir);
  const url = "http://127.0.0.1:" + server.address().port + "/index.html?seed=" + kSeed;
  const singleUrl = pathToFileURL(singlePage).href + "?seed=" + kSeed;
  const siteFileUrl = pathToFileURL(path.join(siteDir, "index.html")).href;
  // MOONFORM_WEB_SHOTS names a folder for pictures of the phone's page.
  const shots = process.env.MOONFORM_WEB_SHOTS || null;
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ["--disable-gpu", "--disable-dev-shm-usage", "--no-first-run"],
  });
  let without = null;
  try {
    await Promise.all([
      desktopRun(browser, url, refs),
      phoneRun(browser, url, refs, shots),
      diskRun(browser, singleUrl, siteFileUrl, refs),
      formPage
        ? formPageRun(browser, { page: path.resolve(formPage), form: formFile, fixtures }, check)
        : null,
      titlePage ? titlePageRun(browser, path.resolve(titlePage), check) : null,
      noWorkerRun(browser, url, refs),
    ]);
    engines.chromium.name = "Chromium " + browser.version();
    // Firefox and WebKit side by side where there are cores for them (on two,
    // WebKitGTK's page process, starved, was taken for hung and its session
    // deleted), then the sharpness session alone, as its large canvases
    // would slow the typing sessions down.
    const sessions = [
      () => engineRun("firefox", openFirefox, url, singleUrl, refs),
      () => engineRun("webkit", openWebKit, url, singleUrl, refs),
      () => recordingRun(browser, url, work),
    ];
    if (os.availableParallelism() >= 4) {
      await Promise.all(sessions.map((run) => run()));
    } else {
      for (const run of sessions) await run();
    }
    // The page's painters, one drawing code in a worker or on the page's
    // thread: the 2D context in a worker, as Chromium paints without a
    // graphics processor (its WebGL there is SwiftShader's, on the
    // processor); WebGL 2 on the page's thread, as a Chromium whose WebGL
    // runs on a graphics processor and whose canvases can't go to a worker
    // paints; and the 2D context on the page's thread, where there is no
    // WebGL either.
    await sharpnessRun(browser, url, refs, "2d worker");
    await sharpnessRun(browser, url, refs, "webgl2", {
      onPageThread: true,
      graphicsProcessor: true,
    });
    without = await chromium.launch({
      executablePath: chromiumPath,
      args: ["--disable-gpu", "--disable-webgl", "--disable-dev-shm-usage", "--no-first-run"],
    });
    await sharpnessRun(without, url, refs, "2d", { onPageThread: true });
  } finally {
    if (without) await without.close();
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  for (const engine of Object.values(engines)) {
    console.log(`web: ${engine.name}: ${engine.passes} passed, ${engine.failures} failed`);
  }
  console.log(`web: ${passes} passed, ${failures} failed`);
  if (failures > 0) process.exit(1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
