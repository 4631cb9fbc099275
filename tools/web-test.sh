#!/usr/bin/env bash
# Builds the web page and the native program, then plays the page in Debian's
# Chromium (tests/frontends/web/browser_test.mjs).
#
#   tools/web-test.sh
#
# Exits 77 (skipped) when Emscripten or Chromium is missing and can't be
# installed here (not root); any failed check fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! tools/ensure-deps.sh web-test; then
  echo "SKIPPED: the web test needs Emscripten, Chromium and npm" >&2
  exit 77
fi
tools/ensure-deps.sh build

cmake --preset release >/dev/null
cmake --build --preset release
cmake --preset web -DMOONFORM_PREVIEW_PROGRAM="$PWD/build/release/src/frontends/moonform" >/dev/null
cmake --build --preset web

(cd tests/frontends/web && npm ci --no-audit --no-fund --loglevel=error)
exec node tests/frontends/web/browser_test.mjs build/web build/release/src/frontends/moonform \
  tests/fixtures
