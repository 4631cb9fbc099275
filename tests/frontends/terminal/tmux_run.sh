#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs `moonform --terminal` in a real terminal: a detached tmux pane of
# 160 x 50 cells (TERM=tmux-256color, COLORTERM=truecolor, LANG=C.UTF-8
# unless a case says otherwise). Usage: tmux_run.sh MOONFORM CASE [FORM]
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
#                      Night_Ow.APP (1246 bytes), the closing text, exit code 0;
#                      keys typed during the closing text are neither echoed nor
#                      left for the shell, and the cursor's shape (ESC [3 q for
#                      the closing text) is back to the default (ESC [0 q);
#                      standard error, the pane here, names the file's full
#                      path after the closing text
#   small              a 70 x 20 pane: one line on standard error, exit code 69
#   read80x24,         the first question and a typed answer read as text in
#   read160x50         the pane at that size, and the row below the picture
#                      says what to press at the menu and at the answer, and
#                      how to get out
#   title56x21         a pane of the least size has no row to spare: the
#                      pane's title says what to press
#   shrink             the pane shrunk below the least size mid-show shows a
#                      note saying so, grown back the menu again; Leave ends
#                      the show with exit code 0
#   quit               Ctrl-\ during a question: exit code 66, no file
#   quit-saved         Ctrl-\ once the file is saved (during the fade): exit
#                      code 66, the file stays
#   colours256         TERM=tmux-256color without COLORTERM: 256-colour SGRs only
#   colours16          TERM=screen (8 colours in terminfo): the sixteen only
#   ascii              LANG=C: no character outside ASCII on the pane
#   dumb, noterm       TERM=dumb (--terminal), TERM unset (no front-end asked
#                      for): one line naming TERM, exit code 69
#   stopped            the tmux server stopped (the terminal reads nothing):
#                      SIGTERM still ends the show at once (143), and the
#                      terminal is restored once it reads again
#   vanished           the tmux server killed outright: the show ends by itself
#   form-example,      the show of the form file FORM (the example form; a
#   form-bright-logo   form whose logo is drawn in the grays the show's texts
#                      use): the pane holds no word but the menu's and the
#                      hint's (nothing read out of the logo), and the first
#                      question reads whole, its punctuation too
#
# Every case checks that the terminal is left as it was found: `stty -a` in the
# pane reads the same before and after, and the pane is back on its main
# screen. Exits 77 (skipped) when tmux is missing.
set -u

moonform=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_name=$2
form=${3:+$(cd "$(dirname "$3")" && pwd)/$(basename "$3")}

fail_label=$case_name
. "$(dirname "$0")/../../support/tmux.sh"
tmux_need tmux
tmux_work moonform-terminal

# The pane runs this: the terminal's modes before, the show (its pid noted so
# the test can signal exactly it), the exit status, the modes after.
mkdir "$work/cwd"
term=tmux-256color colorterm=truecolor lang=C.UTF-8 mode=--terminal
case $case_name in
  colours256) colorterm= ;;
  colours16) term=screen colorterm= ;;
  ascii) lang=C ;;
  dumb) term=dumb ;;
  # Without --terminal and without a display: the program picks the terminal
  # by itself, and still names what is wrong with it.
  noterm) term= mode= ;;
  # A board to send to that isn't there (nothing listens on port 1): the
  # application waits in the outbox, and standard error says where.
  courier-kept) mode="--terminal --submit http://127.0.0.1:1/api/v1/applications" ;;
