#!/usr/bin/env bash
# Start-up and sign-in figures of Brim Lock beside KeePassXC opening and listing a database of the
# same size, measured in one run on this machine. From the repository's folder:
#   bash bench/shell_bench.sh [build-folder]
# Needs Xvfb (the program draws its windows) and keepassxc-cli (Debian package keepassxc); without
# keepassxc-cli only Brim Lock's figures are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOCK_TESTS=ON -DBRIMLOCK_BENCH=ON >/dev/null
cmake --build "$build" --target shell_bench brimlock_scripted >/dev/null

echo "== Brim Lock"
HOME=$(mktemp -d) xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/shell_bench"

if ! command -v keepassxc-cli >/dev/null; then
  echo "keepassxc-cli not installed: no comparison"
  exit 0
fi
echo "== KeePassXC $(keepassxc-cli --version): open and list 10,000 entries (keepassxc-cli ls -R)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo '<?xml version="1.0" encoding="UTF-8"?><KeePassFile><Meta><Generator>bench</Generator></Meta>'
  echo '<Root><Group><Name>Root</Name>'
  for i in $(seq -w 1 10000); do
    printf '<Entry><String><Key>Title</Key><Value>site%s.example.org</Value></String>' "$i"
    printf '<String><Key>UserName</Key><Value>user%s</Value></String>' "$i"
    printf '<String><Key>Password</Key><Value>password-%s</Value></String></Entry>\n' "$i"
  done
  echo '</Group></Root></KeePassFile>'
} >"$work/entries.xml"
# Imported with keepassxc-cli's own defaults (no decryption time given).
printf 'bench password\nbench password\n' | keepassxc-cli import -p -q "$work/entries.xml" "$work/entries.kdbx" >/dev/null
echo "bench password" | keepassxc-cli db-info -q "$work/entries.kdbx" | grep -E '^(Cipher|KDF):' || true
runs=5
total=0
for _ in $(seq 1 $runs); do
  start=$(date +%s%N)
  count=$(echo "bench password" | keepassxc-cli ls -R -f -q "$work/entries.kdbx" | wc -l)
  end=$(date +%s%N)
  total=$((total + (end - start) / 1000000))
done
echo "entries listed: $count; mean of $runs runs: $((total / runs)) ms"
