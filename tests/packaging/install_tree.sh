#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# `cmake --install` into a DESTDIR gives exactly the files of
# installed-files.txt under the configured prefix, and they fit together: the
# icons are the size their folder names, the menu entry starts the installed
# program's window, the AppStream release and the package changelog carry the
# version the program prints, and the manual page renders without a warning.
#
#   install_tree.sh BUILD_DIR PREFIX FULL_GAMESDIR EXPECTED_LIST MOONFORM
set -eu
build=$1
prefix=$2
gamesdir=$3
expected=$4
moonform=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/moonform-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

DESTDIR=$work/root cmake --install "$build" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"
root=$work/root$prefix

(cd "$work/root" && find . ! -type d | sed 's|^\.||' | sort) >"$work/got"
# The list names the program under games/; a configured games folder moves it.
sed -e '/^#/d' -e "s|^games/|$gamesdir/|" -e "t" -e "s|^|$prefix/|" "$expected" | sort >"$work/want"
diff -u "$work/want" "$work/got" >"$work/diff" ||
  fail "the installed files (+) are not the expected ones (-): $(cat "$work/diff")"
find "$work/root" -type d -empty | grep -q . && fail "empty folders installed: $(find "$work/root" -type d -empty)"

# Each icon is a PNG as wide and as tall as its folder says.
for icon in "$root"/share/icons/hicolor/*/apps/moonform.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  magic=$(od -An -tx1 -N8 "$icon" | tr -d ' \n')
  [ "$magic" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }')
  [ "$dims" = "$size" ] || fail "$icon is $dims, not $size"
done

# The menu entry starts the program that was installed, in the window.
exec_line=$(sed -n 's/^Exec=//p' "$root/share/applications/moonform.desktop")
[ "$exec_line" = "$gamesdir/moonform --window" ] ||
  fail "the menu entry runs '$exec_line', not the installed program's window"
[ -x "$work/root$gamesdir/moonform" ] || fail "the installed program is not executable"

version=$("$moonform" --version)
version=${version#moonform }
grep -q "<release version=\"$version\"" "$root"/share/metainfo/*.metainfo.xml ||
  fail "the AppStream data has no release $version"
gzip -dc "$root/share/doc/moonform/changelog.gz" | head -1 | grep -q "^moonform ($version) " ||
  fail "the changelog's first entry is not version $version"
gzip -dc "$root/share/man/man6/moonform.6.gz" | grep -q "^\.TH MOONFORM 6 .*\"moonform $version\"" ||
  fail "the manual page's header doesn't name version $version"

if command -v man >/dev/null 2>&1; then
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man6/moonform.6.gz" \
    >"$work/man.txt" 2>"$work/man.err" || fail "man could not render the manual page"
  [ -s "$work/man.err" ] && fail "man --warnings: $(cat "$work/man.err")"
  grep -q "EXIT STATUS" "$work/man.txt" || fail "the rendered manual page lacks its sections"
else
  echo "man is not installed: the manual page's rendering is not checked"
fi
echo "ok: $(wc -l <"$work/got") files installed under $prefix"
