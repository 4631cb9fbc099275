#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# lintian over one package, as the package tests check it: no error and no
# warning left (what stays is overridden in the package, each override with
# its reason); infos and pedantic notes shown. It runs as nobody where it can
# (lintian warns against root), from WORK, a folder the user nobody may
# enter. Exits 0 when clean, 1 with what lintian found, 2 when lintian could
# not run.
#
#   tools/lint-deb.sh PACKAGE.deb WORK
set -uo pipefail

pkg=$1 work=$2
lint=(lintian --info --pedantic --fail-on "error,warning" "$pkg")
if command -v runuser >/dev/null; then
  lint=(runuser -u nobody -- env HOME="$work" "${lint[@]}")
fi
echo "lintian $(basename "$pkg"):"
code=0
(cd "$work" && "${lint[@]}") >"$work/lintian.log" 2>&1 || code=$?
cat "$work/lintian.log"
# Its exit code tells the two failures apart: 1 is what it found in the
# package, anything else is lintian failing to run.
case $code in
  0) echo "lintian: no errors, no warnings" ;;
  1) echo "lintian found errors or warnings" >&2; exit 1 ;;
  *) echo "lintian could not check the package (exit code $code): $(tail -n 5 "$work/lintian.log")" >&2
     exit 2 ;;
esac
