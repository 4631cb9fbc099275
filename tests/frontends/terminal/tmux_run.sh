#!/bin/sh
# Runs `moonform --terminal` in a real terminal: a detached tmux pane of
# 160 x 50 cells. Usage: tmux_run.sh MOONFORM CASE
#
#   menu               a coloured picture appears; Down four times and Enter
#                      (Leave) end the show with exit code 0, no file written
#   sigterm            SIGTERM in the menu: exit status 143, nothing written
#   sighup, sigquit,   the same for SIGHUP (129), SIGQUIT (131) and SIGINT sent
#   sigint             from outside (130)
#   sigusr1, sigalrm,  the same for other signals that end a process: SIGUSR1
#   sigpipe, sigxcpu   (138), SIGALRM (142), SIGPIPE (141), SIGXCPU (152)
#   sigterm-question   SIGTERM while the Courier questionnaire waits for an
#                      answer: exit status 143, nothing written
#   courier            a whole Courier application typed key by key: the file
#                      Night_Ow.APP (1246 bytes), the closing text, exit code 0
#   small              a 70 x 20 pane: one line on standard error, exit code 69
#
# Every case checks that the terminal is left as it was found: `stty -a` in the
# pane reads the same before and after, and the pane is back on its main
# screen. Exits 77 (skipped) when tmux is missing.
set -u

moonform=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_name=$2

command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/moonform-terminal.XXXXXX")
sock=$work/tmux.sock
tmux_() { tmux -S "$sock" "$@"; }
cleanup() {
  tmux_ kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*"
  echo "--- pane:"
  tmux_ capture-pane -p -t show 2>/dev/null | sed -n '1,12p'
  exit 1
}

# Waits up to $2 seconds for the shell test $1 to hold.
wait_for() {
  i=0
  while ! eval "$1"; do
    i=$((i + 1))
    [ "$i" -gt $(($2 * 10)) ] && return 1
    sleep 0.1
  done
  return 0
}

# The pane runs this: the terminal's modes before, the show (its pid noted so
# the test can signal exactly it), the exit status, the modes after.
mkdir "$work/cwd"
cat >"$work/run.sh" <<EOF
ulimit -c 0
cd "$work/cwd"
stty -a >"$work/stty.before"
sh -c 'echo \$\$ >"$work/pid"; exec "\$0" --terminal --seed 7' "$moonform" 2>"$work/stderr"
echo \$? >"$work/rc.tmp"
stty -a >"$work/stty.after"
mv "$work/rc.tmp" "$work/rc"
exec sleep 600
EOF

width=160 height=50
[ "$case_name" = small ] && width=70 height=20
tmux_ -f /dev/null new-session -d -s show -x $width -y $height "sh $work/run.sh" ||
  fail "tmux could not start"

alternate_on() { [ "$(tmux_ display -p -t show '#{alternate_on}')" = 1 ]; }

if [ "$case_name" = small ]; then
  wait_for "[ -f '$work/rc' ]" 10 || fail "the show did not stop"
  [ "$(cat "$work/rc")" = 69 ] || fail "exit status $(cat "$work/rc"), expected 69"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "expected one line, got: $(cat "$work/stderr")"
  grep -q "80 x 25" "$work/stderr" || fail "the line doesn't say what is needed: $(cat "$work/stderr")"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "the terminal's modes changed"
  echo "ok (small)"
  exit 0
fi

# A picture in 24-bit colour, with something brighter than black in it.
wait_for alternate_on 10 || fail "the show never entered the alternate screen: $(cat "$work/stderr")"
wait_for "tmux_ capture-pane -e -p -t show | grep -Eq '(38|48);2;[1-9][0-9]*;[0-9]+;[0-9]+m'" 10 ||
  fail "no truecolour picture on the pane"
colours=$(tmux_ capture-pane -e -p -t show | grep -Eo '[34]8;2;[0-9]+;[0-9]+;[0-9]+' | sort -u | wc -l)
[ "$colours" -ge 4 ] || fail "only $colours different truecolour colours on the pane"

answer() {
  tmux_ send-keys -t show -l "$1"
  tmux_ send-keys -t show Enter
  sleep 0.3
}

case $case_name in
  menu)
    for k in Down Down Down Down; do
      tmux_ send-keys -t show "$k"
      sleep 0.1
    done
    tmux_ send-keys -t show Enter
    expect_rc=0
    ;;
  sigterm | sighup | sigquit | sigint | sigusr1 | sigalrm | sigpipe | sigxcpu)
    sleep 0.5
    case $case_name in
      sigterm) sig=TERM expect_rc=143 ;;
      sighup) sig=HUP expect_rc=129 ;;
      sigquit) sig=QUIT expect_rc=131 ;;
      sigint) sig=INT expect_rc=130 ;;
      sigusr1) sig=USR1 expect_rc=138 ;;
      sigalrm) sig=ALRM expect_rc=142 ;;
      sigpipe) sig=PIPE expect_rc=141 ;;
      sigxcpu) sig=XCPU expect_rc=152 ;;
    esac
    kill -s "$sig" "$(cat "$work/pid")"
    ;;
  sigterm-question)
    tmux_ send-keys -t show Down
    sleep 0.1
    tmux_ send-keys -t show Enter
    sleep 1
    tmux_ send-keys -t show -l "Night"
    sleep 0.5
    kill -TERM "$(cat "$work/pid")"
    expect_rc=143
    ;;
  courier)
    tmux_ send-keys -t show Down
    sleep 0.1
    tmux_ send-keys -t show Enter
    sleep 1
    for a in "Night Owl" "none" "ALPHA, BETA, GAMMA" "two sysops" "yes" "no" "fun" "200"; do
      answer "$a"
    done
    expect_rc=0
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

wait_for "[ -f '$work/rc' ]" 60 || fail "the show did not end"
rc=$(cat "$work/rc")
[ "$rc" = "$expect_rc" ] || fail "exit status $rc, expected $expect_rc; stderr: $(cat "$work/stderr")"
cmp -s "$work/stty.before" "$work/stty.after" ||
  fail "the terminal's modes changed: $(diff "$work/stty.before" "$work/stty.after")"
alternate_on && fail "the pane is still on the alternate screen"

if [ "$case_name" = courier ]; then
  app=$work/cwd/Night_Ow.APP
  [ -f "$app" ] || fail "no Night_Ow.APP; files: $(ls -a "$work/cwd")"
  size=$(wc -c <"$app")
  [ "$size" -eq 1246 ] || fail "Night_Ow.APP has $size bytes, not 1246"
  grep -q "He want play courier for us!!!" "$app" || fail "the Courier header is missing"
  grep -q "Night Owl" "$app" || fail "the handle is missing"
  screen=$(tmux_ capture-pane -p -t show)
  for line in "So...your applycation is save as Night_Ow.APP ! Upload it in our" \
    "WHQ and call back in ca. 48 houerz!" "I was sick!"; do
    printf '%s\n' "$screen" | grep -qF "$line" || fail "the closing screen lacks: $line"
  done
else
  left=$(ls -A "$work/cwd")
  [ -z "$left" ] || fail "files were written: $left"
fi

echo "ok ($case_name)"
exit 0
