#!/usr/bin/env bash
# Takes screenshots of the program under Xvfb (1280x800): the welcome dialog, the database
# initialisation dialog, the main window on each of its four pages and the sign-in dialog.
#   bash tools/screenshots.sh [build-folder] [output-folder]
# Uses the scripted test build (BRIMLOCK_TESTS=ON) in a fresh folder, so no database is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
out=$(realpath -m "${2:-build/screenshots}")
cmake --build "$build" --target brimlock_scripted >/dev/null
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/shell/brimlock_scripted" "$work/brimlock"
script="wait Welcome
sleep 800
shot $out/welcome.png
end 8002
wait DatabaseInitialization
sleep 800
shot $out/initialization.png
set UserId=alice
set Password=a long pass phrase
set RepeatPassword=a long pass phrase
click 5003
answer 5100
wait frame
sleep 800
shot $out/main-accounts.png
page 1
sleep 500
shot $out/main-financials.png
page 2
sleep 500
shot $out/main-contacts.png
page 3
sleep 500
shot $out/main-products.png
menu 10002
sleep 300
menu 10001
wait SignIn
sleep 800
shot $out/signin.png
end 5101
wait frame
close"
(cd "$work" && echo "$script" | HOME="$work" GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1280x800x24" ./brimlock | grep -E '^(MODAL|TIMEOUT|MISSING)' || true)
ls -1 "$out"
