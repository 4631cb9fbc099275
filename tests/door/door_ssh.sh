#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The SSH door through a real OpenSSH server: sshd on a loopback port with a
# host key of its own and the configuration docs/door.md gives (its global
# line and its Match block, for a test user, with this build's program and a
# board the test starts), called by `ssh -tt` in tmux panes.
#
#   door_ssh.sh MOONFORM MOONFORM_BOARD DOOR_MD CASE
#
#   courier       one caller plays a whole Courier application: the board has
#                 it (one application, the handle's file, from the door), the
#                 caller's private folder existed while the show ran (mode 700,
#                 the test user's) and is gone after
#   two-callers   two callers at once, both with the same handle: two
#                 applications at the board, each its own, two folders while
#                 they play and none after
#   board-down    one caller plays Courier while the board is down: the
#                 application waits, whole, in the door account's outbox, and
#                 the folder is gone
#   hangup        a caller whose ssh is killed while the closing text is
#                 typed, after the file is saved: the board still gets it,
#                 and the folder is gone
#   session-limit a caller who keeps pressing keys in the menu: the session
#                 limit ends the show as Ctrl-\ does (66), nothing sent
#   no-board      the door started without a board to send to: one line the
#                 caller reads, exit code 69 through ssh, no folder
#   idle          a caller who types nothing: the idle limit ends the show as
#                 Ctrl-\ does (exit code 66 through ssh), nothing sent, the
#                 folder gone
#
# Before any caller, `sshd -T -C` shows the Match block's settings for the
# test user and none of them for another. The test user is made (and
# removed at the end) only when the test runs as root; otherwise, and without
# sshd, ssh or tmux, it exits 77 (skipped).
set -u

moonform=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
board=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
doc=$3
case_name=$4
sshd=/usr/sbin/sshd

fail_label=$case_name
. "$(dirname "$0")/../support/tmux.sh"
tmux_need tmux ssh ssh-keygen curl useradd userdel
[ -x "$sshd" ] || {
  echo "OpenSSH's server is not installed: skipped"
  exit 77
}
[ "$(id -u)" = 0 ] || {
  echo "not root, so no test user can be made: skipped"
  exit 77
}

tmux_work moonform-door
# The test user's home is in here, and the program it runs must be reachable.
chmod 755 "$work"
user=mfdoor$$
sshd_pid=
board_pid=
made_privsep=
door_cleanup() {
  # The callers' ssh first: their sessions end with them, and sshd's
  # processes for them and the doors they started go too.
  if [ -n "$tmux_server" ]; then
    kill -KILL "$tmux_server" 2>/dev/null
    tmux_server=
  fi
  if id "$user" >/dev/null 2>&1; then
    wait_for "! pgrep -u '$user' >/dev/null" 10 || echo "the test user's processes outlived the test"
    userdel "$user" 2>/dev/null
  fi
  [ -n "$sshd_pid" ] && kill -TERM "$sshd_pid" 2>/dev/null
  [ -n "$board_pid" ] && kill -TERM "$board_pid" 2>/dev/null
  find /tmp -maxdepth 1 -name 'moonform-door-*' -uid "$door_uid" -exec rm -rf {} + 2>/dev/null
  [ -n "$made_privsep" ] && rmdir /run/sshd 2>/dev/null
  tmux_cleanup
}
door_uid=-1
trap door_cleanup EXIT

useradd --home-dir "$work/home" --create-home --shell /bin/sh "$user" || fail "useradd failed"
passwd -d "$user" >/dev/null || fail "passwd -d failed"
door_uid=$(id -u "$user")

# The board, on a free loopback port it names in its log.
mkdir "$work/board"
MOONFORM_BOARD_DATA=$work/board MOONFORM_BOARD_LISTEN=127.0.0.1:0 \
  "$board" serve >"$work/board.log" 2>&1 &
board_pid=$!
wait_for "grep -q 'listening on 127.0.0.1:[0-9]*,' '$work/board.log'" 30 ||
  fail "the board did not start: $(cat "$work/board.log")"
