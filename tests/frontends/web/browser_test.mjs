// The web page in a real browser: Debian's Chromium, driven by playwright-core,
// loads the built page from a server on 127.0.0.1 and plays a whole Courier
// application. The headless program, run with the same seed and the same keys,
// is the reference for the menu's picture, the application file and the
// closing screen.
//
//   node browser_test.mjs SITE_DIR MOONFORM_BINARY FIXTURES_DIR
//
// CHROMIUM names the browser (default /usr/bin/chromium). Exits 0 when every
// check passes, 1 on a failure, 77 (skipped) when the page isn't built or no
// browser or playwright-core is installed.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const kSkip = 77;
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

function skip(why) {
  console.log("SKIPPED: " + why);
  process.exit(kSkip);
}

let failures = 0;
let passes = 0;
function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (ok) passes += 1;
  else failures += 1;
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

// The headless run of the same show: its menu shot, its application file and
// its final text screen.
function runHeadless(binary, dir) {
  const lines = ["wait 140", "shot menu", "key Down", "key Enter"];
  for (const answer of kAnswers) lines.push("type " + answer, "key Enter");
  fs.writeFileSync(path.join(dir, "courier.keys"), lines.join("\n") + "\n");
  execFileSync(
    binary,
    ["--headless", "--keys", "courier.keys", "--seed", String(kSeed), "--shots", "shots",
     "--screen-out", "screen.json"],
    { cwd: dir, stdio: ["ignore", "ignore", "inherit"] }
  );
  return {
    menu: readIndexedPng(path.join(dir, "shots", "menu.png")),
    file: fs.readFileSync(path.join(dir, "Night_Ow.APP")),
    screen: JSON.parse(fs.readFileSync(path.join(dir, "screen.json"), "utf8")),
  };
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

// The canvas's pixels, red, green, blue and alpha.
async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return Array.from(data);
  });
}

// How many pixels of the headless shot's foreground (palette entries 32 to
// 255: logo, arrows, menu words) show another colour on the canvas, and how
// many foreground pixels there are.
function foregroundMismatches(shot, rgba) {
  let mismatches = 0;
  let foreground = 0;
  for (let p = 0; p < shot.pixels.length; ++p) {
    const index = shot.pixels[p];
    if (index < 32) continue;
    ++foreground;
    for (let k = 0; k < 3; ++k) {
      if (rgba[4 * p + k] !== shot.palette[3 * index + k]) {
        ++mismatches;
        break;
      }
    }
  }
  return { mismatches, foreground };
}

// The text screen as the page shows it: each row's characters, and each
// cell's colour as a text colour number 0..15 (hex digit) found among the
// sixteen colours of `palette`.
async function pageTextScreen(page, palette) {
  return page.evaluate((colours) => {
    const rows = Array.from(document.getElementById("rows").children);
    const probe = document.createElement("span");
    document.body.appendChild(probe);
    const wanted = colours.map((rgb) => {
      probe.style.color = "rgb(" + rgb.join(",") + ")";
      return getComputedStyle(probe).color;
    });
    probe.remove();
    return rows.map((row) => {
      let text = "";
      let fg = "";
      for (const span of row.children) {
        const chars = Array.from(span.textContent);
        const colour = wanted.indexOf(getComputedStyle(span).color);
        text += chars.join("");
        fg += (colour < 0 ? "?" : colour.toString(16)).repeat(chars.length);
      }
      return { text, fg };
    });
  }, palette);
}

