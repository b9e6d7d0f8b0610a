#!/usr/bin/env bash
# Fuzzes the database loader and sign-in for the given number of seconds (default 60) under
# AddressSanitizer and UndefinedBehaviorSanitizer, starting from valid files the seed writer makes.
# A crash, leak, sanitizer report or timeout fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMLOCK_FUZZ=ON \
  -DBRIMLOCK_SANITIZE=ON -DBRIMLOCK_GUI=OFF -DBRIMLOCK_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target database_fuzzer database_seeds

corpus=build/fuzz/corpus
rm -rf "$corpus"
mkdir -p "$corpus"
build/fuzz/tests/fuzz/database_seeds "$corpus"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build/fuzz/tests/fuzz/database_fuzzer -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
  -max_len=40000 -print_final_stats=1 -artifact_prefix=build/fuzz/ "$corpus"
