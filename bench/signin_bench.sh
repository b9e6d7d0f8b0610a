#!/usr/bin/env bash
# Automatic web sign-in timed at the tests' own sign-in window (see bench/shell/signin/signin.cpp): command
# to browser start, end of the browser delay to ENTER, the main loop's longest stall, and the exit
# while a sign-in waits for the browser. From the repository's folder:
#   bash bench/signin_bench.sh [build-folder]
# Runs on a private Xvfb with a temporary HOME (tests/run-gui-test), where the browser stub is the
# default browser.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_TESTS=ON -DBRIMLOCK_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target signin_bench brimlock_scripted brimlock_loginwindow >/dev/null
tests/run-gui-test "$build/bench/signin_bench"
