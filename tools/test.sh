#!/usr/bin/env bash
# Builds Brim Lock and runs every test: the layer check of the includes, the core and GUI tests (GUI ones each on a private Xvfb)
# in the build type the program ships in (Release, as tools/run.sh builds it), then the whole program
# and the tests again (every one with --all) under AddressSanitizer (leak checking included) and UndefinedBehaviorSanitizer,
# then the fuzzer.
# Every stage runs even when an earlier one failed; the run ends with one line that sums up every
# stage (tests passed and failed per suite, the sanitizer run, the fuzzer's executions and crashes)
# and a total, and exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh || exit 1
jobs=$(nproc)
logs=build/test-logs
mkdir -p "$logs"
failed=0
summary=()

# ctest's own count of a run: "<passed> passed <failed> failed" (nothing when it ran no test).
counts() {
  sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests failed out of ([0-9]+)$/\2 \1/p' "$1" | tail -n1 |
    awk '{ print $1 - $2 " passed " $2 " failed" }'
}

# run_tests <name> <build folder> <label or empty> <timeout> [ctest options]: one ctest run, counted.
run_tests() {
  local name=$1 build=$2 label=$3 timeout=$4 log="$logs/$1.log" result
  local select=("${@:5}")
  [ -n "$label" ] && select+=(-L "^$label\$")
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout "$timeout" "${select[@]}" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  result=$(counts "$log")
  [ -z "$result" ] && result="no tests run"
  [ "$status" -ne 0 ] && failed=1 && result="$result (FAILED)"
  summary+=("$name $result")
  total_passed=$((total_passed + $(echo "$result" | awk '{print ($2 == "passed") ? $1 : 0}')))
  total_failed=$((total_failed + $(echo "$result" | awk '{print ($4 == "failed") ? $3 : 0}')))
}
total_passed=0
total_failed=0

# No file includes a header from a layer above its own.
if bash tools/check_layers.sh 2>&1 | tee "$logs/layers.log"; then
  summary+=("layers ok")
else
  failed=1
  summary+=("layers FAILED")
fi

if cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_BENCH=ON >/dev/null &&
  cmake --build build/test -j "$jobs"; then
  run_tests "tests-core" build/test core 600
  run_tests "tests-gui" build/test gui 600
else
  failed=1
  summary+=("build FAILED")
fi

# Sanitizers: the whole program, windows included, and every test on it (the scripted program the
# end-to-end tests start is instrumented too, and inherits these options). A report ends the process
# that made it, so it fails its test; the toolkit's own caches, kept for the life of the process, are
# the only leaks let through (tests/sanitizer/lsan.supp). -O1 keeps the build and the run short.
# Within CI's time (20 minutes on 2 cores) this stage leaves out the shell's window tests that are
# not about threads, the launcher's lifetime or the whole program's run (README: Set up); with --all
# it runs every test.
sanitizer_select=()
if [ "${1:-}" != "--all" ]; then
  sanitizer_select=(-E '^(CloudWindowTest|MainFrameTest|LoadResults/DamagedDatabase|Cases/FindDatabaseTest|Launcher/KineticScrollCases|ImportExportCommands|Desktop|UserCommands|LauncherPointerTest|WebCommandsTest|CloudConfigureTest|RealIconTest|FocusRule|LoadResultMessage|FindDatabase|DesktopEntriesTest|DefaultHandlerWindowClass)\.')
fi
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
  -DBRIMLOCK_SANITIZE=ON -DBRIMLOCK_GUI=ON -DBRIMLOCK_BENCH=OFF >/dev/null && cmake --build build/asan -j "$jobs"; then
  run_tests "sanitizer" build/asan "" 900 "${sanitizer_select[@]}"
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
line="summary:"
for part in "${summary[@]}"; do
  line="$line $part;"
done
echo "${line%;}"
echo "total: $total_passed passed, $total_failed failed"
exit "$failed"
