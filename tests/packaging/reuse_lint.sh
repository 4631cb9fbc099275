#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# REUSE's lint over the checkout SOURCE_DIR: every file names its copyright
# and licence, and every licence named has its text under LICENSES/.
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