esac
if [ -n "$term" ]; then set_term="export TERM=$term"; else set_term="unset TERM"; fi
# Standard error goes to a file, or in the courier case stays on the pane.
form_option=${form:+--form \"$form\"}
run_show="sh -c 'echo \$\$ >\"$work/pid\"; exec \"\$0\" $mode --seed 7 $form_option' \"$moonform\""
if [ "$case_name" = courier ]; then : >"$work/stderr"; else run_show="$run_show 2>\"$work/stderr\""; fi
if [ -n "$colorterm" ]; then set_ct="export COLORTERM=$colorterm"; else set_ct="unset COLORTERM"; fi
cat >"$work/run.sh" <<EOF
ulimit -c 0
unset DISPLAY WAYLAND_DISPLAY
$set_term
$set_ct
export LANG=$lang LC_ALL=$lang
export XDG_STATE_HOME="$work/state"
cd "$work/cwd"
stty -a >"$work/stty.before"
$run_show
echo \$? >"$work/rc.tmp"
stty -a >"$work/stty.after"
# Whatever was typed and not discarded would reach the shell now.
timeout 1 cat >"$work/typed.after"
mv "$work/rc.tmp" "$work/rc"
exec sleep 600
EOF

width=160 height=50
[ "$case_name" = small ] && width=70 height=20
[ "$case_name" = read80x24 ] && width=80 height=24
[ "$case_name" = title56x21 ] && width=56 height=21
[ "$case_name" = shrink ] && width=80 height=24
tmux_start $width $height "sh $work/run.sh" ||
  fail "tmux could not start"
# Every byte the show writes to the pane, for the checks of what it sent.
tmux_ pipe-pane -o -t show "cat >>'$work/stream'"

case $case_name in
  small | dumb | noterm)
    case $case_name in
      small) want="56 x 21" ;;
      dumb) want="TERM=dumb" ;;
      noterm) want="TERM is not set" ;;
    esac
    wait_for "[ -f '$work/rc' ]" 10 || fail "the show did not stop"
    [ "$(cat "$work/rc")" = 69 ] || fail "exit status $(cat "$work/rc"), expected 69"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "expected one line, got: $(cat "$work/stderr")"
    grep -qF "$want" "$work/stderr" || fail "the line doesn't say '$want': $(cat "$work/stderr")"
    cmp -s "$work/stty.before" "$work/stty.after" || fail "the terminal's modes changed"
    echo "ok ($case_name)"
    exit 0
    ;;
esac

wait_for alternate_on 10 || fail "the show never entered the alternate screen: $(cat "$work/stderr")"
case $case_name in
  colours256)
    wait_for "tmux_ capture-pane -e -p -t show | grep -Eq '[34]8;5;[0-9]+m'" 10 ||
      fail "no 256-colour picture on the pane"
    tmux_ capture-pane -e -p -t show | grep -Eq '[34]8;2;' && fail "truecolour on a 256-colour terminal"
    ;;
  colours16)
    wait_for "tmux_ capture-pane -e -p -t show | grep -Eq '\[(9[0-7]|3[0-7]|4[0-7]|10[0-7])(;|m)'" 10 ||
      fail "no 16-colour picture on the pane"
    tmux_ capture-pane -e -p -t show | grep -Eq '[34]8;[25];' && fail "more than 16 colours on the pane"
    ;;
  ascii)
    wait_for "tmux_ capture-pane -e -p -t show | grep -Eq '48;2;[1-9]'" 10 || fail "no picture on the pane"
    tmux_ capture-pane -p -t show | LC_ALL=C grep -q '[^ -~]' && fail "non-ASCII characters under LANG=C"
    ;;
  *)
    # A picture in 24-bit colour, with something brighter than black in it.
    wait_for "tmux_ capture-pane -e -p -t show | grep -Eq '(38|48);2;[1-9][0-9]*;[0-9]+;[0-9]+m'" 10 ||
      fail "no truecolour picture on the pane"
    colours=$(tmux_ capture-pane -e -p -t show | grep -Eo '[34]8;2;[0-9]+;[0-9]+;[0-9]+' | sort -u | wc -l)
    [ "$colours" -ge 4 ] || fail "only $colours different truecolour colours on the pane"
    ;;
esac
# Down four times from coder to Leave, then Enter: the show ends without a file.
# Keys typed ahead wait in the show's queue in order, so they go together.
choose_leave() {
  tmux_ send-keys -t show Down Down Down Down Enter
}

# Types an answer, waits until the pane shows it (in the capitals the answer
# line draws), and ends it: the next question clears the answer line.
answer() {
  shown=$(printf '%s' "$1" | tr '[:lower:]' '[:upper:]')
  tmux_ send-keys -t show -l "$1"
  wait_for "pane_has '$shown'" 10 || fail "the typed answer '$shown' doesn't read"
  tmux_ send-keys -t show Enter
  wait_for "! pane_has '$shown'" 10 || fail "the answer '$shown' stayed after Enter"
}

