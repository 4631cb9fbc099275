# SPDX-License-Identifier: GPL-2.0-or-later
# What the tests that run the show in a real terminal share: a tmux server on
# a socket of its own in a fresh folder, one detached pane named "show", waits
# on the pane's state, and the clean-up, which kills that server by its pid
# and removes the folder. Sourced (POSIX sh) after the script has set
# `fail_label` if its failures should name a case:
#
#   . "$(dirname "$0")/../support/tmux.sh"
#   tmux_need tmux ffmpeg          # exits 77 (skipped) when one is missing
#   tmux_work moonform-replay      # $work and the clean-up at exit
#   tmux_start 160 50 "sh $work/run.sh"
#   wait_for alternate_on 10 || fail "..."

# Exits 77 (skipped) unless every named tool is on PATH.
tmux_need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || {
      echo "$tool is not installed: skipped"
      exit 77
    }
  done
}

# A fresh folder $work (named after $1) holding the server's socket and the
# program's state, removed with the server when the script exits.
tmux_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  sock=$work/tmux.sock
  tmux_server=
  trap tmux_cleanup EXIT
  # The program's state (its outbox) in the test's folder, never the user's.
  export XDG_STATE_HOME="$work/state"
}

tmux_() { tmux -S "$sock" "$@"; }

tmux_cleanup() {
  if [ -n "$tmux_server" ]; then
    kill -KILL "$tmux_server" 2>/dev/null
  fi
  rm -rf "$work"
}

# Starts the server with one detached pane of $1 x $2 cells running the shell
# command $3, and notes the server's pid for the clean-up.
tmux_start() {
  tmux_ -f /dev/null new-session -d -s show -x "$1" -y "$2" "$3" || return 1
  tmux_server=$(tmux_ display -p '#{pid}')
  [ -n "$tmux_server" ]
}

# The failure, with the top of the pane as it reads now.
fail() {
  echo "FAIL${fail_label:+ ($fail_label)}: $*"
  if [ -n "$tmux_server" ]; then
    echo "--- pane:"
    tmux_ capture-pane -p -t show 2>/dev/null | sed -n '1,12p'
  fi
  exit 1
}

# Waits up to $2 seconds for the shell test $1 to hold.
wait_for() {
  tries=0
  while ! eval "$1"; do
    tries=$((tries + 1))
    [ "$tries" -gt $(($2 * 10)) ] && return 1
    sleep 0.1
  done
  return 0
}

alternate_on() { [ "$(tmux_ display -p -t show '#{alternate_on}')" = 1 ]; }
pane_has() { tmux_ capture-pane -p -t show | grep -qF "$1"; }
