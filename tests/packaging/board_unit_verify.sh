#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The board's systemd unit as the build makes it: systemd's own checker finds
# nothing in it (with the built program standing in for the installed one),
# and systemd's security review rates its exposure at most 2.0 ("OK"), so a
# lost hardening option fails here.
#
#   board_unit_verify.sh UNIT PROGRAM INSTALLED_PROGRAM
set -eu
unit=$1
program=$2
installed=$3
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/moonform-unit.XXXXXX")
trap 'rm -rf "$work"' EXIT
sed "s|$installed|$program|g" "$unit" >"$work/moonform-board.service"
grep -q "^ExecStart=$program serve" "$work/moonform-board.service" || {
  echo "FAIL: the unit does not start $installed serve"
  exit 1
}
systemd-analyze verify --man=no "$work/moonform-board.service" >"$work/verify.log" 2>&1 || {
  echo "FAIL: systemd-analyze verify: $(cat "$work/verify.log")"
  exit 1
}
[ -s "$work/verify.log" ] && { echo "FAIL: systemd-analyze verify says: $(cat "$work/verify.log")"; exit 1; }
systemd-analyze security --offline=yes --threshold=20 "$work/moonform-board.service" \
  >"$work/security.log" 2>&1 || {
  echo "FAIL: the unit's exposure is above 2.0:"
  grep -E '✗|Overall' "$work/security.log"
  exit 1
}
grep Overall "$work/security.log"
