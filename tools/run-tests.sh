#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every test, as `make test` runs them: the native suite (engine, front-ends,
# a real window under Xvfb, a real terminal under tmux, the install rules)
# built with AddressSanitizer and UndefinedBehaviorSanitizer, then the web
# page in three browsers, then the Debian package; each step's wall and CPU
# seconds at the end (tools/steps.sh).
#
#   tools/run-tests.sh
#
# The native suite runs once, under the sanitizers: every test of it runs
# there (the memory-limit test sets its bound through the sanitizers' own
# allocator), so a plain build's run would add only its build and its time.
# The `debug` preset is the quick build for working on the code.
#
# CTEST_JOBS is how many tests run at once (else tools/test-jobs.sh's count);
# WERROR=ON turns compiler warnings into errors. A web or package test that
# can't run here (no browser can be installed, not root) skips with its one
# line; where CI is set (CI runs every test) a skip fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/steps.sh

jobs=$(tools/test-jobs.sh)
werror=${WERROR:-OFF}

# COMMAND..., whose exit code 77 means "skipped": fine on a user's machine,
# a failure in CI.
skippable() {
  local status=0
  "$@" || status=$?
  if [[ $status -eq 77 ]]; then
    if [[ -n "${CI:-}" ]]; then
      echo "FAIL: $1 skipped, and CI runs every test" >&2
      return 1
    fi
    return 0
  fi
  return "$status"
}

step "install the test packages" tools/ensure-deps.sh test
step "configure (sanitizers)" cmake --preset asan -DMOONFORM_WERROR="$werror" >/dev/null
step "build (sanitizers)" cmake --build --preset asan
step "native suite (sanitizers)" ctest --preset asan -j"$jobs"
step "web test" skippable tools/web-test.sh
step "package test" skippable tools/deb-test-private.sh