board_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/board.log")
submit=http://127.0.0.1:$board_port/api/v1/applications

# The configuration: the server's own lines for a test on loopback, then
# docs/door.md's two blocks, the account, program and board made this test's.
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key" || fail "ssh-keygen failed"
door_blocks() {
  awk '/^```sshd_config$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$doc"
}
[ "$(door_blocks | grep -c '^Match User apply$')" = 1 ] || fail "docs/door.md has no Match User apply block"
extra=
[ "$case_name" = idle ] && extra=" --idle-limit 2s"
[ "$case_name" = session-limit ] && extra=" --session-limit 3s"
no_board=
[ "$case_name" = no-board ] && no_board="s| --submit https://board.example.org/api/v1/applications||"
make_config() {
  cat <<CONF
Port $1
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
UsePAM no
AuthorizedKeysFile none
LogLevel VERBOSE
CONF
  door_blocks | sed -e "s|^Match User apply\$|Match User $user|" -e "${no_board:-s|^\$||}" \
    -e "s|/usr/games/moonform --door|$moonform --door$extra|" \
    -e "s|https://board.example.org/api/v1/applications|$submit|"
}
make_config 22 >"$work/sshd_config"
# sshd's own empty folder for its unprivileged child, which a system whose
# sshd never ran lacks.
if [ ! -d /run/sshd ]; then
  mkdir -m 755 /run/sshd && made_privsep=1
fi
[ "$case_name" = no-board ] || grep -q "ForceCommand $moonform --door.* --submit $submit\$" "$work/sshd_config" ||
  fail "the ForceCommand line was not made the test's: $(grep ForceCommand "$work/sshd_config")"
"$sshd" -t -f "$work/sshd_config" >"$work/sshd-t.log" 2>&1 || fail "sshd -t: $(cat "$work/sshd-t.log")"

# What sshd makes of it for the door's caller, and for anybody else.
"$sshd" -T -f "$work/sshd_config" -C "user=$user,addr=127.0.0.1,host=x" >"$work/effective" ||
  fail "sshd -T failed"
for want in "forcecommand $moonform --door" "passwordauthentication yes" \
  "permitemptypasswords yes" "disableforwarding yes" "permittunnel no" "permituserrc no" \
  "permittty yes" "maxsessions 1" "clientaliveinterval 30" "channeltimeout session:\*=6m" \
  "persourcemaxstartups 3" "pubkeyauthentication no"; do
  grep -q "^$want" "$work/effective" || fail "sshd -T for the door's user lacks '$want'"
done
"$sshd" -T -f "$work/sshd_config" -C "user=root,addr=127.0.0.1,host=x" >"$work/others" ||
  fail "sshd -T failed"
for want in "forcecommand none" "permitemptypasswords no" "maxsessions 10"; do
  grep -q "^$want" "$work/others" || fail "sshd -T for another user lacks '$want'"
done

# sshd on a free port: a port taken already makes it exit, and another is tried.
tries=0
while :; do
  tries=$((tries + 1))
  [ "$tries" -le 20 ] || fail "sshd found no free port"
  ssh_port=$((20000 + ($$ * 7 + tries * 7919) % 40000))
  make_config "$ssh_port" >"$work/sshd_config"
  : >"$work/sshd.log"
  "$sshd" -D -e -f "$work/sshd_config" 2>>"$work/sshd.log" &
  sshd_pid=$!
  wait_for "grep -q 'Server listening' '$work/sshd.log' || ! kill -0 $sshd_pid 2>/dev/null" 20
  grep -q 'Server listening' "$work/sshd.log" && break
  wait "$sshd_pid" 2>/dev/null
  sshd_pid=
done

