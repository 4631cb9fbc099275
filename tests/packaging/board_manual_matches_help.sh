#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The board's manual page documents exactly the commands `moonform-board
# --help` lists (their words, without the argument in capitals), and man
# renders it without a warning.
#
#   board_manual_matches_help.sh MOONFORM_BOARD MANUAL.8
set -eu
board=$1
manual=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/moonform-board-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$board" --help | sed -n 's/^  \([a-z][-a-z ]*[a-z]\)\( [A-Z][A-Z]*\)\{0,1\}  .*/\1/p' | sort -u >"$work/help"
sed -n '/^\.SH COMMANDS$/,/^\.SH /p' "$manual" | sed 's/\\-/-/g' |
  awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' |
  sed 's/^\.[A-Z]* //; s/"//g; s/ [A-Z][A-Z]*$//; s/ *$//' | sort -u >"$work/manual"
diff -u "$work/help" "$work/manual" >"$work/diff" || {
  echo "FAIL: the commands of --help (-) and of the manual (+) differ:"
  cat "$work/diff"
  exit 1
}
[ -s "$work/help" ] || { echo "FAIL: no command found in --help"; exit 1; }
if command -v man >/dev/null; then
  MANWIDTH=80 man --warnings -l "$manual" >/dev/null 2>"$work/warnings" || true
  [ -s "$work/warnings" ] && { echo "FAIL: man warns: $(cat "$work/warnings")"; exit 1; }
fi
echo "the manual's commands are --help's: $(tr '\n' ',' <"$work/help")"
