#!/usr/bin/env bash
# Start-up, sign-in and memory figures of Brim Lock beside KeePassXC opening and listing the same
# 10,000 and 100,000 records (its window for memory, its command line for time), measured in one run
# on this machine; then how long the window leaves another client waiting at 100,000 records, and the
# sign-out beside KeePassXC's lock. From the repository's folder:
#   bash bench/shell_bench.sh [build-folder]
#   BENCH_CORES=2 bash bench/shell_bench.sh     # every program of the run limited to cores 0 and 1
#   BENCH_PINGS_ONLY=1 bash bench/shell_bench.sh  # only the waits and the sign-out (about 5 minutes)
#   BENCH_RUNS=5 ...                              # runs of each of those (default 3; the median is printed)
#   BRIMLOCK_SCRIPTED=path/to/brimlock_scripted ... # those of another build (a before)
# Needs Xvfb (the program draws its windows). Installs KeePassXC (Debian package keepassxc) when
# keepassxc-cli is missing and this runs as root; without it only Brim Lock's figures are printed.
# The records are realistic ones from a fixed seed (bench/benchdata.h); their files are written once
# into the build folder (about a minute) and reused while the generator is unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_TESTS=ON -DBRIMLOCK_BENCH=ON >/dev/null
cmake --build "$build" --target shell_bench shell_ping_run brimlock_scripted bench_data exchange_run >/dev/null

pin=()
cores=$(nproc)
if [ -n "${BENCH_CORES:-}" ]; then
  pin=(taskset -c "0-$((BENCH_CORES - 1))")
  cores=$BENCH_CORES
fi
echo "== $cores cores of $(nproc); load average $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine slows every figure)"

data="$build/bench-data"
mkdir -p "$data"
generator="$build/bench/bench_data"
for sizes in "1000" "10000" "10000 10"; do
  read -r count copies <<<"$sizes"
  file="$data/records-$((count * ${copies:-1})).edb"
  if [ ! -f "$file" ] || [ "$generator" -nt "$file" ]; then
    "$generator" "$data" $sizes >/dev/null
  fi
done
echo "== Records: $("$generator" - 10000 | sed 's/^[^,]*, //')"

install_keepassxc() {
  if ! command -v keepassxc-cli >/dev/null && [ "$(id -u)" = 0 ]; then
    echo "== Installing KeePassXC for the comparison"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null && apt-get install -y -qq --no-install-recommends keepassxc >/dev/null || true
  fi
}

# KeePassXC's database of the same 100,000 entries (the 10,000 records' entries ten times over, as
# Brim Lock's 100,000 records are the 10,000 ten times over).
keepass_100000() {
  xml100k="$data/keepass-100000.xml"
  if [ ! -f "$xml100k" ] || [ "$data/keepass-10000.xml" -nt "$xml100k" ]; then
    { head -n 2 "$data/keepass-10000.xml"
      for _ in $(seq 1 10); do grep '^<Entry>' "$data/keepass-10000.xml"; done
      tail -n 1 "$data/keepass-10000.xml"; } > "$xml100k"
  fi
  kdbx100k="$data/keepass-100000.kdbx"
  if [ ! -f "$kdbx100k" ] || [ "$xml100k" -nt "$kdbx100k" ]; then
    rm -f "$kdbx100k"
    printf "bench password\nbench password\n" | keepassxc-cli import -p -q "$xml100k" "$kdbx100k" >/dev/null 2>&1
  fi
}