async function main() {
  const [site, binary, fixtures] = process.argv.slice(2);
  if (!site || !binary || !fixtures) {
    console.error("usage: node browser_test.mjs SITE_DIR MOONFORM_BINARY FIXTURES_DIR");
    process.exit(2);
  }
  const siteDir = path.resolve(site);
  if (!fs.existsSync(path.join(siteDir, "moonform.wasm"))) skip("the page isn't built: make web");
  const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
  if (!fs.existsSync(chromiumPath)) skip("no browser at " + chromiumPath);
  let chromium;
  try {
    ({ chromium } = await import("playwright-core"));
  } catch {
    skip("playwright-core is not installed (npm ci in tests/frontends/web)");
  }

  const work = fs.mkdtempSync(path.join(os.tmpdir(), "moonform-web-"));
  const reference = runHeadless(path.resolve(binary), work);
  const golden = fs.readFileSync(path.join(fixtures, "appfile", "Night_Ow.APP"));
  check(reference.file.equals(golden), "the headless run writes the golden Courier file");

  const server = await serve(siteDir);
  const url = "http://127.0.0.1:" + server.address().port + "/index.html?seed=" + kSeed;
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ["--disable-gpu", "--disable-dev-shm-usage", "--no-first-run"],
  });
  try {
    const context = await browser.newContext({
      acceptDownloads: true,
      viewport: { width: 1024, height: 768 },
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
      menu = foregroundMismatches(reference.menu, await canvasPixels(page));
      if (menu.mismatches === 0) break;
      await page.waitForTimeout(100);
    }
    check(
      menu.foreground > 1000 && menu.mismatches === 0,
      `the canvas shows the menu: ${menu.foreground} foreground pixels, ` +
        `${menu.mismatches} differ from the headless shot`
    );

    // The stars move: two pictures a moment apart differ.
    const before = await canvasPixels(page);
    await page.waitForTimeout(300);
    const after = await canvasPixels(page);
    check(before.some((v, i) => v !== after[i]), "the stars move between two pictures");

    const focused = await page.evaluate(() => document.activeElement.id);
    check(focused === "stage", "the stage has the keyboard focus on load");

    // A whole Courier application, typed at a person's pace.
    await page.keyboard.press("ArrowDown");
    await page.waitForTimeout(100);
    await page.keyboard.press("Enter");
    await page.waitForTimeout(300);
    const download = page.waitForEvent("download", { timeout: 30000 });
    for (const answer of kAnswers) {
      await page.keyboard.type(answer, { delay: 40 });
      await page.keyboard.press("Enter");
      await page.waitForTimeout(200);
    }
    const saved = await download;
    check(
      saved.suggestedFilename() === "Night_Ow.APP",
      `the download is named Night_Ow.APP (${saved.suggestedFilename()})`
    );
    const bytes = fs.readFileSync(await saved.path());
    check(bytes.equals(reference.file), `the download holds the headless run's ${bytes.length} bytes`);
    const letThrough = await page.evaluate(() => window.keysLetThrough);
    check(letThrough.length === 0, "the browser got none of the show's keys " + letThrough.join(" "));

    // The closing screen, typed after the picture has faded: the same
    // characters and colours as the headless run's final screen.
    await page.waitForFunction(() => document.body.dataset.ended === "yes", null, {
      timeout: 60000,
    });
    const canvasHidden = await page.evaluate(() => document.getElementById("screen").hidden);
    check(canvasHidden, "the picture is gone when the text screen shows");
    const textColours = [];
    for (let i = 0; i < 16; ++i) {
      textColours.push([...reference.menu.palette.subarray(3 * i, 3 * i + 3)]);
    }
    const shown = await pageTextScreen(page, textColours);
    const text = shown.map((row) => row.text);
    const fg = shown.map((row) => row.fg);
    check(
      JSON.stringify(text) === JSON.stringify(reference.screen.text),
      "the page's text screen holds the headless run's closing messages"
    );
    if (JSON.stringify(text) !== JSON.stringify(reference.screen.text)) {
      console.log(text.slice(0, 7).join("\n"));
    }
    check(
      JSON.stringify(fg) === JSON.stringify(reference.screen.fg),
      "each character of the closing screen has the headless run's colour"
    );
    const cursor = await page.evaluate(() => {
      const rows = document.getElementById("rows").getBoundingClientRect();
      const element = document.getElementById("cursor");
      const at = element.getBoundingClientRect();
      return {
        x: Math.round(((at.x - rows.x) / rows.width) * 80),
        y: Math.floor(((at.y - rows.y) / rows.height) * 25),
        visible: !element.hidden,
      };
    });
    check(
      JSON.stringify(cursor) === JSON.stringify(reference.screen.cursor),
      `the cursor stands where the headless run leaves it (${JSON.stringify(cursor)})`
    );
    const status = await page.evaluate(() => document.getElementById("status").textContent);
    check(problems.length === 0, "the page raised no script errors " + problems.join("; "));
    check(status === "", "the page shows no error (" + status + ")");
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`web: ${passes} passed, ${failures} failed`);
  if (failures > 0) process.exit(1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
