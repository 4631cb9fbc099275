#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The manual page documents exactly the options and the exit codes that
# `moonform --help` lists: the option names of the help's first column
# against the tags of the manual's OPTIONS section, and the codes under the
# help's "Exit codes:" against the tags of its EXIT STATUS section.
#
#   manual_matches_help.sh MOONFORM MANUAL.6
set -eu
moonform=$1
manual=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/moonform-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The tag lines (the line after each .TP) of one section of the manual, with
# roff's \- as a plain hyphen.
tags() {
  sed -n "/^\\.SH $1\$/,/^\\.SH /p" "$manual" | sed 's/\\-/-/g' |
    awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }'
}

"$moonform" --help >"$work/help.txt"
# Help lines that start an option: two blanks, then -x,--name or --name.
sed -n 's/^  \(-[-A-Za-z0-9,]*\).*/\1/p' "$work/help.txt" | tr ',' '\n' | sort -u >"$work/help"
tags OPTIONS | grep -o -- '--*[A-Za-z0-9][-A-Za-z0-9]*' | sort -u >"$work/manual"
# Exit codes: "  NNN  meaning" after "Exit codes:"; in the manual ".B NNN" or
# ".BI 128+ N".
sed -n '/^Exit codes:/,$s/^  \([0-9][0-9+N]*\) .*/\1/p' "$work/help.txt" | sort -u >"$work/help-codes"
tags 'EXIT STATUS' | sed 's/^\.[A-Z]* //; s/[" ]//g' | sort -u >"$work/manual-codes"

status=0
for what in options codes; do
  if [ $what = options ]; then a=$work/help b=$work/manual; else a=$work/help-codes b=$work/manual-codes; fi
  [ -s "$a" ] || { echo "FAIL: no $what read from --help"; exit 1; }
  if ! diff -u "$a" "$b" >"$work/diff"; then
    echo "FAIL: the $what of --help (-) and of the manual page (+) differ:"
    cat "$work/diff"
    status=1
  else
    echo "ok: $(wc -l <"$a") $what, the same in --help and the manual page"
  fi
done
exit $status
