#!/usr/bin/env bash
# Installs the Debian 12 packages Brim Lock needs, if any are missing.
#   bash tools/deps.sh        what building and running the program need (tools/run.sh)
#   bash tools/deps.sh test   that, and what the tests, the benchmarks, the sanitizer and fuzzer runs and the
#                             screenshots need (tools/test.sh, tools/screenshots.sh)
# The program links wxWidgets (GTK), Crypto++, libcurl (with ca-certificates for https), gumbo (reading
# sign-in pages), zlib, libjpeg and libpng (pictures), libpsl with the public suffix list (which
# site an icon belongs to) and the XCB, X-Resource, XKB and xkbcommon headers that serve the automatic
# sign-in's key strokes; tzdata gives the time stamps their local time.
# The test set: GoogleTest and Google Benchmark; Xvfb with xauth for the windows' tests; xclip, xdotool
# and ImageMagick (pictures) drive and read them; clang with its runtime builds the fuzzers; openbox,
# wmctrl and x11-utils (xprop, xev) give the GUI tests and the screenshots a real window manager, and
# trayer a notification area for the program's icon; x11-xkb-utils (setxkbmap) gives the sign-in's tests
# keyboard layouts other than US; openssl makes the test servers' certificates; bindfs, fusefat, dosfstools
# (mkfs.vfat) and e2fsprogs (mkfs.ext4) give the database tests the file systems other programs meet it on.
set -euo pipefail
run_packages=(build-essential cmake ninja-build pkg-config libwxgtk3.2-dev libcrypto++-dev
  libcurl4-openssl-dev libgumbo-dev zlib1g-dev libjpeg-dev libpng-dev libpsl-dev publicsuffix ca-certificates tzdata libxcb1-dev libxcb-xtest0-dev
  libxcb-res0-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xclip xdotool imagemagick clang
  libclang-rt-14-dev openbox wmctrl x11-utils x11-xkb-utils trayer openssl bindfs fusefat dosfstools e2fsprogs
  libx11-dev)

case "${1:-run}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: bash tools/deps.sh [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
