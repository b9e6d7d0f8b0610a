#!/usr/bin/env bash
# Import and export of the same online accounts by Brim Lock and by KeePassXC, side by side in one run
# on this machine: wall time, processor time (user + system) and peak memory of each as a process of
# its own. From the repository's folder:
#   bash bench/exchange_bench.sh [build-folder]
#   BENCH_SIZES="10000" bash bench/exchange_bench.sh   # the account counts (default 10000 100000 300000)
#   BENCH_RUNS=5 ...                                    # runs per figure (default 3; 1 for 300,000)
#   BENCH_CORES=2 ...                                   # every program limited to cores 0 and 1
#   BRIMLOCK_RUN=path/to/exchange_run ...               # another build of Brim Lock's side (a before)
#   BENCH_FRESH=1 ...                                   # write the accounts' files anew
# The files of the accounts are written once into the build folder and reused.
#
# Brim Lock (bench/web/exchange/exchange_run.cpp): the import opens the database and signs in, reads
# the file, adds a record per row to a clone and saves it, as the import dialog does; the export opens
# and signs in, makes the rows with the generated passwords and writes the file. The file is the
# program's own export of the accounts.
# KeePassXC 2.7 (Debian package keepassxc, installed when missing and this runs as root): its command
# line imports XML, not CSV, the nearest like-for-like: `keepassxc-cli import` of the same entries into
# a new database (its default key derivation included, as our import includes signing in), and
# `keepassxc-cli export -f csv` (opening included).
# Brim Lock's import to listed (bench/pages/import_listed.cpp, up to 100,000): the same import,
# then the accounts page refilled as after the import dialog, on a private X server; its stages, the
# wait from the file read to the rows listed, and the main thread's longest stretch of its own time
# between two events during the refill.
# Each figure is the run with the shortest wall time of BENCH_RUNS; other work on the machine slows
# every figure, so the load average is printed first. The goals: an import at most 0.5 x KeePassXC's
# time, an export of 10,000 at most 1.0 x, the peak memory of an import at most KeePassXC's and at most
# 3 x the file's size. Besides the process's peak, the memory the import itself adds is printed: the
# peak above what the program held once the database was open (the program's fixed part dominates
# the peak of a small import).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_TESTS=OFF -DBRIMLOCK_BENCH=ON >/dev/null
cmake --build "$build" --target exchange_run import_listed_run >/dev/null
generator=$build/bench/exchange_run
ours=${BRIMLOCK_RUN:-$generator}
listed=${BRIMLOCK_LISTED_RUN:-$build/bench/import_listed_run}
sizes=${BENCH_SIZES:-10000 100000 300000}
runs=${BENCH_RUNS:-3}
password="bench password"

pin=()
cores=$(nproc)
if [ -n "${BENCH_CORES:-}" ]; then
  pin=(taskset -c "0-$((BENCH_CORES - 1))")
  cores=$BENCH_CORES
fi
echo "== $cores cores of $(nproc); load average $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine slows every figure)"

if ! command -v keepassxc-cli >/dev/null && [ "$(id -u)" = 0 ]; then
  echo "== Installing KeePassXC for the comparison"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null && apt-get install -y -qq --no-install-recommends keepassxc >/dev/null || true
fi
keepass=1
command -v keepassxc-cli >/dev/null || keepass=0
[ "$keepass" = 1 ] || echo "keepassxc-cli not installed: Brim Lock's figures only"

data="$build/exchange-data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$data"

# Runs a command BENCH_RUNS times (the first argument: how many, or "-" for BENCH_RUNS) and prints
# "wall cpu peak-KB status" of the run with the shortest wall time. PREPARE, when set, runs before each.
measure() {
  local n=$1; shift
  [ "$n" = - ] && n=$runs
  local best=""
  for _ in $(seq 1 "$n"); do
    [ -n "${PREPARE:-}" ] && eval "$PREPARE"
    local status=0
    /usr/bin/time -o "$work/time" -f "%e %U %S %M" "${pin[@]}" "$@" >/dev/null 2>"$work/err" || status=$?
    local line
    line=$(tail -n 1 "$work/time" | awk -v s="$status" '{ printf "%s %.2f %s %s\n", $1, $2 + $3, $4, s }')
    if [ -z "$best" ] || awk -v a="$line" -v b="$best" 'BEGIN { split(a, x, " "); split(b, y, " "); exit !(x[1] < y[1]) }'; then
      best=$line
      cp "$work/err" "$work/best-err"
    fi
  done
  echo "$best"
}

show() {  # what, "wall cpu peak status"
  read -r wall cpu peak status <<<"$2"
  if [ "$status" != 0 ]; then
    printf "%-40s failed (exit %s): %s\n" "$1" "$status" "$(head -c 300 "$work/best-err" | tr '\n' ' ')"
  else
    printf "%-40s %7.2f s wall %7.2f s CPU %6d MB peak\n" "$1" "$wall" "$cpu" $((peak / 1024))
  fi
}

