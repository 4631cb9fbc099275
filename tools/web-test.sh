#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the native program and the web page (its preview picture made by the
# program), then plays the page in Debian's Chromium, Firefox ESR and WebKitGTK
# (tests/frontends/web/browser_test.mjs and engines.mjs).
#
#   tools/web-test.sh
#
# Exits 77 (skipped) when Emscripten or Chromium is missing and can't be
# installed here (not root); any failed check fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! tools/ensure-deps.sh web-test; then
  echo "SKIPPED: the web test needs Emscripten, Chromium, Firefox ESR, WebKitGTK's driver, Xvfb and npm" >&2
  exit 77
fi
tools/ensure-deps.sh build

cmake --preset release >/dev/null
cmake --build --preset release --target moonform
cmake --preset web -DMOONFORM_PREVIEW_PROGRAM="$PWD/build/release/src/frontends/moonform" \
  -DMOONFORM_FORM= >/dev/null
cmake --build --preset web

# The test's npm packages live in the build folder, not in the sources: the
# test runs from a copy there, where Node finds them.
work=build/web-test
mkdir -p "$work"
cp tests/frontends/web/package.json tests/frontends/web/package-lock.json \
  tests/frontends/web/*.mjs "$work"/
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
exec node "$work"/browser_test.mjs build/web build/release/src/frontends/moonform \
  tests/fixtures
