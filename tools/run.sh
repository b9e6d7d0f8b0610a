#!/usr/bin/env bash
# Builds Brim Lock and starts it. The program keeps its database beside the executable, so it runs
# from its own folder (dist/, or BRIMLOCK_HOME) that no build step ever cleans: only the executable
# is replaced there, atomically, and any .edb beside it is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_TESTS=OFF -DBRIMLOCK_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
home=${BRIMLOCK_HOME:-$PWD/dist}
mkdir -p "$home"
if [ ! -x build/release/shell/brimlock ]; then
  echo "Built the core library; the program itself does not exist yet."
  exit 0
fi
cp build/release/shell/brimlock "$home/.brimlock.new"
mv -f "$home/.brimlock.new" "$home/brimlock"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: start $home/brimlock from a desktop session (or ssh -X); bash tools/screenshots.sh shows its windows as pictures." >&2
  exit 1
fi
exec "$home/brimlock"
