#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package's test: builds build/moonform_<version>_<arch>.deb
# (tools/make-deb.sh), checks it with lintian, installs it with apt-get,
# validates the installed menu entry, AppStream data and manual page with
# Debian's own tools, plays the installed /usr/games/moonform headless (a
# Leave run, and a Courier run whose file must equal the golden one), then
# removes the package and checks that none of its files is left.
#
#   tools/deb-test.sh [PACKAGE.deb]
#
# With a package, that package is tested instead of one built here.
#
# Every step that runs as another user (lintian as nobody, apt's _apt reading
# the local package) starts in the test's own work folder, which every user
# may enter, and reads only files copied there: the test runs the same from a
# checkout under /root, in a folder only its owner may enter, or under a path
# with blanks in it.
#
# Exits 77 (skipped) where packages can't be installed (not root, no apt-get)
# or a moonform package is already installed here (it is left alone); any
# failed check fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$(pwd)

skip() {
  echo "SKIPPED: the package test $*" >&2
  exit 77
}
fail() {
  echo "FAIL (package): $*" >&2
  exit 1
}

[[ $(id -u) -eq 0 ]] || skip "installs a package and needs root"
command -v apt-get >/dev/null || skip "needs apt-get"
if dpkg-query -W -f='${Status}' moonform 2>/dev/null | grep -q "ok installed"; then
  skip "won't replace the moonform package installed on this machine"
fi
tools/ensure-deps.sh deb-test

if [[ $# -ge 1 ]]; then
  deb=$1
  [[ -f "$deb" ]] || fail "$deb is no file"
else
  deb=$(tools/make-deb.sh | tail -n 1)
  [[ -f "$deb" ]] || fail "make-deb printed '$deb', which is no file"
fi
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "moonform_${version}_${arch}.deb" ]] || fail "$deb is misnamed"
echo "package: $deb"

# Whether every user may enter FOLDER: it and each folder above it can be
# searched by others.
enterable_by_all() {
  local folder
  folder=$(realpath "$1") || return 1
  while :; do
    [[ $(( 0$(stat -c %a "$folder") & 01 )) -ne 0 ]] || return 1
    [[ $folder == / ]] && return 0
    folder=$(dirname "$folder")
  done
}

