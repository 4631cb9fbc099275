#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# REUSE's lint over the checkout SOURCE_DIR: every file names its copyright
# and licence, and every licence named has its text under LICENSES/. Since
# .reuse/dep5 covers every file, REUSE alone can't see a source file that
# lacks its own line: every source, script and build file of the project's
# own (test fixtures and fuzz corpora aside) must also name its licence in an
# SPDX-License-Identifier line among its first three.
#
#   reuse_lint.sh SOURCE_DIR
#
# Exits 77 (skipped) where the reuse tool isn't installed or SOURCE_DIR is no
# git checkout (reuse reads git's list of ignored files there); in CI (CI set)
# a missing tool fails instead, so the check can't silently not run.
set -eu
if ! command -v reuse >/dev/null; then
  [ -z "${CI:-}" ] || { echo "FAIL: reuse is not installed (tools/ensure-deps.sh test installs it)"; exit 1; }
  echo "SKIPPED: reuse is not installed"
  exit 77
fi
git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "SKIPPED: $1 is not a git checkout"; exit 77; }
reuse --root "$1" lint
missing=$(git -C "$1" ls-files -- '*.cpp' '*.h' '*.js' '*.mjs' '*.css' '*.html' '*.sh' '*.cmake' \
  '*.toml' '*.keys' 'CMakeLists.txt' '*/CMakeLists.txt' 'Makefile' '.ci/run' |
  grep -v -e '^tests/fixtures/' -e '^fuzz/corpus/' |
  while IFS= read -r f; do
    head -n 3 "$1/$f" | grep -q 'SPDX-License-Identifier[:] ' || echo "$f"
  done)
if [ -n "$missing" ]; then
  echo "FAIL: no SPDX-License-Identifier line at the top of:"
  echo "$missing"
  exit 1
fi
echo "every source, script and build file names its licence at its top"