case $case_name in
  menu | colours256 | colours16 | ascii)
    wait_for "pane_has courier && pane_has leave" 10 || fail "the menu words don't read"
    choose_leave
    expect_rc=0
    ;;
  sigterm | sighup | sigquit | sigint | sigusr1 | sigalrm | sigpipe | sigxcpu)
    wait_for "pane_has courier" 10 || fail "the menu words don't read"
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
    tmux_ send-keys -t show Down Enter
    wait_for "pane_has handle?" 10 || fail "the first question doesn't read"
    tmux_ send-keys -t show -l "Night"
    wait_for "pane_has NIGHT" 10 || fail "the typed answer doesn't read"
    kill -TERM "$(cat "$work/pid")"
    expect_rc=143
    ;;
  courier | courier-kept)
    tmux_ send-keys -t show Down Enter
    wait_for "pane_has handle?" 10 || fail "the first question doesn't read"
    for a in "Night Owl" "none" "ALPHA, BETA, GAMMA" "two sysops" "yes" "no" "fun" "200"; do
      answer "$a"
    done
    # Keys typed while the closing text is typed: never shown, never run.
    wait_for "! alternate_on" 20 || fail "the show never left the alternate screen"
    tmux_ send-keys -t show -l "xyz"
    tmux_ send-keys -t show Enter
    expect_rc=0
    ;;
  read80x24 | read160x50)
    wait_for "pane_has 'Up/Down to choose, Enter to select - Ctrl-\\ to quit'" 10 ||
      fail "no hint at the menu"
    tmux_ send-keys -t show Down
    tmux_ send-keys -t show Enter
    wait_for "pane_has handle?" 10 || fail "the first question doesn't read"
    wait_for "pane_has 'type your answer, Backspace to correct, Enter when done - Ctrl-\\ to quit'" 10 ||
      fail "no hint at the answer"
    tmux_ send-keys -t show -l "Night Owl 7"
    wait_for "pane_has 'NIGHT OWL 7'" 10 || fail "the typed answer doesn't read"
    kill -TERM "$(cat "$work/pid")"
    expect_rc=143
    ;;
  shrink)
    wait_for "pane_has courier" 10 || fail "the menu words don't read"
    tmux_ resize-window -t show -x 44 -y 16
    wait_for "pane_has 'needs at least 56 x 21'" 10 || fail "no note in a pane too small"
    pane_has courier && fail "menu words in a pane too small"
    tmux_ resize-window -t show -x 80 -y 24
    wait_for "pane_has courier && pane_has leave" 10 || fail "the menu did not come back"
    pane_has 'needs at least' && fail "the note stayed"
    choose_leave
    expect_rc=0
    ;;
  form-example | form-bright-logo)
    case $case_name in
      form-example) menu="fixer coder keeper leave" first="your handle?" ;;
      form-bright-logo) menu="member leave" first="First computer, e.g. C64 or CPC?" ;;
    esac
    wait_for "pane_has leave && pane_has 'Ctrl-\\'" 10 || fail "the menu words don't read"
    allowed=" $menu Up Down to choose Enter select Ctrl quit "
    for word in $(tmux_ capture-pane -p -t show | grep -o '[A-Za-z0-9]*' | sort -u); do
      case $allowed in
        *" $word "*) ;;
        *) fail "the pane reads '$word', which is none of the show's words" ;;
      esac
    done
    tmux_ send-keys -t show Enter
    wait_for "pane_has '$first'" 10 || fail "the first question doesn't read as '$first'"
    kill -TERM "$(cat "$work/pid")"
    expect_rc=143
    ;;
  title56x21)
    pane_title() { tmux_ display -p -t show '#{pane_title}'; }
    wait_for "[ \"\$(pane_title)\" = 'moonform - Up/Down to choose, Enter to select - Ctrl-\\ to quit' ]" 10 ||
      fail "the title says '$(pane_title)'"
    pane_has 'Ctrl-\' && fail "a hint row on a pane without a row to spare"
    tmux_ send-keys -t show Enter
    wait_for "[ \"\$(pane_title)\" = 'moonform - type your answer, Backspace to correct, Enter when done - Ctrl-\\ to quit' ]" 10 ||
      fail "the title says '$(pane_title)' at the answer"
    kill -TERM "$(cat "$work/pid")"
    expect_rc=143
    ;;
  stopped)
    wait_for "pane_has courier" 10 || fail "the menu words don't read"
    server=$tmux_server
    kill -STOP "$server"
    kill -TERM "$(cat "$work/pid")"
    wait_for "[ -f '$work/rc' ]" 10 || { kill -CONT "$server"; fail "SIGTERM hung on a stopped terminal"; }
    kill -CONT "$server"
    expect_rc=143
    ;;
  vanished)
    wait_for "pane_has courier" 10 || fail "the menu words don't read"
    show_pid=$(cat "$work/pid")
    kill -KILL "$tmux_server"
    tmux_server=
    wait_for "! kill -0 $show_pid 2>/dev/null" 10 || fail "the show kept running without its terminal"
    echo "ok ($case_name)"
    exit 0
    ;;
  quit)
    tmux_ send-keys -t show Enter
    wait_for "pane_has handle?" 10 || fail "the first question doesn't read"
    tmux_ send-keys -t show -l "Night"
    tmux_ send-keys -t show 'C-\'
    expect_rc=66
    ;;
  quit-saved)
    tmux_ send-keys -t show Down
    tmux_ send-keys -t show Enter
    wait_for "pane_has handle?" 10 || fail "the first question doesn't read"
    for a in "Night Owl" "none" "ALPHA, BETA, GAMMA" "two sysops" "yes" "no" "fun" "200"; do
      answer "$a"
    done
    wait_for "[ -f '$work/cwd/Night_Ow.APP' ]" 20 || fail "the file was not saved"
    alternate_on || fail "the show left graphics before the way-out key could be tried"
    tmux_ send-keys -t show 'C-\'
    expect_rc=66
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
# tmux reads the pane at its own pace: give it a moment to take the last bytes.
# (Even a terminal that wasn't reading gets them: the pictures it hadn't read
# are discarded to make room.)
wait_for "! alternate_on" 5 || fail "the pane is still on the alternate screen"
[ -s "$work/typed.after" ] && fail "typed keys reached the shell: $(cat "$work/typed.after")"
# The stream ends with the terminal's own cursor shape and colours (tmux
# copies it to the file as it comes).
# After a saved application, with standard error on the pane, the line that
# names the file's path follows.
ends_clean() {
  tail_bytes=$(tail -c 200 "$work/stream" | od -An -c | tr -d ' \n')
  case $case_name:$tail_bytes in
    courier:*'033[0m033[0q033[?25hmoonform:saved'*'/Night_Ow.APP\r\n') return 0 ;;
    courier:*) return 1 ;;
    *'033[0m033[0q033[?25h') return 0 ;;
    *) return 1 ;;
  esac
}
wait_for ends_clean 5 || fail "the run did not end with the default cursor shape and colours: $tail_bytes"
if [ "$case_name" = courier-kept ]; then
  grep -qF "moonform: kept to send later: $work/state/moonform/outbox/" "$work/stderr" ||
    fail "standard error doesn't say where the application waits: $(cat "$work/stderr")"
  set -- "$work/state/moonform/outbox/"*.entry
  [ $# -eq 1 ] && [ -f "$1" ] || fail "the outbox holds $# entries"
  grep -qx "source terminal" "$1" || fail "the entry doesn't come from the terminal"
  tail -c "$(wc -c <"$work/cwd/Night_Ow.APP")" "$1" | cmp -s - "$work/cwd/Night_Ow.APP" ||
    fail "the entry doesn't hold the application file's bytes"
fi

if [ "$case_name" = courier ] || [ "$case_name" = courier-kept ] || [ "$case_name" = quit-saved ]; then
  app=$work/cwd/Night_Ow.APP
  [ -f "$app" ] || fail "no Night_Ow.APP; files: $(ls -a "$work/cwd")"
  size=$(wc -c <"$app")
  [ "$size" -eq 1246 ] || fail "Night_Ow.APP has $size bytes, not 1246"
  grep -q "He want play courier for us!!!" "$app" || fail "the Courier header is missing"
  grep -q "Night Owl" "$app" || fail "the handle is missing"
fi
if [ "$case_name" = courier ]; then
  screen=$(tmux_ capture-pane -p -t show)
  printf '%s\n' "$screen" | grep -q xyz && fail "typed keys were echoed into the closing text"
  for line in "So...your applycation is save as Night_Ow.APP ! Upload it in our" \
    "WHQ and call back in ca. 48 houerz!" "I was sick!" "moonform: saved $work/cwd/Night_Ow.APP"; do
    printf '%s\n' "$screen" | grep -qF "$line" || fail "the closing screen lacks: $line"
  done
elif [ "$case_name" != quit-saved ] && [ "$case_name" != courier-kept ]; then
  left=$(ls -A "$work/cwd")
  [ -z "$left" ] || fail "files were written: $left"
fi

echo "ok ($case_name)"
exit 0