declare -A result
for n in $sizes; do
  name="accounts-$n"
  if [ ! -f "$data/$name.csv" ] || [ -n "${BENCH_FRESH:-}" ]; then
    echo "== Writing $n accounts (database, its export, KeePassXC's XML of the same entries)"
    "$generator" data "$data" "$n" || { echo "cannot write the data"; exit 1; }
    rm -f "$data/$name.kdbx"
  fi
  csv_mb=$(awk -v b="$(stat -c %s "$data/$name.csv")" 'BEGIN { printf "%.1f", b / 1048576 }')
  echo "== $n accounts: the export file is $csv_mb MB"
  [ "$n" -ge 300000 ] && count=1 || count=-

  PREPARE="cp '$data/empty.edb' '$work/import.edb'"
  r=$(measure "$count" "$ours" import "$work/import.edb" "$data/$name.csv")
  unset PREPARE
  show "Brim Lock import $n" "$r"
  if [ "$(echo "$r" | cut -d' ' -f4)" = 0 ]; then
    echo "   stages: $(cat "$work/best-err")"
    result[added-$n]=$(sed -n 's/.*added \(-\?[0-9]*\) KB.*/\1/p' "$work/best-err")
  fi
  result[import-$n]=$r
  # The wait the user has: from the file read to the records listed on the accounts page, the page
  # refilled as after the import dialog (on a private X server of its own).
  if [ "$n" -le 100000 ] && [ -x "$listed" ]; then
    PREPARE="cp '$data/empty.edb' '$work/import.edb'"
    r=$(measure "$count" tests/run-gui-test "$listed" "$work/import.edb" "$data/$name.csv")
    unset PREPARE
    show "Brim Lock import to listed $n" "$r"
    if [ "$(echo "$r" | cut -d' ' -f4)" = 0 ]; then
      echo "   stages: $(cat "$work/best-err")"
      result[listed-$n]=$(sed -n 's/.*import to listed \([0-9]*\) ms.*/\1/p' "$work/best-err")
    fi
  fi
  if [ "$n" -le 100000 ]; then
    r=$(measure - "$ours" export "$data/$name.edb" "$work/export.csv")
    show "Brim Lock export $n" "$r"
    echo "   stages: $(cat "$work/best-err")"
    result[export-$n]=$r
  fi

  if [ "$keepass" = 1 ]; then
    PREPARE="rm -f '$work/import.kdbx'"
    r=$(printf '%s\n%s\n' "$password" "$password" >"$work/pw2"; measure "$count" sh -c "keepassxc-cli import -p -q '$data/$name.xml' '$work/import.kdbx' <'$work/pw2'")
    unset PREPARE
    show "KeePassXC import $n" "$r"
    result[kp-import-$n]=$r
    if [ "$n" -le 100000 ]; then
      [ -f "$data/$name.kdbx" ] || cp "$work/import.kdbx" "$data/$name.kdbx"
      echo "$password" >"$work/pw1"
      r=$(measure - sh -c "keepassxc-cli export -q -f csv '$data/$name.kdbx' <'$work/pw1'")
      show "KeePassXC export $n (CSV)" "$r"
      result[kp-export-$n]=$r
    fi
  fi
  result[csv-$n]=$(stat -c %s "$data/$name.csv")
done

[ "$keepass" = 1 ] || exit 0
echo "== Beside KeePassXC, this run (goals: import at most 0.5 x, export of 10,000 at most 1.0 x, import peak at most 1.0 x KeePassXC's and 3 x the file)"
for n in $sizes; do
  label=$(echo "$n" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta')
  for what in import export; do
    ours_r=${result[$what-$n]:-}
    theirs_r=${result[kp-$what-$n]:-}
    [ -n "$ours_r" ] && [ -n "$theirs_r" ] || continue
    awk -v a="$ours_r" -v b="$theirs_r" -v what="$what" -v label="$label" -v file="${result[csv-$n]}" -v added="${result[added-$n]:-}" 'BEGIN {
      split(a, x, " "); split(b, y, " ")
      if (x[4] != 0) { printf "%s %s: Brim Lock failed\n", what, label; exit }
      if (y[4] != 0) { printf "%s %s: KeePassXC failed\n", what, label; exit }
      if (what == "import") {
        printf "%s %s peak memory: %.2f x KeePassXC'"'"'s, %.2f x the file'"'"'s size\n", what, label, x[3] / y[3], x[3] * 1024 / file
        if (added != "")
          printf "%s %s memory the import adds (peak above the opened database): %d MB, %.2f x the file'"'"'s size\n", what, label, added / 1024, added * 1024 / file
      }
      printf "%s %s: %.2f x KeePassXC\n", what, label, x[1] / y[1]
    }'
  done
  # Import to listed: the program's own figure (from the file read to the rows listed, without the
  # toolkit's start) beside KeePassXC's whole import.
  if [ -n "${result[listed-$n]:-}" ] && [ -n "${result[kp-import-$n]:-}" ]; then
    awk -v ms="${result[listed-$n]}" -v b="${result[kp-import-$n]}" -v label="$label" 'BEGIN {
      split(b, y, " ")
      if (y[4] == 0) printf "import to listed %s: %.2f x KeePassXC'"'"'s import (goal at most 0.5 x)\n", label, ms / 1000 / y[1]
    }'
  fi
done
