#!/usr/bin/env bash
# Checks the test run's own counting (tools/suite_runs.sh, with the runner tests/run-test and the
# suites as tests/discover_suites.cmake registers them) on suites made to misbehave on their first
# run only (tests/testrun/fake_suites.cpp), so that their retry passes: a crash, a kill, a hang, a
# sanitizer report and a bad end after the results must each fail the run and be named with their
# cause and log; a test that fails an assertion once and then passes is allowed and named; one that
# fails every run fails the run; a runner killed by CTest's own time-out is named too.
# CTest runs it as the suite testrun:TestRun (tests/CMakeLists.txt), through the same runner, so it is
# counted with the other tests: with GTEST_OUTPUT set, it writes its one test's result there as
# GoogleTest would.
#   bash tests/testrun/suite_runs_test.sh <the fake_suites program>
set -uo pipefail
results=${GTEST_OUTPUT:-}
results=${results#xml:}
[ "$results" = "${GTEST_OUTPUT:-}" ] && results=""
unset GTEST_OUTPUT
program=$(realpath "$1")
cd "$(dirname "$0")/../.."
[ -x "$program" ] || { echo "suite_runs_test: $program is not built"; exit 1; }
work=$(mktemp -d /tmp/brimlock-suite-runs.XXXXXX)
trap 'rm -rf "$work"' EXIT
problems=0

# stage <name> <runner's time-out> <CTest's margin above it> <suites regex>: a CTest folder of the
# fake suites and one counted run of it; its closing lines and exit status go to <name>.out.
stage() {
  local name=$1 limit=$2 margin=$3 regex=$4 dir=$work/$1
  mkdir -p "$dir/state"
  cmake -DTEST_EXECUTABLE="$program" -DPREFIX=fake -DRUNNER="$PWD/tests/run-test" -DLABEL=core \
    -DOUTPUT="$dir/suites.cmake" -P tests/discover_suites.cmake || return
  echo "include([==[$dir/suites.cmake]==])" >"$dir/CTestTestfile.cmake"
  (
    export FAKE_SUITES_STATE=$dir/state
    jobs=4 logs=$dir/logs ctest_timeout_margin=$margin
    mkdir -p "$logs"
    source tools/suite_runs.sh
    run_tests "$name" "$dir" "" "$limit" -R "$regex" >/dev/null
    print_summary
    echo "status $failed"
  ) >"$work/$name.out" 2>&1
}

# expect <stage> <extended regex>: a closing line of the stage matches it.
expect() {
  if ! grep -qE -- "$2" "$work/$1.out"; then
    echo "suite_runs_test: $1: no line matches: $2"
    problems=$((problems + 1))
  fi
}

# reject <stage> <extended regex>: no closing line of the stage matches it.
reject() {
  if grep -qE -- "$2" "$work/$1.out"; then
    echo "suite_runs_test: $1: a line matches: $2"
    problems=$((problems + 1))
  fi
}

# The named log of a broken run holds what the run printed.
log_holds() {
  local log
  log=$(sed -nE "s/.*$2, run 1 of 2: .*; log (.*)$/\1/p" "$work/$1.out")
  if [ -z "$log" ] || ! grep -q -- "$3" "$log"; then
    echo "suite_runs_test: $1: the log named for $2 (${log:-none}) does not hold: $3"
    problems=$((problems + 1))
  fi
}

stage misbehaving 3 60 '^fake:'
stage allowed 3 60 '^fake:(Passes|FailsOnce)$'
stage backstop 4 -2 '^fake:HangsOnce$'

# Eight suites of one test each: seven passed in some run (one of them only on the retry), one failed
# both times; five runs broke, and each retry that passed hides none of them.
expect misbehaving '^summary: misbehaving 7 passed 1 failed 5 broken \(FAILED\)$'
expect misbehaving '^failed: FailsAlways\.AnAssertionOnEveryRun$'
expect misbehaving '^passed only when run again: FailsOnce\.AnAssertionOnTheFirstRun$'
# (Built with AddressSanitizer, the program reports its SEGV itself.)
expect misbehaving '^  misbehaving fake:CrashesOnce, run 1 of 2: (signal 11 \(SEGV\)|sanitizer report \(AddressSanitizer: SEGV\)); log /.*/fake:CrashesOnce\.1\.log$'
expect misbehaving '^  misbehaving fake:KilledOnce, run 1 of 2: signal 9 \(KILL\); log '
expect misbehaving '^  misbehaving fake:HangsOnce, run 1 of 2: timed out after 3 s; log '
expect misbehaving '^  misbehaving fake:ReportsOnce, run 1 of 2: sanitizer report \(AddressSanitizer: heap-use-after-free\); log '
expect misbehaving "^  misbehaving fake:EndsBadlyOnce, run 1 of 2: exit status 3: gui_test_main: the toolkit's shutdown did not end within 30 s; log "
expect misbehaving '^total: 7 passed, 1 failed, 5 broken runs$'
expect misbehaving '^status 1$'
reject misbehaving 'fake:(Passes|FailsOnce|FailsAlways), run'
log_holds misbehaving fake:ReportsOnce 'ERROR: AddressSanitizer: heap-use-after-free'
log_holds misbehaving fake:CrashesOnce '\[ RUN      \] CrashesOnce.OnTheFirstRun'

# A test that fails an assertion and passes on its retry is named, and the run passes.
expect allowed '^summary: allowed 2 passed 0 failed$'
expect allowed '^passed only when run again: FailsOnce\.AnAssertionOnTheFirstRun$'
expect allowed '^status 0$'
reject allowed '^(failed|broken)'

# CTest's own time-out, below the runner's here, kills the runner: the run has no ending, and is named.
expect backstop "^  backstop fake:HangsOnce, run 1 of 2: killed with its runner before it ended \(CTest's time-out, 2 s\?\); log "
expect backstop '^status 1$'

# The one test's result, as GoogleTest writes it.
report() {
  [ -n "$results" ] || return 0
  local failure=""
  [ "$1" = failed ] && failure='<failure message="a case was counted wrong (see the log)"/>'
  cat >"$results" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="1" name="AllTests">
  <testsuite name="TestRun" tests="1">
    <testcase name="EveryMisbehaviourIsCountedRight" status="run" result="completed" classname="TestRun">$failure</testcase>
  </testsuite>
</testsuites>
XML
}

if [ "$problems" -gt 0 ]; then
  for name in misbehaving allowed backstop; do
    echo "---- $name"
    cat "$work/$name.out"
  done
  report failed
  exit 1
fi
report passed
echo "suite_runs_test: every case counted right"
