#!/usr/bin/env bash
# Runs one test executable for ctest and passes its output and exit status through.
#
# LeakSanitizer checks for leaks when the process ends: a tracer task stops every thread and scans
# their stacks. Now and then that tracer faults itself ("Tracer caught signal 11") after every test
# has passed, and the run ends with a sanitizer error that says nothing about the tests or about a
# leak. Only such a run is repeated, at most twice. A failed test or a reported leak is never
# repeated.
set -uo pipefail
log=$(mktemp "${TMPDIR:-/tmp}/qor-test-XXXXXX.log")
trap 'rm -f "$log"' EXIT

tracer_faulted() {
  [ "$status" -ne 0 ] &&
    grep -q "^\[  PASSED  \]" "$log" &&
    ! grep -q "^\[  FAILED  \]" "$log" &&
    ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$log" &&
    grep -q "Tracer caught signal" "$log" &&
    grep -q "LeakSanitizer has encountered a fatal error" "$log"
}

"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
for repeat in 1 2; do
  tracer_faulted || break
  echo "run_test.sh: the leak checker's tracer faulted after all tests passed; run $((repeat + 1))" >&2
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
done
exit "$status"
