#!/usr/bin/env bash
# Builds Brim Lock and starts it. The program keeps its database beside the executable, so it runs
# from its own folder (dist/, or BRIMLOCK_HOME) that no build step ever cleans: only the executable
# is replaced there, atomically, and any .edb beside it is left alone.
# Without a display there is nothing to show the windows on: that is said before anything is installed
# or built. Only what building and running need is installed (the test tools come with tools/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
home=${BRIMLOCK_HOME:-$PWD/dist}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session (or over ssh -X), where the program's windows can show." >&2
  echo "bash tools/screenshots.sh shows its windows as pictures without one." >&2
  exit 1
fi
bash tools/deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_TESTS=OFF -DBRIMLOCK_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
mkdir -p "$home"
cp build/release/shell/brimlock "$home/.brimlock.new"
mv -f "$home/.brimlock.new" "$home/brimlock"
exec "$home/brimlock"