# Runs a command on a private X server of its own with a window manager (openbox), as on a desktop.
on_desktop() {
  # Bounded by a quarter of an hour, which only a hang reaches.
  HOME=$(mktemp -d) timeout 900 xvfb-run -a -s "-screen 0 1280x800x24" "${pin[@]}" bash -c '
    export GDK_BACKEND=x11 NO_AT_BRIDGE=1
    openbox --sm-disable >/dev/null 2>&1 &
    for _ in $(seq 1 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.1
    done
    "$@"; status=$?; kill %1 2>/dev/null; exit $status' _ "$@"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# The window at 100,000 records, with another client pinging it every 10 ms (_NET_WM_PING) as a window
# manager does: the longest a ping waited for its answer from Import pressed to the 100,000 imported
# accounts listed, and from the sign-in's OK to the four pages filled (the 100,000 records); then the
# sign-out (Alt+O) beside KeePassXC's lock of the same entries (Ctrl+L), both timed by one rule: from
# the key to the later of the window showing it and the end of its main thread's work for it
# (bench/shell/pingwait.cpp). Each the median of BENCH_RUNS runs, every run's figure on the line before,
# with when each window showed it and when all of each program's threads were done.
responsiveness() {
  local runs=${BENCH_RUNS:-3} work
  work=$(mktemp -d)
  echo "== The window at 100,000 records: waits for an answer to a ping every 10 ms; sign-out and KeePassXC's lock"
  echo "   load average $(cut -d' ' -f1-3 /proc/loadavg) before these runs"
  if [ ! -f "$data/accounts-100000.csv" ] || [ "$build/bench/exchange_run" -nt "$data/accounts-100000.csv" ]; then
    "$build/bench/exchange_run" data "$data" 100000 >/dev/null
  fi
  local ping="$build/bench/shell_ping_run" import=() signin=() signout=() lock=() v
  for _ in $(seq 1 "$runs"); do
    rm -rf "$work/run" && mkdir "$work/run" && cp "$data/empty.edb" "$work/run/brimlock.edb"
    v=$(on_desktop "$ping" import "$work/run" "$data/accounts-100000.csv" 2>"$work/err" | awk '{ print $3 }') || true
    [ -n "$v" ] && import+=("$v") || head -c 600 "$work/err"
    rm -rf "$work/run" && mkdir "$work/run" && cp "$data/records-100000.edb" "$work/run/brimlock.edb"
    v=$(on_desktop "$ping" signin "$work/run" 2>"$work/err" | awk '{ print $3 }') || true
    [ -n "$v" ] && signin+=("$v") || head -c 600 "$work/err"
    v=$(on_desktop "$ping" signout "$work/run" 2>"$work/err" | awk '{ print $2 }') || true
    [ -n "$v" ] && signout+=("$v") || head -c 600 "$work/err"
    grep -h "^Brim Lock's sign-out:" "$work/err" | sed 's/^/   /' || true
  done
  install_keepassxc
  if command -v keepassxc >/dev/null; then
    keepass_100000
    for _ in $(seq 1 "$runs"); do
      v=$(on_desktop "$ping" lock "$kdbx100k" "bench password" 2>"$work/err" | awk '{ print $2 }') || true
      [ -n "$v" ] && lock+=("$v") || head -c 600 "$work/err"
      grep -h "^KeePassXC's lock:" "$work/err" | sed 's/^/   /' || true
    done
  fi
  echo "   runs (ms): import ${import[*]:-}; sign-in ${signin[*]:-}; sign-out ${signout[*]:-}; KeePassXC's lock ${lock[*]:-}"
  echo "   load average $(cut -d' ' -f1-3 /proc/loadavg) after them"
  local mi ms mo ml
  mi=$(printf '%s\n' "${import[@]:-}" | median)
  ms=$(printf '%s\n' "${signin[@]:-}" | median)
  mo=$(printf '%s\n' "${signout[@]:-}" | median)
  ml=$(printf '%s\n' "${lock[@]:-}" | median)
  echo "ping-wait import-100000 ${mi:-?}"
  echo "ping-wait signin-100000 ${ms:-?}"
  echo "signout-100000 ${mo:-?} keepassxc-lock ${ml:-?}"
  if [ -n "$mo" ] && [ -n "$ml" ]; then
    awk -v a="$mo" -v b="$ml" 'BEGIN { printf "sign-out, 100,000 records: %.2fx KeePassXC'"'"'s lock (goal: at most 0.5x)\n", a / b }'
  fi
  rm -rf "$work"
}

if [ -n "${BENCH_PINGS_ONLY:-}" ]; then
  # KeePassXC's XML of the records (written with the files above).
  responsiveness
  exit 0
fi

echo "== Brim Lock: start-up; sign in and fill the four pages (1,000, 10,000 and 100,000 records)"
timings=$(HOME=$(mktemp -d) BRIMLOCK_BENCH_DATA="$data" xvfb-run -a -s "-screen 0 1280x800x24" \
  "${pin[@]}" "$build/bench/shell_bench" 2>&1 | grep -E '^(Startup|SignIn)' || true)
echo "$timings"
# The wall time in milliseconds of a benchmark line (its second column, in ms or s).
wall_ms() {
  echo "$timings" | awk -v name="$1" '$1 ~ name { print ($3 == "s") ? $2 * 1000 : $2; exit }'
}
signin10k=$(wall_ms "^SignInAndLoadPages/10000/")
signin100k=$(wall_ms "^SignInAndLoadPages/100000/")

# Memory: each size signed in and its pages filled in a process of its own; the peak resident size,
# and what a record costs: the slope of a least-squares line through the three sizes' peaks.
peaks=()
for n in 1000 10000 100000; do
  peak=$(HOME=$(mktemp -d) BRIMLOCK_BENCH_DATA="$data" xvfb-run -a -s "-screen 0 1280x800x24" \
    /usr/bin/time -f "%M" "${pin[@]}" "$build/bench/shell_bench" --benchmark_filter="SignInAndLoadPages/$n/" \
    2>&1 >/dev/null | tail -n 1)
  peaks+=("$n $peak")
  [ "$n" = 10000 ] && peak10k=$peak
  echo "Brim Lock peak memory, $n records signed in with the pages filled: $((peak / 1024)) MB"
done
printf '%s\n' "${peaks[@]}" | awk '
  { x[NR] = $1; y[NR] = $2 * 1024; sx += $1; sy += $2 * 1024 }
  END {
    mx = sx / NR; my = sy / NR
    for (i = 1; i <= NR; i++) { sxy += (x[i] - mx) * (y[i] - my); sxx += (x[i] - mx) ^ 2 }
    slope = sxy / sxx
    printf "Brim Lock memory per record (linear fit of the three peaks): %.0f bytes; fixed part %.0f MB\n",
      slope, (my - slope * mx) / 1048576
  }'

responsiveness
install_keepassxc
if ! command -v keepassxc-cli >/dev/null; then
  echo "keepassxc-cli not installed: no comparison"
  exit 0
fi
echo "== KeePassXC $(keepassxc-cli --version): open and list the same 10,000 records (keepassxc-cli ls -R)"
kdbx="$data/keepass-10000.kdbx"
if [ ! -f "$kdbx" ] || [ "$data/keepass-10000.xml" -nt "$kdbx" ]; then
  rm -f "$kdbx"
  # Imported with keepassxc-cli's own defaults (no decryption time given).
  printf "bench password\nbench password\n" | keepassxc-cli import -p -q "$data/keepass-10000.xml" "$kdbx" >/dev/null 2>&1
fi
echo "bench password" | keepassxc-cli db-info -q "$kdbx" | grep -E '^(Cipher|KDF):' || true
runs=5
total=0
best=0
for _ in $(seq 1 $runs); do
  start=$(date +%s%N)
  count=$(echo "bench password" | "${pin[@]}" keepassxc-cli ls -R -f -q "$kdbx" | wc -l)
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  total=$((total + ms))
  if [ "$best" = 0 ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "entries listed: $count; mean of $runs runs: $((total / runs)) ms, fastest $best ms"
peak=$(echo "bench password" | /usr/bin/time -f "%M" "${pin[@]}" keepassxc-cli ls -R -f -q "$kdbx" 2>&1 >/dev/null | tail -n 1)
echo "KeePassXC peak memory, 10,000 entries open and listed: $((peak / 1024)) MB"

# Like for like with Brim Lock's window: KeePassXC's window with the same entries unlocked and listed
# (the database given on its command line, the password on its standard input), its peak resident size
# once the window's title shows the database unlocked and the list has had 3 s to fill. The 100,000
# entries are the 10,000 ten times over, as Brim Lock's 100,000 records are.
keepass_100000
window_peak() {
  # Bounded by a quarter of an hour, which only a hang reaches.
  HOME=$(mktemp -d) timeout 900 xvfb-run -a -s "-screen 0 1280x800x24" "${pin[@]}" bash -c '
    echo "bench password" | keepassxc --pw-stdin "$1" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 1200); do
      xdotool search --pid "$pid" --name "KeePassXC" getwindowname %@ 2>/dev/null | grep -q "^$(basename "$1") - KeePassXC" && break
      sleep 0.1
    done
    sleep 3
    awk "/^VmHWM:/ { print \$2 }" /proc/$pid/status
    kill $pid; wait $pid 2>/dev/null' _ "$1"
}
if ! command -v xdotool >/dev/null; then
  echo "xdotool not installed: no window comparison"
  exit 0
fi
window10k=$(window_peak "$kdbx")
window100k=$(window_peak "$kdbx100k")
peak100k=$(printf '%s\n' "${peaks[@]}" | awk '$1 == 100000 { print $2 }')
echo "KeePassXC window peak memory, 10,000 entries unlocked: $((window10k / 1024)) MB; 100,000: $((window100k / 1024)) MB"
echo "== Beside KeePassXC, this run"
awk -v ours="$peak10k" -v ours100="$peak100k" -v w10="$window10k" -v w100="$window100k" 'BEGIN {
  printf "window peak memory, 10,000 records: %.2fx KeePassXC'"'"'s window\n", ours / w10
  printf "window peak memory, 100,000 records: %.2fx KeePassXC'"'"'s window\n", ours100 / w100
}'
awk -v ours="$peak10k" -v theirs="$peak" -v s10="$signin10k" -v s100="$signin100k" -v kp="$((total / runs))" 'BEGIN {
  printf "peak memory, 10,000 records: %.2fx KeePassXC'"'"'s command line\n", ours / theirs
  if (s10 != "") printf "sign in and fill, 10,000 records: %.2fx KeePassXC'"'"'s open and list\n", s10 / kp
  if (s10 != "" && s100 != "") printf "sign in and fill, 100,000 records: %.1fx the 10,000 figure\n", s100 / s10
}'

