#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Prepares the web page's benchmark (bench/page_bench.cpp), which make bench
# runs: the page, built as make web builds it, and the benchmark's scripts
# (bench/page/) with their npm packages (the web test's: playwright-core) in
# build/bench/bench/page.
#
#   tools/bench-page.sh
#
# Where Emscripten, Chromium or npm are missing and can't be installed here
# (not root), it says so and succeeds: the page's figures are then skipped,
# each with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! tools/ensure-deps.sh web-test; then
  echo "moonform: the page's benchmark is skipped: it needs Emscripten, Chromium and npm" >&2
  exit 0
fi
make --no-print-directory web >/dev/null
dir=build/bench/bench/page
mkdir -p "$dir"
cp bench/page/page_bench.mjs bench/page/page_floor.html tests/frontends/web/harness.mjs "$dir"/
# The packages again only when the web test's lock file has changed.
if ! cmp -s tests/frontends/web/package-lock.json "$dir"/package-lock.json ||
  [ ! -d "$dir"/node_modules ]; then
  cp tests/frontends/web/package.json tests/frontends/web/package-lock.json "$dir"/
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
