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
# Every include is read, in whatever form it is written, and followed as the compiler follows it: a
# quoted one from the including file's folder first ("recordpage.h", "../../pages/recordpage.h"),
# then from the project's root, as an angled one (<pages/recordpage.h>). An include of a macro names
# no path the check can follow, and fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

core_rooms="core_app core_crypto core_records core_pictures core_store core_passwords"

# Each function sets REPLY rather than printing: the check reads thousands of includes, and a
# process for each answer made it take most of a minute on a small machine.
layer_of() {
  case "$1" in
    core/app/*) REPLY=core_app ;;
    core/crypto/*) REPLY=core_crypto ;;
    core/records/*) REPLY=core_records ;;
    core/pictures/*) REPLY=core_pictures ;;
    core/store/*) REPLY=core_store ;;
    core/passwords/*) REPLY=core_passwords ;;
    core/desktop/*) REPLY=core_ui ;;
    core/*/*) REPLY=unknown_room ;;
    core/*) REPLY=core ;;
    web/exchange/windows/*) REPLY=web_windows ;;
    web/exchange/*) REPLY=exchange ;;
    web/*) REPLY=web ;;
    controls/*) REPLY=controls ;;
    dialogs/*) REPLY=dialogs ;;
    pages/*) REPLY=pages ;;
    shell/*) REPLY=shell ;;
    tests/* | bench/*) REPLY=helpers ;;
    *) REPLY=other ;;
  esac
}

allowed() {
  local room rooms=""
  case "$1" in
    core_*)
      [ "$1" = core_ui ] && { REPLY="$core_rooms core_ui"; return; }
      for room in $core_rooms; do
        rooms="$rooms $room"
        [ "$room" = "$1" ] && break
      done
      REPLY="$rooms" ;;
    core) REPLY="$core_rooms" ;;
    exchange) REPLY="$core_rooms exchange" ;;
    web) REPLY="$core_rooms core_ui exchange web" ;;
    controls) REPLY="$core_rooms core_ui exchange web controls" ;;
    web_windows) REPLY="$core_rooms core_ui exchange web controls web_windows" ;;
    dialogs) REPLY="$core_rooms core_ui exchange web controls dialogs" ;;
    pages) REPLY="$core_rooms core_ui exchange web controls web_windows dialogs pages" ;;
    shell) REPLY="$core_rooms core_ui exchange web controls web_windows dialogs pages shell" ;;
  esac
}

# Whether a file lies where the check knows its layer.
check_place() {
  local file=$1 in_tests
  case "$file" in
    core/*/*) ;;
    core/*)
      echo "$file: lies loose in core/; it belongs in the room of its concern" >&2
      problems=$((problems + 1)) ;;
  esac
  layer_of "${file#tests/}"
  in_tests=$REPLY
  layer_of "${file#bench/}"
  if [ "$in_tests" = unknown_room ] || [ "$REPLY" = unknown_room ]; then
    echo "$file: lies in a core room the layer check does not know; add it to tools/check_layers.sh" >&2
    problems=$((problems + 1))
  fi
}

# What a file may include: sets `own` to its layer and `may` to the layers it may include, with
# " helpers" for tests and benchmarks.
file_rules() {
  local file=$1 extra=""
  case "$file" in
    tests/*) layer_of "${file#tests/}"; extra=" helpers" ;;
    bench/*) layer_of "${file#bench/}"; extra=" helpers" ;;
    *) layer_of "$file" ;;
  esac
  own=$REPLY
  # Test and benchmark helpers outside a library's folder (tests/support, tests/fuzz, bench/) may use
  # every layer.
  [ "$own" = other ] || [ "$own" = helpers ] && own=shell
  allowed "$own"
  may=" $REPLY$extra "
}

# A header's path as the compiler finds it: "dir/../x.h" and "./x.h" folded away (a path that climbs
# out of the tree keeps its leading "..", and is no layer's).
normal() {
  local IFS=/ part out=()
  set -f
  for part in $1; do
    case $part in
      '' | .) ;;
      ..)
        if [ "${#out[@]}" -gt 0 ] && [ "${out[-1]}" != .. ]; then unset 'out[-1]'; else out+=(..); fi ;;
      *) out+=("$part") ;;
    esac
  done
  set +f
  REPLY="${out[*]}"
}

# Where an include leads, as the compiler looks: a quoted one first in the including file's folder,
# then, as an angled one, in the project's root (the build's one include folder of its own). A header
# found in neither is a system or toolkit header, unless its path names a project folder.
resolve() {
  local folder=$1 form=$2 header=$3 near
  if [ "$form" = '"' ]; then
    near="$folder/$header"
    [[ "$near" == */.* ]] && { normal "$near"; near=$REPLY; }
    if [ -n "${known[$near]:-}" ]; then REPLY=$near; return; fi
  fi
  REPLY=$header
  [[ "$REPLY" == .* || "$REPLY" == */.* ]] && normal "$REPLY"
  [ -n "${known[$REPLY]:-}" ] && return
  # Neither exists: a relative path is taken where the file lies, anything else from the root.
  if [ "$form" = '"' ] && [[ "$header" == .* ]]; then REPLY=$near; fi
}

problems=0
# Every file of the tree (with those not committed yet, less what git ignores); a copy of the tree
# outside a repository is read from the disk.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t tree < <(git ls-files --cached --others --exclude-standard)
else
  mapfile -t tree < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||')
fi
declare -A known=()
for file in "${tree[@]}"; do known[$file]=1; done
mapfile -t files < <(printf '%s\n' "${tree[@]}" | grep -E '^(core|web|controls|dialogs|pages|shell|tests|bench)/.*\.(cpp|h|inc)$' |
  sort -u)
for file in "${files[@]}"; do
  check_place "$file"
done
# Every include of every file, in any form ("x.h", <dir/x.h>, "../../dir/x.h"), read in one pass:
# "file<TAB>line<TAB>form<TAB>header", the form being the opening quote or angle (or "?" for an
# include of a macro, which the check cannot follow).
current=""
while IFS=$'\t' read -r file line form header; do
  if [ "$file" != "$current" ]; then
    current=$file
    file_rules "$file"
  fi
  if [ "$form" = "?" ]; then
    echo "$file:$line: includes $header, a name the layer check cannot follow; include the header by its path" >&2
    problems=$((problems + 1))
    continue
  fi
  resolve "${file%/*}" "$form" "$header"
  layer_of "$REPLY"
  target=$REPLY
  [ "$target" = other ] && continue
  if [[ "$may" != *" $target "* ]]; then
    echo "$file:$line: includes $header (layer $target) from layer $own" >&2
    problems=$((problems + 1))
  fi
done < <(awk '
  /^[ \t]*#[ \t]*include(_next)?([ \t<"]|$)/ {
    text = $0
    sub(/^[ \t]*#[ \t]*include(_next)?[ \t]*/, "", text)
    form = substr(text, 1, 1)
    if (form == "\"") { split(substr(text, 2), part, "\""); header = part[1] }
    else if (form == "<") { split(substr(text, 2), part, ">"); header = part[1] }
    else { form = "?"; header = text; sub(/[ \t]*(\/[\/*].*)?$/, "", header) }
    print FILENAME "\t" FNR "\t" form "\t" header
  }' "${files[@]}")

if [ "$problems" -ne 0 ]; then
  echo "layer check: $problems problem(s): an include reaching above its layer, or a file out of its room" >&2
  exit 1
fi
echo "layer check: every include stays within its layer or below"
