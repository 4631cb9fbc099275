// SPDX-License-Identifier: GPL-2.0-or-later
// The members' board in a real browser (Debian's Chromium through
// playwright-core): a board started on a loopback port of its own serves the
// show's page, where Night Owl plays a Courier application, which the page
// sends to the board and says so; alice logs in, finds it at the top of the
// list, sees the file in the VGA font and its answers, votes for it; bob logs
// in, votes against and sets it accepted; the tally and the audit list show
// both; each logs out. axe-core finds no violation on the login, list and
// application pages.
//
//   node board_browser_test.mjs MOONFORM_BOARD FIXTURES [SITE]
//
// SITE is the built page (make web's build/web/site); without it the
// application is posted by the test itself.
// Exits 77 (skipped) when Chromium or playwright-core is missing.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { checks, chromiumOrSkip } from "./harness.mjs";
import { scaled, within } from "./waits.mjs";

const [boardBinary, fixtures, site] = process.argv.slice(2);
// Night Owl's Courier answers, as the applicant types them.
const kAnswers = ["Night Owl", "none", "ALPHA, BETA, GAMMA", "two sysops", "yes", "no", "fun", "200"];
const password = "correct horse battery";
const { check, failed } = checks();

// Plays a Courier with kAnswers on `show`: each answer typed, its field
// showing it, then Enter, and the field emptied by the next question (or the
// questions over) before the next one is typed.
async function playCourier(show, use) {
  await use("menu");
  await show.keyboard.press("ArrowDown");
  await show.keyboard.press("Enter");
  await use("answer");
  for (const answer of kAnswers) {
    await show.keyboard.type(answer, { delay: 30 });
    await show.waitForFunction((a) => document.getElementById("typing").value === a, answer, {
      timeout: scaled(20000),
    });
    await show.keyboard.press("Enter");
    await show.waitForFunction(
      () =>
        document.getElementById("typing").value === "" || document.body.dataset.keyUse !== "answer",
      null,
      { timeout: scaled(20000) }
    );
  }
}

const { chromium, chromiumPath } = await chromiumOrSkip();

const folder = fs.mkdtempSync(path.join(os.tmpdir(), "moonform-board-browser-"));
const env = {
  PATH: process.env.PATH,
  MOONFORM_BOARD_DATA: folder,
  MOONFORM_BOARD_LISTEN: "127.0.0.1:0",
  ASAN_OPTIONS: "detect_leaks=0",
};
if (site) env.MOONFORM_BOARD_PAGE = site;

// A command of the board's program to its end; its exit code.
function command(args, input) {
  return new Promise((resolve) => {
    const child = spawn(boardBinary, args, { env, stdio: ["pipe", "ignore", "inherit"] });
    child.stdin.end(input || "");
    child.on("exit", (code) => resolve(code));
  });
}

