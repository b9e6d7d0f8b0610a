#!/usr/bin/env bash
# Takes a picture of every window and dialog of the program under Xvfb (1280x800), signed out and
# signed in: the welcome dialog and the database initialisation; signed in, the main window on each of
# its four pages in every mode (the list alone, the form for a new record, the form editing a saved
# record; the financial page in both kinds, bank account and payment card), the touch launcher that
# the first account brings up, the notification area's menu, the import and export dialogs (the
# import dialog also with a file split into its grid, the list of rows an import refuses as too long,
# and the progress window of a long import, which is then cancelled), Settings, the user dialogs
# (change the user id or password, add a user or computer, the list of users and computers), Backup,
# Portable copy and the About box; signed out, the main window, the launcher, the notification menu
# and the sign-in dialog. Last, the database made is damaged (one bit of its creation date) and the
# program started again on it: the message at sign-in that says so.
#   bash tools/screenshots.sh [output-folder] [build-folder]
# Three times: on a desktop with a window manager (openbox) and a notification area (trayer) into
# <output-folder> (default build/screenshots), the same with fonts 1.25 times as large (GDK_DPI_SCALE,
# as a desktop's text scaling gives) into <output-folder>/1.25x/, and on the bare X server into
# <output-folder>/no-window-manager/. A picture shows its window with the frame (main-window-*.png,
# dialog-*.png, launcher*.png) or the screen (notification-menu*.png, and dialog-about.png: the
# toolkit's own message box); message-damaged-database.png shows that message box with its frame (the
# screen on the bare X server). The names stay from run to run; the user's guide shows the first set.
#
# Every window the program lays out itself is checked (tests/support/layout_checks.h: a text cut in
# width, a line clipped in height with its descenders, a line partly hidden behind another control, a
# field too narrow for its value or too low for its line, a control outside the window, a launcher
# label broken inside a word) and printed as LAYOUT lines into <output-folder>/report.txt; any such
# line, a step that timed out and a control the script did not find fail the run. The toolkit's own
# message boxes size themselves to their text and have no controls of the program to check.
# Uses the scripted test build (BRIMLOCK_TESTS=ON, default build/test) in a fresh folder, so no
# database is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
build=${2:-build/test}
cmake --build "$build" --target brimlock_scripted >/dev/null

# The steps that show one page in every mode: page <n>; the list; Add (the form for a new record),
# Cancel; the fields of a record, Add, Save; Edit, Cancel. A financial page shows both kinds in the
# new-record form. Arguments: dir page name add edit save cancel "set lines" ["kind radio ids"]
page_steps() {
  local dir=$1 page=$2 name=$3 add=$4 edit=$5 save=$6 cancel=$7 fields=$8 kinds=${9:-}
  echo "page $page
settle
layout
shot $dir/main-window-$name.png top
click $add
settle"
  if [ -n "$kinds" ]; then
    local kind
    for kind in $kinds; do
      echo "click ${kind#*=}
settle
layout
shot $dir/main-window-$name-add-${kind%=*}.png top"
    done
  else
    echo "layout
shot $dir/main-window-$name-add.png top"
  fi
  echo "click $cancel
settle
click $add
$fields
click $save
settle
click $edit
settle
layout
shot $dir/main-window-$name-edit.png top
click $cancel
settle"
}

# A user command asks for the password again first: the sign-in dialog, then the command's dialog.
again() {
  echo "wait SignIn
set UserId=alice
set Password=a long pass phrase
click 5100"
}

# A dialog shown by a menu command: its picture, then closed with Cancel. Arguments: dir menu-id
# window-name picture [steps before the dialog shows]
dialog_steps() {
  local dir=$1 menu=$2 name=$3 picture=$4 before=${5:-}
  echo "menu $menu"
  [ -n "$before" ] && echo "$before"
  echo "wait $name
settle
layout
shot $dir/dialog-$picture.png top
end 5101
wait frame
settle"
}

