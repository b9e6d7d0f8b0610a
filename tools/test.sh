#!/usr/bin/env bash
# Builds Brim Lock and runs every test: the core and GUI tests (GUI ones each on a private Xvfb),
# then the core tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMLOCK_BENCH=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600

# Sanitizers: a report aborts the test, so it fails the run.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIMLOCK_SANITIZE=ON -DBRIMLOCK_GUI=OFF \
  -DBRIMLOCK_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900

if [ -f tests/fuzz/CMakeLists.txt ]; then
  bash tools/fuzz.sh 60
fi