# A work folder the unprivileged users below can enter and read: lintian runs
# as nobody (it warns against root), and apt fetches local packages as _apt.
# A TMPDIR that only its owner may enter is passed over for /tmp.
parent=${TMPDIR:-/tmp}
enterable_by_all "$parent" || parent=/tmp
enterable_by_all "$parent" || fail "no temporary folder that every user may enter (tried ${TMPDIR:-/tmp} and /tmp)"
work=$(mktemp -d "$parent/moonform-deb.XXXXXX")
chmod 755 "$work"
installed=0
cleanup() {
  [[ -n ${menu_pid:-} ]] && kill "$menu_pid" 2>/dev/null
  [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null
  if [[ $installed -eq 1 ]]; then
    apt-get purge -y -qq moonform >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cp "$deb" "$work/"
pkg=$work/$(basename "$deb")
chmod 644 "$pkg"

"$(dirname "$0")/lint-deb.sh" "$pkg" "$work" || fail "lintian did not pass the package"

# The package's files, to look for after the removal.
dpkg-deb --fsys-tarfile "$pkg" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$' |
  sort >"$work/contents"

export DEBIAN_FRONTEND=noninteractive
installed=1
(cd "$work" && apt-get install -y -qq --no-install-recommends "$pkg") >"$work/apt.log" 2>&1 ||
  fail "apt-get install failed: $(cat "$work/apt.log")"
[[ $(dpkg-query -W -f='${Version}' moonform) == "$version" ]] || fail "version $version not installed"

# The installed data, as desktops, software centres and man see it.
desktop-file-validate /usr/share/applications/moonform.desktop ||
  fail "desktop-file-validate rejects the menu entry"
grep -qx 'Exec=/usr/games/moonform --window' /usr/share/applications/moonform.desktop ||
  fail "the menu entry doesn't start /usr/games/moonform --window"
mapfile -t metainfo < <(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' "$work/contents")
[[ ${#metainfo[@]} -eq 1 && -f ${metainfo[0]} ]] || fail "not one AppStream file: ${metainfo[*]}"
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli rejects ${metainfo[0]}"
[[ $(LC_ALL=C man -w 6 moonform) == /usr/share/man/man6/moonform.6.gz ]] ||
  fail "man 6 moonform doesn't find the manual page"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l /usr/share/man/man6/moonform.6.gz \
  >"$work/man.txt" 2>"$work/man.err" || fail "man can't render the manual page"
[[ -s "$work/man.err" ]] && fail "man --warnings: $(cat "$work/man.err")"
grep -q "^EXIT STATUS" "$work/man.txt" || fail "the rendered manual page lacks its sections"
echo "installed: the menu entry, the AppStream data and the manual page validate"

# The installed program, from a folder of its own as a user would start it.
[[ $(/usr/games/moonform --version) == "moonform $version" ]] ||
  fail "/usr/games/moonform --version says '$(/usr/games/moonform --version)'"
mkdir "$work/leave" "$work/courier"
printf 'key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n' >"$work/leave.keys"
(cd "$work/leave" && /usr/games/moonform --headless --keys "$work/leave.keys" >/dev/null) ||
  fail "the Leave run exited with $?"
[[ -z $(ls -A "$work/leave") ]] || fail "the Leave run wrote: $(ls -A "$work/leave")"
{
  printf 'key Down\nkey Enter\n'
  for answer in "Night Owl" none "ALPHA, BETA, GAMMA" "two sysops" yes no fun 200; do
    printf 'type %s\nkey Enter\n' "$answer"
  done
} >"$work/courier.keys"
(cd "$work/courier" && /usr/games/moonform --headless --keys "$work/courier.keys" >"$work/courier.out") ||
  fail "the Courier run exited with $?"
[[ $(ls -A "$work/courier") == Night_Ow.APP ]] ||
  fail "the Courier run wrote '$(ls -A "$work/courier")', not Night_Ow.APP alone"
cmp "$work/courier/Night_Ow.APP" "$root_dir/tests/fixtures/appfile/Night_Ow.APP" ||
  fail "the installed program's Night_Ow.APP differs from the golden file"
grep -q "Night_Ow.APP" "$work/courier.out" || fail "the closing messages don't name the file"
echo "installed: /usr/games/moonform plays a Leave run and writes the golden Courier file"

# The menu entry's command, run as a desktop runs it (in the home folder, no
# terminal) on an X server of its own: the window opens, Leave ends the show
# with exit 0 and nothing is written. Keys are typed until the program ends,
# for a closing screen that waits for one.
menu_entry_run() {
  local command display="" home=$work/home i id="" code
  command=$(sed -n 's/^Exec=//p' /usr/share/applications/moonform.desktop)
  mkdir "$home"
  # -noreset: the xdotool searches below must not make it reset (and refuse
  # connections for a moment) before the show connects.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for ((i = 0; i < 100; ++i)); do
    display=$(head -n 1 "$work/display")
    [[ -z $display ]] || break
    sleep 0.1
  done
  [[ -n $display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  # shellcheck disable=SC2086 # the entry's command line, split as a desktop splits it
  (cd "$home" && exec env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
    DISPLAY=":$display" HOME="$home" $command </dev/null >"$work/menu.out" 2>"$work/menu.err") &
  menu_pid=$!
  for ((i = 0; i < 150; ++i)); do
    id=$(DISPLAY=":$display" xdotool search --onlyvisible --name '^moonform( - |$)' 2>/dev/null | head -n 1) || true
    [[ -z $id ]] || break
    kill -0 "$menu_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $id ]] || fail "the menu entry opened no window: $(cat "$work/menu.err")"
  DISPLAY=":$display" xdotool windowfocus --sync "$id" key --delay 60 Down Down Down Down Return
  for ((i = 0; i < 60; ++i)); do
    kill -0 "$menu_pid" 2>/dev/null || break
    sleep 1
    DISPLAY=":$display" xdotool search --onlyvisible --name '^moonform( - |$)' key space 2>/dev/null || true
  done
  code=0
  wait "$menu_pid" || code=$?
  menu_pid=""
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  [[ $code -eq 0 ]] || fail "the menu entry's show ended with $code: $(cat "$work/menu.err")"
  [[ -z $(ls -A "$home") ]] || fail "Leave from the menu entry wrote: $(ls -A "$home")"
  grep -q "I was sick!" "$work/menu.out" || fail "the menu entry's show printed no closing messages"
  echo "installed: the menu entry opens the window and the show runs to its end"
}
xvfb_pid="" menu_pid=""
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  menu_entry_run
else
  echo "Xvfb or xdotool is missing: the menu entry is not started"
fi

# Removed, nothing of it is left: not a file, not a folder of its own, and no
# trace in dpkg's status (it has no configuration files to keep).
apt-get remove -y -qq moonform >"$work/apt.log" 2>&1 || fail "apt-get remove failed: $(cat "$work/apt.log")"
installed=0
left=()
while read -r path; do
  [[ -e $path || -L $path ]] || continue
  # Shared folders (/usr, /usr/share/icons/hicolor/...) stay for other packages.
  if [[ -d $path && ! -L $path ]] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done <"$work/contents"
[[ ${#left[@]} -eq 0 ]] || fail "left after apt-get remove: ${left[*]}"
status=$(dpkg-query -W -f='${db:Status-Abbrev}' moonform 2>/dev/null || true)
[[ -z $status || $status == "un " || $status == "pn " ]] ||
  fail "dpkg still knows moonform after apt-get remove (status '$status')"
echo "removed: no file of the package is left"
echo "ok: the package builds, passes lintian, installs, runs and removes cleanly"