shoot() {  # shoot <folder> <with window manager: yes|no> [font scale]
  local dir=$1 wm=$2 scale=${3:-} work
  mkdir -p "$dir"
  work=$(mktemp -d /tmp/brimlock.XXXXXX)
  cp "$build/shell/brimlock_scripted" "$work/brimlock"
  # Its first line names the fields as the program's export writes them, so every column maps itself.
  printf 'Provider,"Id (user name, email)",Password\r\nbank.example.org,alice@example.org,a long pass phrase\r\n' \
    >"$work/accounts.csv"
  # More than ten rows too long for a record bring up the list of refused rows; the import of many
  # rows (200,000: one of 30,000 now ends within two seconds) runs long enough for its progress window
  # to show, and is cancelled.
  awk 'BEGIN { printf "Provider,\"Id (user name, email)\"\r\n"; long = sprintf("%5000s", ""); gsub(/ /, "x", long)
    for (i = 1; i <= 15; i++) printf "site%02d.example.org%s,user%d@example.org\r\n", i, i <= 12 ? "/" long : "", i }' \
    >"$work/refused.csv"
  awk 'BEGIN { print "Provider,\"Id (user name, email)\",Password"
    for (i = 1; i <= 200000; i++) printf "site%06d.example.org,user%d@example.org,pass phrase %d\n", i, i, i }' \
    >"$work/many.csv"
  # The menu opens where the pointer pressed the icon; left there, the pointer would bring up the
  # icon's tooltip over the top left corner of the next pictures (the main window signed out). The
  # driver has no step that moves the pointer: a picture taken to a file of the work folder asks the
  # helper started beside the program (see start below) to move it to the far corner, and the driver
  # waits for the helper's answer.
  local tray=""
  [ "$wm" = yes ] && tray="traymenu
waitmenu
sleep 500
shot $dir/notification-menu.png
key Escape
settle
shot $work/pointer-away.png
waitfile $work/pointer-moved
settle"
  local trayout=""
  [ "$wm" = yes ] && trayout="traymenu
waitmenu
sleep 500
shot $dir/notification-menu-signed-out.png
key Escape
settle"
  local script="wait Welcome
