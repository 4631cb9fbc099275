#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The package test as a new user meets it: run from a copy of this checkout
# in a folder that only its owner may enter, under a path with blanks in it
# (as a clone under /root is), so that no step of it may rely on other users
# being able to read the checkout.
#
#   tools/deb-test-private.sh
#
# The package is built once, here (tools/make-deb.sh), and the copy's
# tools/deb-test.sh tests it; the copy holds the files git tracks and those
# it doesn't ignore, as they are in the work tree. Exits 77 (skipped) where
# the package test can't run (not root); otherwise with the package test's
# own exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/steps.sh

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: the package test installs a package and needs root" >&2
  exit 77
fi

made=$(mktemp "${TMPDIR:-/tmp}/moonform-make-deb.XXXXXX")
at_exit 'rm -f "$made"'
step "build the package" bash -c 'set -o pipefail; tools/make-deb.sh | tee "$1"' - "$made"
deb=$(tail -n 1 "$made")
[[ -f "$deb" ]] || { echo "FAIL (package): make-deb printed '$deb', which is no file" >&2; exit 1; }
board_deb=$(tail -n 2 "$made" | head -n 1)
[[ -f "$board_deb" ]] || { echo "FAIL (package): make-deb printed '$board_deb', which is no file" >&2; exit 1; }

private=$(mktemp -d "${TMPDIR:-/tmp}/moonform-private.XXXXXX")
at_exit 'rm -rf "$private"'
chmod 700 "$private"
copy="$private/a checkout with blanks/moonform"
mkdir -p "$copy"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$copy"
else
  tar --exclude=./build --exclude=./out -cf - . | tar -xf - -C "$copy"
fi
cp "$deb" "$board_deb" "$private/"
echo "package test: from $copy (mode $(stat -c %a "$private") above it)"
step "the package checked, installed, played and removed" \
  "$copy/tools/deb-test.sh" "$private/$(basename "$deb")"
step "the board's package checked, installed, served and removed" \
  "$copy/tools/deb-test-board.sh" "$private/$(basename "$board_deb")"
