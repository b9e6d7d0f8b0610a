#!/usr/bin/env bash
# Builds Brim Lock and runs every test: the layer check of the includes, the core and GUI tests (each
# test suite in a process of its own, GUI ones on a private Xvfb) in the build type the program ships
# in (Release, as tools/run.sh builds it), then the whole program and the tests again under
# AddressSanitizer (leak checking included) and UndefinedBehaviorSanitizer, then the fuzzers.
# Every stage runs even when an earlier one failed; the run ends with one line that sums up every
# stage (tests passed and failed, the sanitizer run, the fuzzer's executions and crashes), the tests
# that failed and those that passed only when their suite ran a second time, and a total; it exits
# non-zero when anything failed.
# On a machine of fewer than 4 cores the sanitizer stage builds and runs what reads input from outside
# and the tests whose point is a sanitizer report, not every window's suite (that does not fit CI's
# time there); --all runs every test there anyway. A run of a suite that crashed, was killed, timed
# out or made a sanitizer report fails the run even when the suite passed when run again
# (tools/suite_runs.sh, checked by the suite testrun:TestRun).
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh test || exit 1
jobs=$(nproc)
logs=build/test-logs
mkdir -p "$logs"
# run_tests and print_summary: each stage's run of its suites, counted from every run's results and
# ending (a crash, a kill, a time-out or a sanitizer report on any run fails the run, retry or not).
source tools/suite_runs.sh

# No file includes a header from a layer above its own.
if bash tools/check_layers.sh 2>&1 | tee "$logs/layers.log"; then
  summary+=("layers ok")
else
  failed=1
  summary+=("layers FAILED")
fi

# The benchmarks are built too (so they keep building), except on a machine of fewer than 4 cores,
# where CI's time does not hold them.
bench=ON
[ "$jobs" -lt 4 ] && [ "${1:-}" != "--all" ] && bench=OFF
if cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_BENCH=$bench >/dev/null &&
  cmake --build build/test -j "$jobs"; then
  run_tests "tests-core" build/test core 900
  run_tests "tests-gui" build/test gui 900
else
  failed=1
  summary+=("build FAILED")
fi

# Sanitizers: the whole program, windows included, and every test on it (the scripted program the
# end-to-end tests start is instrumented too, and inherits these options). A report ends the process
# that made it, so it fails its test; the toolkit's own caches, kept for the life of the process, are
# the only leaks let through (tests/sanitizer/lsan.supp). -O1 keeps the build and the run short.
# Left out there unless --all: the pictures' responsiveness test (shell:PicturesResponsiveness), whose
# figures are the shipped build's processor time on the main thread, which the sanitizers multiply
# (the decoders it runs are in the core and web suites, which run there).
# On fewer than 4 cores the stage builds the whole program under the sanitizers (the scripted
# program links every library) but, of the tests, builds and runs only what reads input from outside
# and what a sanitizer report is the point of: every core and exchange suite (the database loader,
# the CSV and TXT reader, the picture checks and the GIF decoder), every web suite (the HTTP client,
# the web pictures' checks and decoding, the icon links), the two shell tests that run the
# instrumented program to catch a report (the suite LauncherRows: reloaded rows are never read
# afterwards; AutomaticWebSignIn.WhileWaitingForTheBrowser, a CTest test of its own), built alone as
# shell_report_tests instead of the whole shell_tests, the leak check's own probe, and the test run's
# own check. The other window suites run in the Release stage only there, and the window libraries
# that read nothing from outside (controls, dialogs, pages, the desktop's windows, the import and
# export windows) are built without the sanitizers there, unoptimised: the program the report tests
# start still runs the shell, the web code and the core instrumented, on the sanitizers' allocator.
sanitizer_targets=()
sanitizer_select=()
uninstrumented=""
if [ "${1:-}" != "--all" ]; then
  sanitizer_select=(-E '^shell:PicturesResponsiveness$')
  if [ "$jobs" -lt 4 ]; then
    sanitizer_targets=(--target core_tests exchange_tests fake_suites web_tests shell_report_tests leak_probe)
    uninstrumented="brimlock_controls;brimlock_dialogs;brimlock_pages;brimlock_core_ui;brimlock_web_windows"
    sanitizer_select=(-R '^(core|exchange|testrun|web):|^shell:(LauncherRows|AutomaticWebSignIn\.WhileWaitingForTheBrowser)$|^LeakSanitizer\.')
  fi
fi
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
  -DBRIMLOCK_SANITIZE=ON -DBRIMLOCK_GUI=ON -DBRIMLOCK_BENCH=OFF "-DBRIMLOCK_UNINSTRUMENTED=$uninstrumented" >/dev/null &&
  cmake --build build/asan -j "$jobs" "${sanitizer_targets[@]}"; then
  run_tests "sanitizer" build/asan "" 1200 "${sanitizer_select[@]}"
else
  failed=1
  summary+=("sanitizer build FAILED")
fi

if [ -f tests/fuzz/CMakeLists.txt ]; then
  if bash tools/fuzz.sh 60 2>&1 | tee "$logs/fuzz.log"; then fuzz_status=0; else fuzz_status=1; fi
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
fi

echo
print_summary
exit "$failed"