settle
layout screen
shot $dir/dialog-welcome.png top
end 8002
wait DatabaseInitialization
settle
layout screen
shot $dir/dialog-database-initialization.png top
set UserId=alice
set Password=a long pass phrase
set RepeatPassword=a long pass phrase
click 5003
answer 5100
wait frame
settle
layout
shot $dir/main-window-accounts.png top
click 5118
settle
layout
shot $dir/main-window-accounts-add.png top
set Provider=bank.example.org
set Id=alice@example.org
click 5003
settle
layout launcher
shot $dir/launcher.png launcher
hide TouchScreen
settle
layout
shot $dir/main-window-accounts-saved.png top
click 5030
settle
layout
shot $dir/main-window-accounts-edit.png top
click 5101
settle
$(page_steps "$dir" 1 financials 11001 11002 11004 11005 "set AccountTitle=Bank
set AccountNumber1=12345678" "bank=11051 card=11052")
$(page_steps "$dir" 2 contacts 11301 11302 11304 11305 "set ContactGroup=Family
set FirstName=Ann")
$(page_steps "$dir" 3 products 11601 11602 11604 11605 "set ProductCategory=Software
set ProductName=Editor")
page 0
settle
$tray
menu 10050
wait ImportExportDialog
settle
layout
shot $dir/dialog-import.png top
click 10720
choose $work/accounts.csv
settle
layout
shot $dir/dialog-import-file.png top
click 10720
choose $work/refused.csv
settle
post 5003
wait RefusedRowsDialog
settle
layout
shot $dir/dialog-import-refused-rows.png top
end 5104
answer 5100
wait ImportExportDialog
click 10720
choose $work/many.csv
settle
post 5003
wait ProgressWindow
settle
layout
shot $dir/dialog-import-progress.png top
click 5101
wait message
key Return
wait ImportExportDialog
end 5101
wait frame
menu 10060
wait ImportExportDialog
settle
layout
shot $dir/dialog-export.png top
end 5101
wait frame
settle
$(dialog_steps "$dir" 10009 SettingsDialog settings "$(again)")
$(dialog_steps "$dir" 10003 ChangePassword change-password "$(again)")
$(dialog_steps "$dir" 10004 AddUserOrComputer add-user "$(again)")
$(dialog_steps "$dir" 10005 EditCredentials users "$(again)")
$(dialog_steps "$dir" 10020 DatabaseBackup backup)
$(dialog_steps "$dir" 10021 CreatePortableApp portable-copy)
menu 5014
sleep 1500
shot $dir/dialog-about.png
key Return
wait frame
settle
menu 10002
settle
layout
shot $dir/main-window-signed-out.png top
show TouchScreen
settle
layout launcher
shot $dir/launcher-signed-out.png launcher
hide TouchScreen
settle
$trayout
menu 10001
wait SignIn
settle
layout frame
shot $dir/dialog-sign-in.png top
end 5101
wait frame
close"
  # The pointer starts at the screen's centre, where a dialog's field would show its tooltip over the
  # picture: it goes to the corner first (away from the notification area at the top left).
  local start="xdotool mousemove 1279 799; ./brimlock"
  # The helper that moves the pointer away from the notification area when asked (bounded: it ends
  # with the program).
  local helper="(for _ in \$(seq 1 6000); do if [ -e pointer-away.png ]; then xdotool mousemove 1279 799; \
sleep 0.2; touch pointer-moved; break; fi; sleep 0.1; done) & helper=\$!"
  [ "$wm" = yes ] && start="openbox --sm-disable >/dev/null 2>&1 & trayer --edge top --align left --widthtype request \
--height 32 --expand false --SetDockType true >/dev/null 2>&1 & $helper; sleep 1; $start; kill \$helper 2>/dev/null"
  local environment=(HOME="$work" GDK_BACKEND=x11 NO_AT_BRIDGE=1)
  [ -n "$scale" ] && environment+=(GDK_DPI_SCALE="$scale")
  run() {
    (cd "$work" && echo "$1" | env "${environment[@]}" \
      xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$start" 2>"$work/errors" |
      grep -E '^(MODAL|TIMEOUT|MISSING|UNKNOWN|LAYOUT)' || true) | tee -a "$out/report.txt"
    grep -E 'Gtk-(CRITICAL|WARNING)' "$work/errors" || true
  }
  run "$script"

  # The database made above, damaged as a disk or a copy can damage it: one bit flipped in the block
  # that holds its creation date (byte 1097 of the fixed header falls inside it). Signing in tells so
  # in a message box of the toolkit's own.
  local file="$work/brimlock.edb" offset=1097 byte
  byte=$(od -An -tu1 -j$offset -N1 "$file")
  printf "\\x$(printf %02x $((byte ^ 16)))" | dd of="$file" bs=1 seek=$offset conv=notrunc status=none
  local where=""
  [ "$wm" = yes ] && where=active
  run "wait SignIn
settle
set UserId=alice
set Password=a long pass phrase
post 5100
wait message
sleep 1500
shot $dir/message-damaged-database.png $where
key Return
wait frame
settle
close"
  rm -rf "$work"
}

mkdir -p "$out"
: >"$out/report.txt"
echo "== on a desktop with a window manager: $out"
shoot "$out" yes
echo "== on a desktop with a window manager, fonts 1.25 times as large: $out/1.25x"
shoot "$out/1.25x" yes 1.25
echo "== on the bare X server: $out/no-window-manager"
shoot "$out/no-window-manager" no
ls -1 "$out"/*.png "$out/1.25x" "$out/no-window-manager"

# A cut or hidden text is a fault a user sees; a step that did not run leaves a picture untaken.
failures=$(grep -E '^(TIMEOUT|MISSING|UNKNOWN|LAYOUT)' "$out/report.txt" || true)
if [ -n "$failures" ]; then
  echo "== FAILED: texts cut, clipped or hidden, or steps that did not run:"
  echo "$failures"
  exit 1
fi
echo "== every text shows whole; the pictures are in $out"
