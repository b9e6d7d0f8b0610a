#!/usr/bin/env bash
# Takes screenshots of the program under Xvfb (1280x800): the welcome dialog, the database
# initialisation dialog, the main window on each of its four pages in every mode (the list alone, the
# form for a new record, the form editing a saved record; the financial page in both kinds, bank
# account and payment card), the touch launcher that the first account brings up over the main window
# (then hidden for the later pictures), the import and export dialogs (the import dialog also with a
# file split into its grid), the main window signed out (the list shows no record), and the sign-in
# dialog. Three times: on a desktop with a window manager (openbox, as users have one) into
# <output>/desktop/, the same with fonts 1.25 times as large (GDK_DPI_SCALE, as a desktop's text
# scaling gives) into <output>/desktop-1.25x/, and on the bare X server into <output>/bare/.
# Layout problems of each window (controls outside the client area, labels cut off, dialogs not
# centred; see tests/support/layout_checks.h) are printed as LAYOUT lines; a label or button that
# cuts its text, a step that timed out and a control the script did not find fail the run.
#   bash tools/screenshots.sh [build-folder] [output-folder]
# Uses the scripted test build (BRIMLOCK_TESTS=ON) in a fresh folder, so no database is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
out=$(realpath -m "${2:-build/screenshots}")
cmake --build "$build" --target brimlock_scripted >/dev/null

# The steps that show one page in every mode: page <n>; the list; Add (the form for a new record),
# Cancel; the fields of a record, Add, Save; Edit, Cancel. A financial page shows both kinds in the
# new-record form. Arguments: dir page name add edit save cancel "set lines" ["kind radio ids"]
page_steps() {
  local dir=$1 page=$2 name=$3 add=$4 edit=$5 save=$6 cancel=$7 fields=$8 kinds=${9:-}
  echo "page $page
sleep 500
layout
shot $dir/main-$name.png
click $add
sleep 300"
  if [ -n "$kinds" ]; then
    local kind
    for kind in $kinds; do
      echo "click ${kind#*=}
sleep 300
layout
shot $dir/main-$name-add-${kind%=*}.png"
    done
  else
    echo "layout
shot $dir/main-$name-add.png"
  fi
  echo "click $cancel
sleep 300
click $add
$fields
click $save
sleep 500
click $edit
sleep 300
layout
shot $dir/main-$name-edit.png
click $cancel
sleep 300"
}

shoot() {  # shoot <folder> <with window manager: yes|no> [font scale]
  local dir=$1 wm=$2 scale=${3:-} work
  mkdir -p "$dir"
  work=$(mktemp -d)
  cp "$build/shell/brimlock_scripted" "$work/brimlock"
  printf 'Provider,Id,Password\r\nbank.example.org,alice@example.org,a long pass phrase\r\n' >"$work/accounts.csv"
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
click 5030
sleep 300
layout
shot $dir/main-accounts-edit.png
click 5101
sleep 300
$(page_steps "$dir" 1 financials 11001 11002 11004 11005 "set AccountTitle=Bank
set AccountNumber1=12345678" "bank=11051 card=11052")
$(page_steps "$dir" 2 contacts 11301 11302 11304 11305 "set ContactGroup=Family
set FirstName=Ann")
$(page_steps "$dir" 3 products 11601 11602 11604 11605 "set ProductName=Editor")
page 0
sleep 300
menu 10050
wait ImportExportDialog
sleep 800
layout
shot $dir/import.png
click 10720
choose $work/accounts.csv
sleep 800
layout
shot $dir/import-file.png
end 5101
wait frame
menu 10060
wait ImportExportDialog
sleep 800
layout
shot $dir/export.png
end 5101
wait frame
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
  local environment=(HOME="$work" GDK_BACKEND=x11 NO_AT_BRIDGE=1)
  [ -n "$scale" ] && environment+=(GDK_DPI_SCALE="$scale")
  (cd "$work" && echo "$script" | env "${environment[@]}" \
    xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$start" 2>"$work/errors" |
    grep -E '^(MODAL|TIMEOUT|MISSING|UNKNOWN|LAYOUT)' || true) | tee -a "$out/report.txt"
  grep -E 'Gtk-(CRITICAL|WARNING)' "$work/errors" || true
  rm -rf "$work"
}

mkdir -p "$out"
: >"$out/report.txt"
echo "== on a desktop with a window manager: $out/desktop"
shoot "$out/desktop" yes
echo "== on a desktop with a window manager, fonts 1.25 times as large: $out/desktop-1.25x"
shoot "$out/desktop-1.25x" yes 1.25
echo "== on the bare X server: $out/bare"
shoot "$out/bare" no
ls -1 "$out/desktop" "$out/desktop-1.25x" "$out/bare"

# A cut label is a fault a user sees; a step that did not run leaves a picture untaken.
failures=$(grep -E '^(TIMEOUT|MISSING|UNKNOWN)|cuts its text' "$out/report.txt" || true)
if [ -n "$failures" ]; then
  echo "== FAILED: cut texts or steps that did not run:"
  echo "$failures"
  exit 1
fi
echo "== no cut texts"
