// SPDX-License-Identifier: GPL-2.0-or-later
// The single page of a form with [submit], hosted anywhere, in Debian's
// Chromium (playwright-core): it sends the finished application with fetch to
// the board the form names, a real moonform-board the test starts on that
// address (loopback port 47531) with the same form and an `allowed_origins`
// of each case's own. The page comes from a second loopback origin (a small
// HTTP server here) or from file://:
//
//   allowed origin      sent: the page says so, downloads nothing, the board
//                       has one application more
//   origin not allowed  refused: the page says why in its line and its live
//                       region and downloads the file; the board has none more
//   file://, "null"     sent, as from an allowed origin
//   file://, no "null"  refused and downloaded
//
//   node hosted_page_test.mjs MOONFORM_BOARD PAGE FORM
//
// Exits 77 (skipped) when Chromium or playwright-core is missing.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { checks, chromiumOrSkip } from "./harness.mjs";
import { scaled, within } from "./waits.mjs";

const [boardBinary, singlePage, formFile] = process.argv.slice(2);
const kBoardListen = "127.0.0.1:47531";
const { check, failed } = checks();
const { chromium, chromiumPath } = await chromiumOrSkip();
const pageBytes = fs.readFileSync(singlePage);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), "moonform-hosted-page-"));

// The page served as one file from a loopback origin of its own.
function host() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(pageBytes);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ server, origin: "http://127.0.0.1:" + server.address().port });
    });
  });
}

// The board on the form's address with `allowed` as its origins; resolves
// once it listens. Each case has a data folder of its own.
async function serve(allowed, data) {
  fs.mkdirSync(data);
  const env = {
    PATH: process.env.PATH,
    MOONFORM_BOARD_DATA: data,
    MOONFORM_BOARD_LISTEN: kBoardListen,
    MOONFORM_BOARD_FORM: formFile,
    MOONFORM_BOARD_ALLOWED_ORIGINS: allowed.join(","),
    ASAN_OPTIONS: "detect_leaks=0",
  };
  const child = spawn(boardBinary, ["serve"], { env, stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  const listening = new Promise((resolve, reject) => {
    child.stderr.on("data", (chunk) => {
      log += chunk;
      if (log.includes("listening on " + kBoardListen)) resolve();
    });
    child.on("exit", (code) => reject(new Error("the board ended with " + code + ": " + log)));
  });
  await within(listening, scaled(30000), "the board's start");
  return { child, env };
}

function stop(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.on("exit", () => resolve());
    child.kill("SIGTERM");
  });
}

// How many applications the board holds (its export's index, less its
// header).
function applications(env) {
  const out = path.join(env.MOONFORM_BOARD_DATA, "export-" + Date.now());
  return new Promise((resolve) => {
    const child = spawn(boardBinary, ["export", out], { env, stdio: "ignore" });
    child.on("exit", (code) => {
      if (code !== 0) return resolve(-1);
      const index = fs.readFileSync(path.join(out, "index.csv"), "utf8").trim().split("\n");
      resolve(index.length - 1);
    });
  });
}

// One application played on the page at `address`: what the page said and
// whether it offered the file.
async function play(browser, address) {
  const context = await browser.newContext({ acceptDownloads: true });
  try {
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    let downloaded = null;
    page.on("download", (d) => {
      downloaded = d.suggestedFilename();
    });
    await page.goto(address + "?seed=7");
    const use = (u) =>
      page.waitForFunction((x) => document.body.dataset.keyUse === x, u, { timeout: scaled(20000) });
    await use("menu");
    await page.keyboard.press("Enter");
    // Each answer once its question has been said.
    const questions = (n) =>
      page.waitForFunction(
        (k) =>
          document.body.dataset.keyUse === "answer" &&
          Array.from(document.querySelectorAll("#said p")).filter((p) => /\?$/.test(p.textContent))
            .length >= k,
        n,
        { timeout: scaled(20000) }
      );
    const answers = ["Night Owl", "fun"];
    for (let i = 0; i < answers.length; i++) {
      await questions(i + 1);
      await page.keyboard.type(answers[i], { delay: 30 });
      await page.keyboard.press("Enter");
    }
    await page.waitForFunction(() => document.body.dataset.sent !== undefined, null, {
      timeout: scaled(60000),
    });
    if (await page.evaluate(() => document.body.dataset.sent === "no")) {
      await page.waitForFunction(() => Number(document.body.dataset.offered || 0) > 0, null, {
        timeout: scaled(30000),
      });
      await page.waitForEvent("download", { timeout: scaled(10000) }).catch(() => {});
    }
    return {
      ...(await page.evaluate(() => ({
        sent: document.body.dataset.sent,
        offered: Number(document.body.dataset.offered || 0),
        said: Array.from(document.querySelectorAll("#said p"), (p) => p.textContent),
        status: document.getElementById("status").textContent,
      }))),
      downloaded,
      problems,
    };
  } finally {
    await context.close();
  }
}

const allowedSite = await host();
const otherSite = await host();
const fileAddress = pathToFileURL(singlePage).href;
const cases = [
  { label: "allowed origin", address: allowedSite.origin + "/", allowed: [allowedSite.origin], sent: true },
  { label: "origin not allowed", address: otherSite.origin + "/", allowed: [allowedSite.origin], sent: false },
  { label: "file:// with null", address: fileAddress, allowed: [allowedSite.origin, "null"], sent: true },
  { label: "file:// without null", address: fileAddress, allowed: [allowedSite.origin], sent: false },
];

let browser;
try {
  browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ["--disable-gpu", "--disable-dev-shm-usage", "--no-first-run"],
  });
  let n = 0;
  for (const c of cases) {
    const board = await serve(c.allowed, path.join(folder, "board" + ++n));
    try {
      const result = await play(browser, c.address);
      const held = await applications(board.env);
      const shown = JSON.stringify({ status: result.status, offered: result.offered });
      if (c.sent) {
        check(result.sent === "yes", `${c.label}: the page sent it (${shown})`);
        check(result.said.some((l) => /was sent to the board/.test(l)),
              `${c.label}: the live region says it was sent`);
        check(result.offered === 0 && result.downloaded === null,
              `${c.label}: nothing was downloaded`);
        check(held === 1, `${c.label}: the board has it (${held})`);
      } else {
        check(result.sent === "no", `${c.label}: the page did not count it sent (${shown})`);
        check(/not sent to the board \(.*this page's address\)/.test(result.status),
              `${c.label}: its line says why (${result.status})`);
        check(result.said.some((l) => /not sent to the board: .*this page's address/.test(l)),
              `${c.label}: the live region says why (${result.said.slice(-2).join(" | ")})`);
        check(result.downloaded === "Night_Ow.APP",
              `${c.label}: the file was downloaded instead (${result.downloaded})`);
        check(held === 0, `${c.label}: the board has nothing (${held})`);
      }
      check(result.problems.length === 0, `${c.label}: no script errors ${result.problems.join("; ")}`);
    } catch (error) {
      check(false, `${c.label}: the session broke off: ${error.message}`);
    } finally {
      await stop(board.child);
    }
  }
} finally {
  if (browser) await browser.close();
  allowedSite.server.close();
  otherSite.server.close();
  fs.rmSync(folder, { recursive: true, force: true });
}
console.log(failed() === 0 ? "hosted page: all passed" : `hosted page: ${failed()} failed`);
process.exit(failed() === 0 ? 0 : 1);
