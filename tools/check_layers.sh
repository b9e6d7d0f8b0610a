#!/usr/bin/env bash
# Fails when a file includes a header from a layer above its own. Each library lives in one folder
# (its concern subfolders with it); the layers, lowest first, and what each may include:
#   core                  core/ less core/desktop/             core
#   core_ui               core/desktop/                        core, core_ui
#   exchange              web/exchange/ less windows/          core, exchange
#   web                   web/, web/cache/                     core, core_ui, exchange, web
#   controls              controls/                            all of the above, controls
#   web_windows           web/exchange/windows/                controls and below, web_windows
#   dialogs               dialogs/                             controls and below, dialogs
#   pages                 pages/                               dialogs, web_windows and below, pages
#   shell                 shell/                               everything
# A test or benchmark sits in the folder of its code (tests/X, bench/X) and may include what that code
# may, and tests/ and bench/ helpers.
set -euo pipefail
cd "$(dirname "$0")/.."

layer_of() {
  case "$1" in
    core/desktop/*) echo core_ui ;;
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
  case "$1" in
    core) echo "core" ;;
    core_ui) echo "core core_ui" ;;
    exchange) echo "core exchange" ;;
    web) echo "core core_ui exchange web" ;;
    controls) echo "core core_ui exchange web controls" ;;
    web_windows) echo "core core_ui exchange web controls web_windows" ;;
    dialogs) echo "core core_ui exchange web controls dialogs" ;;
    pages) echo "core core_ui exchange web controls web_windows dialogs pages" ;;
    shell) echo "core core_ui exchange web controls web_windows dialogs pages shell" ;;
  esac
}

problems=0
while IFS= read -r file; do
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
  echo "layer check: $problems include(s) reach a layer above their own" >&2
  exit 1
fi
echo "layer check: every include stays within its layer or below"
