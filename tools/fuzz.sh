#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the fuzzers built by the `fuzz` preset for a bounded time and fails on
# any finding (a crash, a broken promise of the show, a leak, a timeout, running
# out of memory).
#
#   tools/fuzz.sh [SECONDS]        the show fuzzer for SECONDS (default 60), the
#                                  key-script, the form-file and the form-show
#                                  fuzzers for a quarter of that each, one
#                                  after the other beside it, then the board's
#                                  application and router fuzzers together for
#                                  the last quarter (each fuzzer is one process
#                                  on one core)
#
# Inputs the fuzzers find worth keeping go to build/fuzz/work/; a finding is
# saved under build/fuzz/findings/ and can be replayed with
#   build/fuzz/fuzz/show_fuzzer build/fuzz/findings/crash-...
# Add an input that found a fault to fuzz/corpus/show/ (or key_script/, form/,
# form_show/, application/, router/), so
# the corpus test keeps replaying it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
keys_seconds=$(( seconds / 4 > 5 ? seconds / 4 : 5 ))
bin=build/fuzz/fuzz
mkdir -p build/fuzz/work/show build/fuzz/work/key_script build/fuzz/work/form \
  build/fuzz/work/form_show build/fuzz/work/application build/fuzz/work/router build/fuzz/findings
# The show fuzzer writes one application file per run into a fresh directory;
# a RAM disk keeps that cheap when there is one.
[[ -d /dev/shm && -w /dev/shm ]] && export TMPDIR=/dev/shm

run() {
  local name=$1 time=$2 max_len=$3
  echo "fuzz: $name for $time s"
  # -timeout: one show takes well under a second; -rss_limit_mb: a run holds a
  # few MiB.
  "$bin/${name}_fuzzer" -max_total_time="$time" -timeout=10 -rss_limit_mb=1024 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix=build/fuzz/findings/ \
    "build/fuzz/work/$name" "fuzz/corpus/$name" 2>"build/fuzz/$name.log" || {
    grep -E "ERROR|fuzzer:|SUMMARY|Test unit written" "build/fuzz/$name.log" | head -20
    echo "fuzz: $name found a fault; its log is build/fuzz/$name.log"
    return 1
  }
  grep -E "^Done|stat::number_of_executed_units" "build/fuzz/$name.log"
}

run show "$seconds" 512 &
show=$!
status=0
run key_script "$keys_seconds" 4096 || status=1
run form "$keys_seconds" 65536 || status=1
run form_show "$keys_seconds" 65536 || status=1
# The board's two share the last quarter, each on a core of its own, so the
# step takes no longer than the show fuzzer.
run router "$keys_seconds" 4096 &
router=$!
run application "$keys_seconds" 65537 || status=1
wait "$router" || status=1
wait "$show" || status=1
exit "$status"
