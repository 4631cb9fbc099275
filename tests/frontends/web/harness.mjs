// SPDX-License-Identifier: GPL-2.0-or-later
// What the browser tests' scripts share: a skip that says why (exit 77, as
// ctest and the test scripts read it), the checks they count, and Chromium
// through playwright-core, or a skip where either is missing.
import fs from "node:fs";

export const kSkip = 77;

export function skip(why) {
  console.log("SKIPPED: " + why);
  process.exit(kSkip);
}

// Each check's line, ok or FAIL; `failed()` counts the FAILs.
export function checks() {
  let failures = 0;
  return {
    check(ok, what) {
      console.log((ok ? "ok   " : "FAIL ") + what);
      if (!ok) failures++;
    },
    failed: () => failures,
  };
}

// playwright-core's Chromium and the browser's path ($CHROMIUM, else
// /usr/bin/chromium); skips when either is missing.
export async function chromiumOrSkip() {
  const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";
  if (!fs.existsSync(chromiumPath)) skip("no browser at " + chromiumPath);
  try {
    const { chromium } = await import("playwright-core");
    return { chromium, chromiumPath };
  } catch {
    skip("playwright-core is not installed (npm ci in tests/frontends/web)");
  }
  return null;
}
