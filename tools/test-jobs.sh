#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# How many tests run at once, the one count `make test`, `make asan` and
# tools/run-tests.sh use: CTEST_JOBS when it is set, else twice the cores, at
# least 8 and at most 16. Most of the suite's time is tests waiting on a real
# window, a terminal or the show's own clock, so even two cores run 8 at once
# best (8 took 43 s of a two-core run where 4 took 62 s, 12 took 40 s); each
# test waits on state with bounds wide enough for that load.
#
#   ctest --preset asan -j"$(tools/test-jobs.sh)"
if [ -n "${CTEST_JOBS:-}" ]; then
  echo "$CTEST_JOBS"
  exit 0
fi
jobs=$(($(nproc) * 2))
[ "$jobs" -lt 8 ] && jobs=8
[ "$jobs" -gt 16 ] && jobs=16
echo "$jobs"