# A caller: ssh -tt from a tmux window of its own, its exit code in a file.
caller_script() {
  cat <<EOF2
export TERM=tmux-256color COLORTERM=truecolor LANG=C.UTF-8 LC_ALL=C.UTF-8
# ssh's own pid noted, so that a case can end exactly it.
sh -c 'echo \$\$ >"$work/$1.pid"; exec "\$@"' ssh ssh -tt -F /dev/null -p $ssh_port \
  -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
  -o LogLevel=ERROR $user@127.0.0.1 2>"$work/$1.err"
echo \$? >"$work/$1.rc"
exec sleep 600
EOF2
}
caller_script one >"$work/one.sh"
tmux_start 160 50 "sh $work/one.sh" || fail "tmux could not start"
targets=show
if [ "$case_name" = two-callers ]; then
  caller_script two >"$work/two.sh"
  tmux_ new-window -d -t show -n two "sh $work/two.sh" || fail "tmux could not open a second window"
  targets="show:0 show:two"
fi

has() { tmux_ capture-pane -p -t "$1" | grep -qF "$2"; }
folders() { find /tmp -maxdepth 1 -name 'moonform-door-*' -uid "$door_uid" -perm 700 | wc -l; }
callers=$(echo $targets | wc -w)

if [ "$case_name" = no-board ]; then
  # The door refuses in one line, which the caller reads, before any show.
  wait_for "[ -f '$work/one.rc' ]" 20 || fail "the door without a board did not end"
  [ "$(cat "$work/one.rc")" = 69 ] || fail "ssh exited $(cat "$work/one.rc"), expected 69"
  has show "moonform: --door needs a board to send to" || fail "the caller doesn't read why"
  [ "$(tmux_ capture-pane -p -t show | grep -c .)" = 1 ] || fail "more than the one line on the pane"
  [ "$(folders)" = 0 ] || fail "the refused door left a folder"
  echo "ok ($case_name)"
  exit 0
fi
for t in $targets; do
  wait_for "has $t courier" 20 || fail "no menu through ssh in $t: $(cat "$work/"*.err)"
done
[ "$(folders)" = "$callers" ] || fail "$(folders) private folders for $callers callers"

# An answer typed, seen at its prompt, then taken.
answer() {
  shown=$(printf '%s' "$2" | tr '[:lower:]' '[:upper:]')
  tmux_ send-keys -t "$1" -l "$2"
  wait_for "has $1 '$shown'" 10 || fail "the answer '$2' doesn't read in $1"
  tmux_ send-keys -t "$1" Enter
  wait_for "! has $1 '$shown'" 10 || fail "the answer '$2' was not taken in $1"
}

case $case_name in
  courier | two-callers | board-down | hangup)
    if [ "$case_name" = board-down ]; then
      kill -TERM "$board_pid"
      wait "$board_pid" 2>/dev/null
      board_pid=
    fi
    for t in $targets; do
      tmux_ send-keys -t "$t" Down Enter
      wait_for "has $t handle?" 10 || fail "the first question doesn't read in $t"
    done
    for a in "Night Owl" "none" "ALPHA, BETA, GAMMA" "two sysops" "yes" "no" "fun" "200"; do
      for t in $targets; do answer "$t" "$a"; done
    done
    want_rc=0 want_count=$callers want_waiting=0
    [ "$case_name" = board-down ] && want_count=0 want_waiting=1
    if [ "$case_name" = hangup ]; then
      wait_for "has show 'applycation is save'" 20 || fail "the closing text never came"
      kill -KILL "$(cat "$work/one.pid")"
      want_rc=137
    fi
    ;;
  idle)
    want_rc=66 want_count=0 want_waiting=0
    ;;
  session-limit)
    # Keys keep coming (Up and Down in the menu), so only the session's own
    # limit can end it.
    while [ ! -f "$work/one.rc" ] && [ "${keys:=0}" -lt 100 ]; do
      tmux_ send-keys -t show Down
      keys=$((keys + 1))
      wait_for "[ -f '$work/one.rc' ]" 1
    done
    want_rc=66 want_count=0 want_waiting=0
    ;;
esac

