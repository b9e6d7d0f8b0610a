#!/usr/bin/env bash
# Fuzzes the database for the given number of seconds (default 60) under AddressSanitizer and
# UndefinedBehaviorSanitizer, with two targets side by side for that whole time: the loader alone
# (database_load_fuzzer, thousands of inputs a second) and the loader followed by sign-in, listing
# and changes (database_fuzzer, a few inputs a second: every one goes through the cipher cascade).
# Both start from valid files the seed writer makes, each of which fits the length limit below.
# A crash, leak, sanitizer report or timeout in either fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
max_len=40000
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMLOCK_FUZZ=ON \
  -DBRIMLOCK_SANITIZE=ON -DBRIMLOCK_GUI=OFF -DBRIMLOCK_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target database_load_fuzzer database_fuzzer database_seeds

seeds=build/fuzz/seeds
rm -rf "$seeds" build/fuzz/corpus-*
mkdir -p "$seeds"
build/fuzz/tests/fuzz/database_seeds "$seeds" "$max_len"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for target in database_load_fuzzer database_fuzzer; do
  corpus=build/fuzz/corpus-$target
  mkdir -p "$corpus"
  cp "$seeds"/* "$corpus"/
  build/fuzz/tests/fuzz/$target -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix=build/fuzz/$target- "$corpus" \
    >build/fuzz/$target.log 2>&1 &
  pids+=($!)
done
status=0
for i in 0 1; do
  wait "${pids[$i]}" || status=1
done
for target in database_load_fuzzer database_fuzzer; do
  echo "== $target"
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)|ERROR|SUMMARY|==[0-9]+==' \
    build/fuzz/$target.log || true
done
if [ "$status" -ne 0 ]; then
  tail -n 60 build/fuzz/database_load_fuzzer.log build/fuzz/database_fuzzer.log
fi
exit "$status"
