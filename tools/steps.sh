# SPDX-License-Identifier: GPL-2.0-or-later
# Step times for the long runs (`make test`, CI): sourced by a bash script,
# which then runs each of its steps as
#
#   step "what it is" command [args...]
#
# and gets, when it ends (also on a failure), one line per step with its wall
# seconds and the CPU seconds (user and system) of everything it ran:
#
#   step times (wall s, CPU s):
#      12.3     20.1  ok     build (sanitizers)
#
# Steps of a run started inside another's (CI's `make test`) go into the outer
# run's list, indented under the outer step, and the outer run prints them all
# at its end. MOONFORM_STEP_TIMES names the list's file; the outermost run makes
# it. The figures are the shell's own clock ($EPOCHREALTIME) and the `times`
# of its children, so a step's CPU counts each process it waited for.

#
# The script's own clean-up at its end goes through `at_exit COMMAND` (the EXIT
# trap is the step list's).

if [[ -z "${MOONFORM_STEP_TIMES:-}" ]]; then
  MOONFORM_STEP_TIMES=$(mktemp "${TMPDIR:-/tmp}/moonform-steps.XXXXXX")
  export MOONFORM_STEP_TIMES
  export MOONFORM_STEP_DEPTH=0
  steps_owner=1
  steps_started=$EPOCHREALTIME
else
  steps_owner=0
  export MOONFORM_STEP_DEPTH=$((${MOONFORM_STEP_DEPTH:-0} + 1))
fi
steps_at_exit=()
trap 'steps_exit $?' EXIT

at_exit() {
  steps_at_exit+=("$1")
}

steps_exit() {
  local status=$1 command
  for command in "${steps_at_exit[@]}"; do
    eval "$command" || true
  done
  steps_report "$status"
}

# The CPU seconds (user + system) of the shell's children that have ended, in
# steps_cpu (`times` must run in this shell: a command substitution is a
# subshell with children of its own).
steps_children_cpu() {
  local self children user sys
  times >"$MOONFORM_STEP_TIMES.cpu"
  { read -r self; read -r children; } <"$MOONFORM_STEP_TIMES.cpu"
  # "0m1.250s 0m0.300s"
  read -r user sys <<<"$children"
  steps_cpu=$(awk -v u="$user" -v s="$sys" 'function sec(t, p) {
    split(t, p, "m"); sub("s", "", p[2]); return p[1] * 60 + p[2]
  } BEGIN { printf "%.3f\n", sec(u) + sec(s) }')
}

# A - B, in seconds.
steps_minus() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a - b }'
}

# step NAME COMMAND...: runs COMMAND, records its times under NAME, and
# returns its exit status (a failure stops a `set -e` script as the command
# would).
step() {
  local name=$1 status=0 started cpu_before wall cpu line
  shift
  # The outer step's own line comes first, so an inner run's steps follow it.
  local index
  index=$(wc -l <"$MOONFORM_STEP_TIMES")
  printf '%s\t%s\tpending\t\t\n' "$MOONFORM_STEP_DEPTH" "$name" >>"$MOONFORM_STEP_TIMES"
  started=$EPOCHREALTIME
  steps_children_cpu
  cpu_before=$steps_cpu
  "$@" || status=$?
  wall=$(steps_minus "$EPOCHREALTIME" "$started")
  steps_children_cpu
  cpu=$(steps_minus "$steps_cpu" "$cpu_before")
  line=$(printf '%s\t%s\t%s\t%.1f\t%.1f' "$MOONFORM_STEP_DEPTH" "$name" \
    "$([[ $status -eq 0 ]] && echo ok || echo "exit $status")" "$wall" "$cpu")
  # Line index+1 is this step's: put the figures there.
  awk -v n=$((index + 1)) -v line="$line" 'NR == n { print line; next } { print }' \
    "$MOONFORM_STEP_TIMES" >"$MOONFORM_STEP_TIMES.new" && mv "$MOONFORM_STEP_TIMES.new" "$MOONFORM_STEP_TIMES"
  return "$status"
}

steps_report() {
  local status=$1
  [[ $steps_owner -eq 1 ]] || return 0
  local total
  total=$(steps_minus "$EPOCHREALTIME" "$steps_started")
  {
    echo
    echo "step times (wall s, CPU s) on $(nproc) cores:"
    awk -F'\t' '{
      indent = ""; for (i = 0; i < $1; i++) indent = indent "  ";
      if ($3 == "pending") printf "  %8s %8s  %-7s %s%s\n", "-", "-", "not run", indent, $2;
      else printf "  %8s %8s  %-7s %s%s\n", $4, $5, $3, indent, $2;
    }' "$MOONFORM_STEP_TIMES"
    printf '  %8.1f %8s  %-7s %s\n' "$total" "" "$([[ $status -eq 0 ]] && echo ok || echo "exit $status")" "the whole run"
  } >&2
  rm -f "$MOONFORM_STEP_TIMES" "$MOONFORM_STEP_TIMES.cpu"
}
