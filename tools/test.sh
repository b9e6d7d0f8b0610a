#!/usr/bin/env bash
# Builds Brim Lock and runs every test: the layer check of the includes, the core and GUI tests (each
# test suite in a process of its own, GUI ones on a private Xvfb) in the build type the program ships
# in (Release, as tools/run.sh builds it), then the whole program and the tests again under
# AddressSanitizer (leak checking included) and UndefinedBehaviorSanitizer, then the fuzzers.
# Every stage runs even when an earlier one failed, and every suite runs once: there is no retry. The
# run fails, and its closing lines name what failed, on any failed assertion, any broken run of a
# suite (a crash, a kill, a time-out, a sanitizer report, a suite's set-up that failed, a failed ending
# whose results name no failed test, no results, no test run), any disabled test, any CTest test that
# failed without results, any stage that selected no test, and any test that carries no stage label
# or two (tools/suite_runs.sh, checked by the suite testrun:TestRun). The closing lines also name every skipped test with its reason and
# everything a stage left out with the reason, then the totals; the exit status is non-zero when
# anything failed.
# Every library is compiled with the sanitizers on every machine. On a machine of fewer than 4 cores
# the benchmarks are not built, and the sanitizer stage runs a smaller selection of the tests (what
# reads input from outside, and the shell's tests that run the instrumented program, the whole program
# under the leak check among them): the suites left out are named at the end. --all builds and runs
# everything there anyway.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh test || exit 1
jobs=$(nproc)
logs=build/test-logs
mkdir -p "$logs"
# run_tests, sanitizer_plan and print_summary: each stage's run of its suites, counted from every run's
# results and ending.
source tools/suite_runs.sh
# How long each stage took, printed last: what CI's 20 minutes go to.
times=()
stage_start=$SECONDS
stage_done() {
  times+=("$1 $((SECONDS - stage_start)) s")
  stage_start=$SECONDS
}

# No file includes a header from a layer above its own.
if bash tools/check_layers.sh 2>&1 | tee "$logs/layers.log"; then
  summary+=("layers ok")
else
  failed=1
  summary+=("layers FAILED")
fi
stage_done "layers"

# The benchmarks are built too (so they keep building), except on a machine of fewer than 4 cores,
# where CI's time does not hold them.
bench=ON
if [ "$jobs" -lt 4 ] && [ "${1:-}" != "--all" ]; then
  bench=OFF
  left_out+=("benchmarks (bench/): not built on a machine of $jobs cores (fewer than 4), to hold CI's 20 minutes there; --all builds them")
fi
if cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_BENCH=$bench >/dev/null &&
  cmake --build build/test -j "$jobs"; then
  check_stage_labels "tests-release" build/test
  stage_done "release-build"
  run_tests "tests-core" build/test core 900
  stage_done "tests-core"
  run_tests "tests-gui" build/test gui 900
  stage_done "tests-gui"
else
  failed=1
  summary+=("build FAILED")
fi

# Sanitizers: the whole program, windows included, every library instrumented on every machine, and
# the tests on it (the scripted program the end-to-end tests start is instrumented too, and inherits
# these options: the end-to-end suite runs the whole program under the leak check). A report ends the
# process that made it, so it fails its test; the toolkit's own caches, kept for the life of the
# process, are the only leaks let through (tests/sanitizer/lsan.supp). -O1 keeps the build and the run
# short. What the stage leaves out, and why, is in sanitizer_plan (tools/suite_runs.sh) and is named
# at the end: the two suites that measure the scheduler's time, and on fewer than 4 cores the window
# suites (they run in the Release stage there).
sanitizer_plan "$jobs" "${1:-}"
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if cmake -S . -B build/asan "${sanitizer_configure[@]}" >/dev/null &&
  cmake --build build/asan -j "$jobs" "${sanitizer_targets[@]}"; then
  stage_done "sanitizer-build"
  run_tests "sanitizer" build/asan "" 1200 "${sanitizer_select[@]}"
  sanitizer_left_out_suites build/test
  stage_done "sanitizer-tests"
else
  failed=1
  summary+=("sanitizer build FAILED")
fi

# A minute of fuzzing, half of it on a machine of fewer than 4 cores (CI's 20 minutes there).
fuzz_seconds=60
if [ "$jobs" -lt 4 ] && [ "${1:-}" != "--all" ]; then
  fuzz_seconds=30
  left_out+=("fuzzing: 30 seconds instead of 60 on a machine of $jobs cores (fewer than 4), to hold CI's 20 minutes there; --all fuzzes 60")
fi
if [ -f tests/fuzz/CMakeLists.txt ]; then
  if bash tools/fuzz.sh "$fuzz_seconds" 2>&1 | tee "$logs/fuzz.log"; then fuzz_status=0; else fuzz_status=1; fi
  runs=$(cat build/fuzz/*fuzzer.log 2>/dev/null | sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' |
    awk '{ s += $1 } END { print s + 0 }')
  crashes=$(find build/fuzz -maxdepth 1 -type f \( -name '*crash-*' -o -name '*leak-*' -o -name '*timeout-*' \
    -o -name '*oom-*' \) 2>/dev/null | wc -l)
  result="fuzzer $runs executions $crashes crashes"
  if [ "$fuzz_status" -ne 0 ]; then
    failed=1
    result="$result (FAILED)"
  fi
  summary+=("$result")
else
  left_out+=("fuzzers: tests/fuzz/ is not there")
fi

stage_done "fuzzing"

echo
print_summary
echo "stage times (total ${SECONDS} s): ${times[*]}"
exit "$failed"
