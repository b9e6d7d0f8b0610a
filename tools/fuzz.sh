#!/usr/bin/env bash
# Fuzzes for the given number of seconds (default 60) under AddressSanitizer and
# UndefinedBehaviorSanitizer, with three targets side by side for that whole time: the database loader
# alone (database_load_fuzzer, thousands of inputs a second), the loader followed by sign-in, listing
# and changes (database_fuzzer, a few inputs a second: every one goes through the cipher cascade), and
# the import file reader with rows turned into records (import_file_fuzzer).
# The database targets start from valid files the seed writer makes, each of which fits the length
# limit below; the import target from a few small files written here.
# A crash, leak, sanitizer report or timeout in either fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
max_len=40000
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMLOCK_FUZZ=ON \
  -DBRIMLOCK_SANITIZE=ON -DBRIMLOCK_GUI=OFF -DBRIMLOCK_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target database_load_fuzzer database_fuzzer database_seeds \
  import_file_fuzzer

seeds=build/fuzz/seeds
rm -rf "$seeds" build/fuzz/corpus-*
mkdir -p "$seeds"
build/fuzz/tests/fuzz/database_seeds "$seeds" "$max_len"

# Import seeds: the first byte picks separator, record set and TAB detection (see the fuzzer).
import_seeds=build/fuzz/import-seeds
rm -rf "$import_seeds"
mkdir -p "$import_seeds"
printf '\x00Provider,Id (user name, email),Password\r\nexample.com,"milo, jr",-pw\r\n' >"$import_seeds/accounts"
printf '\x81\xef\xbb\xbfFirst name\tLast name\n"Ann\nMarie"\t"O""Neil"\n' >"$import_seeds/contacts-tab"
printf '\x11\xff\xfeF\x00;\x00T\x00\r\x001\x00;\x00x\x00' >"$import_seeds/financials-utf16"
printf '\x2b"a|"b|c"\r\rcaf\xe9|+1-101|=1+2' >"$import_seeds/products-latin1"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for target in database_load_fuzzer database_fuzzer import_file_fuzzer; do
  corpus=build/fuzz/corpus-$target
  mkdir -p "$corpus"
  if [ "$target" = import_file_fuzzer ]; then
    cp "$import_seeds"/* "$corpus"/
  else
    cp "$seeds"/* "$corpus"/
  fi
  build/fuzz/tests/fuzz/$target -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix=build/fuzz/$target- "$corpus" \
    >build/fuzz/$target.log 2>&1 &
  pids+=($!)
done
status=0
for i in 0 1 2; do
  wait "${pids[$i]}" || status=1
done
for target in database_load_fuzzer database_fuzzer import_file_fuzzer; do
  echo "== $target"
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)|ERROR|SUMMARY|==[0-9]+==' \
    build/fuzz/$target.log || true
done
if [ "$status" -ne 0 ]; then
  tail -n 60 build/fuzz/database_load_fuzzer.log build/fuzz/database_fuzzer.log build/fuzz/import_file_fuzzer.log
fi
exit "$status"