wait_for "[ -f '$work/one.rc' ] && { [ $callers = 1 ] || [ -f '$work/two.rc' ]; }" 60 ||
  fail "the callers' sessions did not end"
for c in one two; do
  [ -f "$work/$c.rc" ] || continue
  [ "$(cat "$work/$c.rc")" = "$want_rc" ] ||
    fail "caller $c: ssh exited $(cat "$work/$c.rc"), expected $want_rc: $(cat "$work/$c.err")"
done
# A caller who hung up leaves the door to finish without them.
wait_for "[ -z \"\$(find /tmp -maxdepth 1 -name 'moonform-door-*' -uid $door_uid)\" ]" 30 ||
  fail "a door's folder is left: $(find /tmp -maxdepth 1 -name 'moonform-door-*' -uid "$door_uid")"

# What the board has: every application once, from the door, each its own.
MOONFORM_BOARD_DATA=$work/board "$board" export "$work/export" >/dev/null 2>"$work/export.err" ||
  fail "the board's export failed: $(cat "$work/export.err")"
count=$(($(wc -l <"$work/export/index.csv") - 1))
[ "$count" = "$want_count" ] || fail "the board has $count applications, expected $want_count"
if [ "$want_count" -gt 0 ]; then
  # The board's list, as a member reads it, names where each came from.
  printf 'door-test-password-7\n' | MOONFORM_BOARD_DATA=$work/board "$board" member add tester \
    >/dev/null 2>&1 || fail "the board took no member"
  url=http://127.0.0.1:$board_port
  curl -s -c "$work/jar" -b "$work/jar" -o "$work/login.html" "$url/board/login"
  token=$(sed -n 's/.*name="login_token" value="\([^"]*\)".*/\1/p' "$work/login.html")
  status=$(curl -s -c "$work/jar" -b "$work/jar" -H "Origin: $url" -o /dev/null -w '%{http_code}' \
    --data-urlencode "login_token=$token" --data-urlencode name=tester \
    --data-urlencode password=door-test-password-7 "$url/board/login")
  [ "$status" = 303 ] || fail "the member's login was answered $status"
  curl -s -b "$work/jar" -o "$work/list.html" "$url/board"
  [ "$(grep -o '<td>door</td>' "$work/list.html" | wc -l)" = "$want_count" ] ||
    fail "not every application came from the door: $(grep -o '<td>[a-z]*</td>' "$work/list.html" | sort | uniq -c)"
  files=$(find "$work/export" -type f ! -name index.csv | wc -l)
  [ "$files" = "$want_count" ] || fail "$files files exported for $want_count applications"
  for f in $(find "$work/export" -type f ! -name index.csv); do
    grep -q "Night Owl" "$f" || fail "$(basename "$f") is not Night Owl's application"
    [ "$(wc -c <"$f")" = 1246 ] || fail "$(basename "$f") has $(wc -c <"$f") bytes, not the show's 1246"
  done
fi
# Nothing of the callers' is left in the door account's home either.
left=$(find "$work/home" -iname '*.app' | head -3)
[ -z "$left" ] || fail "application files are left on the host: $left"
# What waits in the door account's outbox: nothing when the board took it
# all, else the application whole, its file's bytes in it.
waiting=$(find "$work/home/.local/state/moonform/outbox" -maxdepth 1 -type f 2>/dev/null | wc -l)
[ "$waiting" = "$want_waiting" ] || fail "$waiting applications wait in the door's outbox, not $want_waiting"
if [ "$want_waiting" -gt 0 ]; then
  entry=$(find "$work/home/.local/state/moonform/outbox" -maxdepth 1 -type f)
  grep -q "Night Owl" "$entry" || fail "the waiting entry doesn't hold Night Owl's application"
  grep -q "^source door$" "$entry" || fail "the waiting entry is not the door's"
  grep -q "^bytes 1246$" "$entry" || fail "the waiting entry doesn't hold the whole 1246-byte file"
fi
echo "ok ($case_name)"