// The board itself: resolves with its address once it says where it listens.
function serve() {
  const child = spawn(boardBinary, ["serve"], { env, stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  const address = new Promise((resolve, reject) => {
    child.stderr.on("data", (chunk) => {
      log += chunk;
      const found = /listening on (127\.0\.0\.1:\d+),/.exec(log);
      if (found) resolve("http://" + found[1]);
    });
    child.on("exit", (code) => reject(new Error("the board ended with " + code + ": " + log)));
  });
  return { child, address, log: () => log };
}

const axeSource = fs.readFileSync(
  createRequire(import.meta.url).resolve("axe-core/axe.min.js"),
  "utf8"
);
async function checkAxe(page, where) {
  await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document);
    return results.violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`);
  });
  check(violations.length === 0, `axe-core finds no violation on ${where} ${violations.join("; ")}`);
}

async function logIn(page, url, name) {
  await page.goto(url + "/board");
  check(new URL(page.url()).pathname === "/board/login", `${name}: the board sends a stranger to its login page`);
  await page.getByLabel("Name").fill(name);
  await page.getByLabel("Password").fill(password);
  await Promise.all([page.waitForURL(url + "/board"), page.getByRole("button", { name: "Log in" }).click()]);
}

async function logOut(page, url, name) {
  await Promise.all([
    page.waitForURL(url + "/board/login"),
    page.getByRole("button", { name: "Log out" }).click(),
  ]);
  await page.goto(url + "/board");
  check(new URL(page.url()).pathname === "/board/login", `${name}: after logout the board asks for a login again`);
}

const board = serve();
let browser;
try {
  for (const name of ["alice", "bob"]) {
    check((await command(["member", "add", name], password + "\n")) === 0, `member add ${name}`);
  }
  const url = await within(board.address, scaled(30000), "the board's start");
  browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ["--disable-gpu", "--disable-dev-shm-usage", "--no-first-run"],
  });
  if (site) {
    // The applicant plays the show on the board's page.
    const context = await browser.newContext({ acceptDownloads: true });
    const show = await context.newPage();
    await show.goto(url + "/");
    const use = (u) =>
      show.waitForFunction((x) => document.body.dataset.keyUse === x, u, { timeout: scaled(20000) });
    await playCourier(show, use);
    await show.waitForFunction(() => document.body.dataset.sent !== undefined, null, {
      timeout: scaled(60000),
    });
    const sent = await show.evaluate(() => ({
      sent: document.body.dataset.sent,
      said: Array.from(document.querySelectorAll("#said p"), (p) => p.textContent),
      status: document.getElementById("status").textContent,
    }));
    check(sent.sent === "yes", `the page sent the application to the board (${sent.status})`);
    check(
      sent.said.some((line) => /was sent to the board/i.test(line)),
      "the live region says it was sent to the board"
    );
    check(
      await show.evaluate(() => document.body.dataset.offered === undefined),
      "the page downloaded nothing when the board took the file"
    );
    // When the board can't take it, the page saves the file instead.
    await show.route("**/api/v1/applications", (route) =>
      route.fulfill({ status: 503, contentType: "text/plain", body: "down\n" })
    );
    await show.getByRole("button", { name: "Play again" }).click();
    const download = show.waitForEvent("download", { timeout: scaled(120000) });
    await playCourier(show, use);
    const saved = await download;
    const failed = await show.evaluate(() => ({
      sent: document.body.dataset.sent,
      said: Array.from(document.querySelectorAll("#said p"), (p) => p.textContent),
    }));
    check(
      failed.sent === "no" && saved.suggestedFilename() === "Night_Ow.APP",
      `a refused application is saved instead (${failed.sent}, ${saved.suggestedFilename()})`
    );
    check(
      failed.said.some((line) => /not sent to the board: the board answered 503/.test(line)),
      "the live region says why it was not sent"
    );
    await context.close();
  } else {
    const file = fs.readFileSync(path.join(fixtures, "appfile", "Night_Ow.APP"));
    const sent = await fetch(url + "/api/v1/applications", {
      method: "POST",
      headers: {
        "Content-Type": "application/octet-stream",
        "Idempotency-Key": "browser-test-night-owl-0001",
        "X-Moonform-Source": "page",
      },
      body: file,
    });
    check(sent.status === 201, "the application is received (201)");
  }

  // axe-core goes into the page as a script, which the board's policy
  // forbids: the test's own context lets it in, the board's pages don't.
  const contextOptions = { bypassCSP: true };

  // alice
  const alice = await (await browser.newContext(contextOptions)).newPage();
  await alice.goto(url + "/board/login");
  await checkAxe(alice, "the login page");
  await logIn(alice, url, "alice");
  await checkAxe(alice, "the list");
  const first = alice.locator("tbody tr").first();
  check((await first.locator("td").first().innerText()) === "Night Owl", "Night Owl is at the top of the list");
  await Promise.all([alice.waitForURL(/\/board\/applications\/1$/), first.getByRole("link").click()]);
  await checkAxe(alice, "the application's page");
  const screen = await alice.evaluate(() => {
    const rows = Array.from(document.querySelectorAll(".screen .row"));
    const cell = document.querySelector(".screen .g");
    const style = getComputedStyle(cell);
    return {
      rows: rows.length,
      widest: Math.max(...rows.map((r) => r.getBoundingClientRect().width)),
      cell: [cell.getBoundingClientRect().width, cell.getBoundingClientRect().height],
      picture: style.backgroundImage,
    };
  });
  check(screen.rows === 31, `the file shows as its 31 lines (${screen.rows})`);
  check(screen.cell[0] === 8 && screen.cell[1] === 16, `each character is an 8 x 16 VGA cell (${screen.cell})`);
  check(screen.widest <= 640, `no line is wider than 80 columns (${screen.widest} px)`);
  const glyphs = await alice.evaluate(
    () =>
      new Promise((resolve) => {
        const picture = new Image();
        picture.onload = () => resolve([picture.naturalWidth, picture.naturalHeight]);
        picture.onerror = () => resolve(null);
        picture.src = "/board/glyphs.bmp";
      })
  );
  check(
    glyphs && glyphs[0] === 128 && glyphs[1] === 256,
    `the browser draws the VGA glyphs from the board's sprite (${glyphs}; ${screen.picture})`
  );
  const answer = await alice.getByRole("row", { name: /3 ql Boards/ }).locator("td").innerText();
  check(answer === "ALPHA, BETA, GAMMA", `the answers' table has the Courier's answers (${answer})`);
  await Promise.all([alice.waitForURL(/\/board\/applications\/1$/), alice.getByRole("button", { name: "Vote for" }).click()]);
  await logOut(alice, url, "alice");

  // bob
  const bob = await (await browser.newContext(contextOptions)).newPage();
  await logIn(bob, url, "bob");
  await bob.goto(url + "/board/applications/1");
  await Promise.all([bob.waitForURL(/\/board\/applications\/1$/), bob.getByRole("button", { name: "Vote against" }).click()]);
  await bob.getByLabel("New status").selectOption("accepted");
  await Promise.all([bob.waitForURL(/\/board\/applications\/1$/), bob.getByRole("button", { name: "Set" }).click()]);
  const votes = await bob.locator("#votes + p").innerText();
  check(votes.includes("For: 1") && votes.includes("against: 1"), `the tally counts both votes (${votes})`);
  const status = await bob.locator("#status + p").innerText();
  check(status.startsWith("accepted, set by bob"), `the status says who set it (${status})`);
  const audit = await bob.locator("section[aria-labelledby=audit] tbody").innerText();
  for (const line of ["alice\tvote: for", "bob\tvote: against", "bob\tstatus: accepted"]) {
    check(audit.includes(line), `the audit list has "${line}"`);
  }
  await logOut(bob, url, "bob");
} catch (error) {
  check(false, "the session ran through: " + error.message);
} finally {
  if (browser) await browser.close();
  board.child.kill("SIGTERM");
  const code = await new Promise((resolve) =>
    board.child.exitCode !== null ? resolve(board.child.exitCode) : board.child.on("exit", resolve)
  );
  check(code === 0, `the board ends with 0 on SIGTERM (${code})`);
  fs.rmSync(folder, { recursive: true, force: true });
}
console.log(failed() ? `board in the browser: ${failed()} failed` : "board in the browser: all passed");
process.exit(failed() ? 1 : 0);
