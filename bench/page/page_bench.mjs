// SPDX-License-Identifier: GPL-2.0-or-later
// The page's main-thread CPU beside its floor's: the show's page on its menu
// and the floor page (page_floor.html), each in a headless Chromium of its
// own at the same window size and device-pixel ratio, both running for the
// whole run. Each round reads, over the same stretch of time, the CPU time
// of each browser's renderer main threads (the first thread of each
// renderer process, from /proc's schedstat, in nanoseconds) and prints one
// line: both in milliseconds of CPU per show frame (the show and the floor
// both run at the VGA's 70.086 Hz).
//
//   node page_bench.mjs PAGE FLOOR MODE WIDTH HEIGHT RATIO ROUNDS SECONDS
//
// PAGE is the show's single page (moonform.html), FLOOR the floor page.
// MODE is how Chromium composites: "gpu", on SwiftShader standing in for a
// graphics processor, as a desktop browser composites on its own; or
// "software", with the graphics processor turned off (--disable-gpu, as the
// web test runs), where a canvas's pixels are read back on the main thread.
// Prints a "round FIGURE FLOOR" line each round, and a "browser FIGURE
// FLOOR" line of each whole browser's CPU (all its processes and threads)
// over the same time; exits 77 when Chromium or playwright-core is missing.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { chromiumOrSkip } from "./harness.mjs";

const kFrameRate = 70.086;
const kModes = {
  gpu: ["--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
  software: ["--disable-gpu"],
};

function processes() {
  return fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name));
}

function read(file) {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return null; // The process is gone meanwhile.
  }
}

// The processes below `root`, and it.
function tree(root) {
  const parents = new Map();
  for (const pid of processes()) {
    const stat = read(`/proc/${pid}/stat`);
    if (stat) parents.set(pid, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  }
  const found = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!found.has(pid) && found.has(parent)) {
        found.add(pid);
        grew = true;
      }
    }
  }
  return found;
}

// The CPU time, in nanoseconds, of the renderers' main threads below the
// browser process whose command line names `profile`, and of all its
// processes (every thread, the graphics process's and the compositor's too).
function browserCpuNs(profile) {
  const browser = processes().find((pid) => {
    const line = read(`/proc/${pid}/cmdline`);
    return line && line.includes(profile) && !line.includes("--type=");
  });
  if (!browser) throw new Error("no browser process for " + profile);
  let main = 0;
  let all = 0;
  for (const pid of tree(browser)) {
    for (const tid of fs.existsSync(`/proc/${pid}/task`) ? fs.readdirSync(`/proc/${pid}/task`) : []) {
      all += Number((read(`/proc/${pid}/task/${tid}/schedstat`) || "0").split(" ")[0]);
    }
    if (!(read(`/proc/${pid}/cmdline`) || "").includes("--type=renderer")) continue;
    main += Number((read(`/proc/${pid}/task/${pid}/schedstat`) || "0").split(" ")[0]);
  }
  return [main, all];
}

async function open(chromium, chromiumPath, mode, url, viewport, ratio) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "moonform-page-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    args: [...kModes[mode], "--disable-dev-shm-usage", "--no-first-run"],
    viewport,
    deviceScaleFactor: ratio,
  });
  const page = context.pages()[0] || (await context.newPage());
  await page.goto(url);
  return {
    page,
    cpu: () => browserCpuNs(profile),
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function main() {
  const [pagePath, floorPath, mode, width, height, ratio, rounds, seconds] = process.argv.slice(2);
  if (!kModes[mode] || !Number(rounds)) {
    console.error(
      "usage: node page_bench.mjs PAGE FLOOR gpu|software WIDTH HEIGHT RATIO ROUNDS SECONDS"
    );
    process.exit(2);
  }
  const { chromium, chromiumPath } = await chromiumOrSkip();
  const viewport = { width: Number(width), height: Number(height) };
  const url = (file) => pathToFileURL(path.resolve(file)).href;
  const show = await open(chromium, chromiumPath, mode, url(pagePath) + "?seed=1", viewport, +ratio);
  const floor = await open(chromium, chromiumPath, mode, url(floorPath), viewport, +ratio);
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  try {
    await show.page.waitForFunction(() => document.body.dataset.keyUse === "menu", null, {
      timeout: 60000,
    });
    const painter = await show.page.evaluate(async () => {
      const screen = document.getElementById("screen");
      while (!screen.dataset.painter) await new Promise((resolve) => setTimeout(resolve, 50));
      return screen.dataset.painter;
    });
    console.log(`painter ${painter.replace(/ /g, "-")}`);
    // A second to settle: the first pictures at the stage's size, the fonts.
    await pause(1000);
    for (let i = 0; i < Number(rounds); ++i) {
      const start = [...show.cpu(), ...floor.cpu(), performance.now()];
      await pause(Number(seconds) * 1000);
      const end = [...show.cpu(), ...floor.cpu(), performance.now()];
      const frames = ((end[4] - start[4]) / 1000) * kFrameRate;
      const perFrame = (k) => ((end[k] - start[k]) / 1e6 / frames).toFixed(4);
      console.log(`round ${perFrame(0)} ${perFrame(2)}`);
      console.log(`browser ${perFrame(1)} ${perFrame(3)}`);
    }
  } finally {
    await show.close();
    await floor.close();
  }
}

await main();
