#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The board's Debian package (tools/make-deb.sh builds it beside the show's):
# lintian finds no error and no warning, apt-get installs it, the installed
# program checks its packaged settings, takes a member from standard input,
# serves the packaged page and its health check on a loopback port until
# SIGTERM ends it with 0, and apt-get purge leaves nothing of it.
#
#   tools/deb-test-board.sh build/moonform-board_<version>_<arch>.deb
#
# Run as root (tools/deb-test-private.sh runs it); exits 77 (skipped) where
# packages can't be installed.
set -euo pipefail

deb=$1
fail() { echo "FAIL (board package): $*" >&2; exit 1; }
skip() { echo "SKIPPED (board package): $*" >&2; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "installing a package needs root"
command -v apt-get >/dev/null || skip "needs apt-get"
command -v curl >/dev/null || fail "curl is missing (tools/ensure-deps.sh test installs it)"
if dpkg-query -W -f='${Status}' moonform-board 2>/dev/null | grep -q "ok installed"; then
  fail "moonform-board is installed already; remove it first (this test installs and removes it)"
fi

work=$(mktemp -d /tmp/moonform-board-deb.XXXXXX)
chmod 755 "$work"
installed=0
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  [[ $installed -eq 1 ]] && apt-get purge -y -qq moonform-board >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
cp "$deb" "$work/"
pkg=$work/$(basename "$deb")
chmod 644 "$pkg"

"$(dirname "$0")/lint-deb.sh" "$pkg" "$work" || fail "lintian did not pass the package"

(cd "$work" && apt-get install -y -qq --no-install-recommends "$pkg") >"$work/apt.log" 2>&1 ||
  fail "apt-get install failed: $(cat "$work/apt.log")"
installed=1
[[ -f /etc/moonform-board/board.toml ]] || fail "no /etc/moonform-board/board.toml"
command -v moonform-board >/dev/null || fail "moonform-board is not on the PATH"

# The packaged settings, with the data in a folder of the test's own and a
# loopback port nobody listens on.
export MOONFORM_BOARD_DATA=$work/data
mkdir -p "$MOONFORM_BOARD_DATA"
port=$(( 20000 + $$ % 20000 ))
while curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/"; do port=$(( port + 1 )); done
export MOONFORM_BOARD_LISTEN=127.0.0.1:$port
moonform-board check-config >"$work/check.log" 2>&1 ||
  fail "check-config refused the packaged settings: $(cat "$work/check.log")"
printf 'a long enough secret\n' | moonform-board member add night-owl >"$work/member.log" 2>&1 ||
  fail "member add failed: $(cat "$work/member.log")"
moonform-board member list | grep -qx "night-owl" ||
  fail "member list lacks night-owl: $(moonform-board member list 2>&1)"

moonform-board serve >"$work/serve.log" 2>&1 &
server=$!
healthy=0
for _ in $(seq 1 100); do
  if [[ $(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$port/healthz") == 200 ]]; then
    healthy=1
    break
  fi
  kill -0 "$server" 2>/dev/null || fail "serve ended: $(cat "$work/serve.log")"
  sleep 0.1
done
[[ $healthy -eq 1 ]] || fail "no healthy answer from the installed board: $(cat "$work/serve.log")"
curl -s --max-time 5 "http://127.0.0.1:$port/" | grep -q "moonform-board" ||
  fail "GET / did not serve the packaged page"
kill -TERM "$server"
code=0
wait "$server" || code=$?
server=
[[ $code -eq 0 ]] || fail "SIGTERM ended the board with $code: $(cat "$work/serve.log")"

apt-get purge -y -qq moonform-board >"$work/purge.log" 2>&1 || fail "purge failed: $(cat "$work/purge.log")"
installed=0
[[ ! -e /etc/moonform-board && ! -e /usr/bin/moonform-board ]] || fail "purge left files behind"
echo "ok (board package)"
