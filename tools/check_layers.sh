#!/usr/bin/env bash
# Fails when a file includes a header from a layer above its own, or when a source file lies loose in
# core/ beside its rooms. Each library lives in one folder (its concern subfolders with it); the core's
# rooms are layers of their own. The layers, lowest first, and what each may include:
#   core_app              core/app/                            core_app
#   core_crypto           core/crypto/                         core_app, core_crypto
#   core_records          core/records/                        the rooms above, core_records
#   core_pictures         core/pictures/                       the rooms above, core_pictures
#   core_store            core/store/                          the rooms above, core_store
#   core_passwords        core/passwords/                      the rooms above, core_passwords
#   core_ui               core/desktop/                        every core room, core_ui
#   exchange              web/exchange/ less windows/          every core room, exchange
#   web                   web/, web/cache/                     every core room, core_ui, exchange, web
#   controls              controls/                            all of the above, controls
#   web_windows           web/exchange/windows/                controls and below, web_windows
#   dialogs               dialogs/                             controls and below, dialogs
#   pages                 pages/                               dialogs, web_windows and below, pages
#   shell                 shell/                               everything
# A test or benchmark sits in the folder of its code (tests/X, bench/X) and may include what that code
# may, and tests/ and bench/ helpers; one directly in tests/core/ or bench/core/ tests the core as a
# whole and may include every core room.
set -euo pipefail
cd "$(dirname "$0")/.."

core_rooms="core_app core_crypto core_records core_pictures core_store core_passwords"

layer_of() {
  case "$1" in
    core/app/*) echo core_app ;;
    core/crypto/*) echo core_crypto ;;
    core/records/*) echo core_records ;;
    core/pictures/*) echo core_pictures ;;
    core/store/*) echo core_store ;;
    core/passwords/*) echo core_passwords ;;
    core/desktop/*) echo core_ui ;;
    core/*/*) echo unknown_room ;;
    core/*) echo core ;;
    web/exchange/windows/*) echo web_windows ;;
    web/exchange/*) echo exchange ;;
    web/*) echo web ;;
    controls/*) echo controls ;;
    dialogs/*) echo dialogs ;;
    pages/*) echo pages ;;
    shell/*) echo shell ;;
    tests/* | bench/*) echo helpers ;;
    *) echo other ;;
  esac
}

allowed() {
  local room rooms=""
  case "$1" in
    core_*)
      [ "$1" = core_ui ] && { echo "$core_rooms core_ui"; return; }
      for room in $core_rooms; do
        rooms="$rooms $room"
        [ "$room" = "$1" ] && break
      done
      echo "$rooms" ;;
    core) echo "$core_rooms" ;;
    exchange) echo "$core_rooms exchange" ;;
    web) echo "$core_rooms core_ui exchange web" ;;
    controls) echo "$core_rooms core_ui exchange web controls" ;;
    web_windows) echo "$core_rooms core_ui exchange web controls web_windows" ;;
    dialogs) echo "$core_rooms core_ui exchange web controls dialogs" ;;
    pages) echo "$core_rooms core_ui exchange web controls web_windows dialogs pages" ;;
    shell) echo "$core_rooms core_ui exchange web controls web_windows dialogs pages shell" ;;
  esac
}

problems=0
while IFS= read -r file; do
  case "$file" in
    core/*/*) ;;
    core/*)
      echo "$file: lies loose in core/; it belongs in the room of its concern" >&2
      problems=$((problems + 1)) ;;
  esac
  if [ "$(layer_of "${file#tests/}")" = unknown_room ] || [ "$(layer_of "${file#bench/}")" = unknown_room ]; then
    echo "$file: lies in a core room the layer check does not know; add it to tools/check_layers.sh" >&2
    problems=$((problems + 1))
  fi
  case "$file" in
    tests/*) own=$(layer_of "${file#tests/}") ; extra=" helpers" ;;
    bench/*) own=$(layer_of "${file#bench/}") ; extra=" helpers" ;;
    *) own=$(layer_of "$file") ; extra="" ;;
  esac
  # Test and benchmark helpers outside a library's folder (tests/support, tests/fuzz, bench/) may use
  # every layer.
  [ "$own" = other ] || [ "$own" = helpers ] && own=shell
  may=" $(allowed "$own")$extra "
  while IFS=: read -r line header; do
    target=$(layer_of "$header")
    [ "$target" = other ] && continue
    if [[ "$may" != *" $target "* ]]; then
      echo "$file:$line: includes $header (layer $target) from layer $own" >&2
      problems=$((problems + 1))
    fi
  done < <(awk '/^[ \t]*#[ \t]*include[ \t]*"[^"]*\/[^"]*"/ {
    split($0, part, "\""); print FNR ":" part[2] }' "$file")
done < <(git ls-files '*.cpp' '*.h' '*.inc' | grep -E '^(core|web|controls|dialogs|pages|shell|tests|bench)/')

if [ "$problems" -ne 0 ]; then
  echo "layer check: $problems problem(s): an include reaching above its layer, or a file out of its room" >&2
  exit 1
fi
echo "layer check: every include stays within its layer or below"
