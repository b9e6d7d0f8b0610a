#!/usr/bin/env bash
# The backup of a 10,000-record database with 1,000 icons and 1,000 photos beside `cp -a` of the same
# files, and the users-and-computers dialog of 255 users, in one run. From the repository's folder:
#   bash bench/backup_bench.sh [build-folder]
# The files are made in /tmp: the figures are those of the file system /tmp lies on.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_TESTS=OFF -DBRIMLOCK_BENCH=ON >/dev/null
cmake --build "$build" --target dialogs_bench >/dev/null
tests/run-gui-test "$build/bench/dialogs_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
