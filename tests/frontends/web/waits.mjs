// SPDX-License-Identifier: GPL-2.0-or-later
// Waits on the page's own state, with bounds that grow with the machine's
// load: the suite runs its browsers side by side with other tests, on as few
// as two cores, where the show keeps its own pace but everything around it
// slows down.
import os from "node:os";

// `ms` on an idle machine, up to eight times that while the cores this
// process may use are busy (the last minute's load average per core).
export function scaled(ms) {
  const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  const load = os.loadavg()[0] / Math.max(1, cores);
  return Math.round(ms * Math.min(8, Math.max(1, load)));
}

// Rejects with `what` when `promise` has not settled within `ms`.
export function within(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// The next file the page offers for download. Call it before the keys or the
// click that make the file, then `await offer.saved()`: it waits until the
// page says it has offered one more file (document.body.dataset.offered,
// counted by the page), then for the browser's download of it.
export async function nextOffer(page) {
  const download = page.waitForEvent("download", { timeout: 0 });
  download.catch(() => {});
  const before = await page.evaluate(() => Number(document.body.dataset.offered || 0));
  return {
    async saved(ms = 30000) {
      await page.waitForFunction(
        (n) => Number(document.body.dataset.offered || 0) > n,
        before,
        { timeout: scaled(ms) }
      );
      return within(download, scaled(10000), "the browser's download of the offered file");
    },
  };
}
