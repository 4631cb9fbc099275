#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the native program, the web page (its preview picture made by the
# program) and the single page with the example form inside, then plays the
# page in Debian's Chromium, Firefox ESR and WebKitGTK
# (tests/frontends/web/browser_test.mjs, engines.mjs and form_page.mjs); the
# single page of a form with [submit] hosted elsewhere, sending to a board
# (tests/frontends/web/hosted_page_test.mjs); then the members' board in
# Chromium (tests/board/board_browser_test.mjs).
#
#   tools/web-test.sh
#
# The native program is the release build the package is made from
# (tools/make-deb.sh), configured alike (WERROR from the environment), so the
# package test finds it built.
#
# Exits 77 (skipped) when Emscripten or Chromium is missing and can't be
# installed here (not root); any failed check fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/steps.sh

build_release() {
  cmake --preset release -DMOONFORM_WERROR="${WERROR:-OFF}" >/dev/null
  cmake --build --preset release --target moonform form_embed moonform-board
}

if ! step "install the web test's packages" tools/ensure-deps.sh web-test; then
  echo "SKIPPED: the web test needs Emscripten, Chromium, Firefox ESR, WebKitGTK's driver, Xvfb and npm" >&2
  exit 77
fi
tools/ensure-deps.sh build

step "build (release)" build_release
# With the page, the single page as `make web FORM=examples/kilobyte-hill/form.toml`
# makes it (build/web/forms/kilobyte-hill/moonform.html), from the same
# compiled show.
# And a form whose title holds what a build step or HTML could take for its
# own (@VAR@, ${VAR}, <, &, quotes, bidi controls), which the page must show
# as text.
form=examples/kilobyte-hill/form.toml
title_form=tests/fixtures/forms/hostile-title/form.toml
# And a form with [submit] to a board on loopback, whose page is hosted
# elsewhere.
hosted_form=tests/fixtures/forms/hosted/form.toml
cmake --preset web -DMOONFORM_PREVIEW_PROGRAM="$PWD/build/release/src/frontends/moonform" \
  -DMOONFORM_FORM= -DMOONFORM_MORE_FORMS="$PWD/$form;$PWD/$title_form;$PWD/$hosted_form" \
  -DMOONFORM_FORM_EMBED_PROGRAM="$PWD/build/release/src/formfile/form_embed" >/dev/null
step "build (the pages)" cmake --build --preset web

# The test's npm packages live in the build folder, not in the sources: the
# test runs from a copy there, where Node finds them.
work=build/web-test
mkdir -p "$work"
cp tests/frontends/web/package.json tests/frontends/web/package-lock.json \
  tests/frontends/web/*.mjs tests/board/*.mjs "$work"/
step "install the test's npm packages" \
  bash -c 'cd "$1" && npm ci --no-audit --no-fund --loglevel=error' - "$work"
step "the page in three browsers" node "$work"/browser_test.mjs build/web \
  build/release/src/frontends/moonform tests/fixtures build/web/forms/kilobyte-hill/moonform.html "$form" \
  build/web/forms/hostile-title/moonform.html
step "the hosted page in Chromium" node "$work"/hosted_page_test.mjs \
  build/release/src/board/moonform-board build/web/forms/hosted/moonform.html "$hosted_form"
step "the board in Chromium" node "$work"/board_browser_test.mjs \
  build/release/src/board/moonform-board tests/fixtures build/web/site
