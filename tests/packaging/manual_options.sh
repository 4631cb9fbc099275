#!/bin/sh
# The manual page documents exactly the options `moonform --help` lists: the
# option names of the help's first column against the tags of the manual's
# OPTIONS section.
#
#   manual_options.sh MOONFORM MANUAL.6
set -eu
moonform=$1
manual=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/moonform-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Help lines that start an option: two blanks, then -x,--name or --name.
"$moonform" --help | sed -n 's/^  \(-[-A-Za-z0-9,]*\).*/\1/p' | tr ',' '\n' | sort -u >"$work/help"
# The manual's OPTIONS section: the line after each .TP is an entry's tag.
sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$manual" | sed 's/\\-/-/g' |
  awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' |
  grep -o -- '--*[A-Za-z0-9][-A-Za-z0-9]*' | sort -u >"$work/manual"

[ -s "$work/help" ] || { echo "FAIL: no options read from --help"; exit 1; }
if ! diff -u "$work/help" "$work/manual" >"$work/diff"; then
  echo "FAIL: the options of --help (-) and of the manual page (+) differ:"
  cat "$work/diff"
  exit 1
fi
echo "ok: $(wc -l <"$work/help") options, the same in --help and the manual page"
