#!/usr/bin/env bash
# Takes screenshots of the program under Xvfb (1280x800): the welcome dialog, the database
# initialisation dialog, the main window on each of its four pages (the accounts page also with its
# form open for a new record and with that record saved), the touch launcher that the first account
# brings up over the main window (then hidden for the later pictures), the main window signed out (the
# list shows no record), and the sign-in dialog. Twice: on a
# desktop with a window manager (openbox, as users have one) into <output>/desktop/, and on the bare
# X server into <output>/bare/. Layout problems of each window (controls outside the client area,
# labels cut off, dialogs not centred; see tests/support/layout_checks.h) are printed as LAYOUT lines.
#   bash tools/screenshots.sh [build-folder] [output-folder]
# Uses the scripted test build (BRIMLOCK_TESTS=ON) in a fresh folder, so no database is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
out=$(realpath -m "${2:-build/screenshots}")
cmake --build "$build" --target brimlock_scripted >/dev/null

shoot() {  # shoot <folder> <with window manager: yes|no>
  local dir=$1 wm=$2 work
  mkdir -p "$dir"
  work=$(mktemp -d)
  cp "$build/shell/brimlock_scripted" "$work/brimlock"
  local script="wait Welcome
sleep 800
layout screen
shot $dir/welcome.png
end 8002
wait DatabaseInitialization
sleep 800
layout screen
shot $dir/initialization.png
set UserId=alice
set Password=a long pass phrase
set RepeatPassword=a long pass phrase
click 5003
answer 5100
wait frame
sleep 800
layout
shot $dir/main-accounts.png
click 5118
sleep 300
layout
shot $dir/main-accounts-add.png
set Provider=bank.example.org
set Id=alice@example.org
click 5003
sleep 500
shot $dir/launcher.png
hide TouchScreen
sleep 300
shot $dir/main-accounts-saved.png
page 1
sleep 500
layout
shot $dir/main-financials.png
page 2
sleep 500
layout
shot $dir/main-contacts.png
page 3
sleep 500
layout
shot $dir/main-products.png
page 0
menu 10002
sleep 500
shot $dir/main-signed-out.png
menu 10001
wait SignIn
sleep 800
layout frame
shot $dir/signin.png
end 5101
wait frame
close"
  # The pointer starts at the screen's centre, where a dialog's field would show its tooltip over the
  # picture: it goes to the corner first.
  local start="xdotool mousemove 0 0; ./brimlock"
  [ "$wm" = yes ] && start="openbox --sm-disable >/dev/null 2>&1 & sleep 0.5; $start"
  (cd "$work" && echo "$script" | HOME="$work" GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$start" 2>"$work/errors" |
    grep -E '^(MODAL|TIMEOUT|MISSING|LAYOUT)' || true)
  grep -E 'Gtk-(CRITICAL|WARNING)' "$work/errors" || true
  rm -rf "$work"
}

echo "== on a desktop with a window manager: $out/desktop"
shoot "$out/desktop" yes
echo "== on the bare X server: $out/bare"
shoot "$out/bare" no
ls -1 "$out/desktop" "$out/bare"
