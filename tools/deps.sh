#!/usr/bin/env bash
# Installs the Debian 12 packages Brim Lock needs to build, test and run, if any are missing.
# openbox, wmctrl and x11-utils (xprop) give the GUI tests and the screenshots a real window manager;
# x11-utils also has xev, and the XCB, X-Resource, XKB and xkbcommon headers serve the automatic
# sign-in's key strokes; x11-xkb-utils (setxkbmap) gives its tests keyboard layouts other than US;
# trayer gives the GUI tests a notification area for the program's icon.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libwxgtk3.2-dev libcrypto++-dev libgtest-dev libgmock-dev
  libbenchmark-dev xvfb xauth xclip xdotool imagemagick clang libclang-rt-14-dev openbox wmctrl x11-utils
  libcurl4-openssl-dev libgumbo-dev zlib1g-dev ca-certificates openssl tzdata
  libxcb1-dev libxcb-xtest0-dev libxcb-res0-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev
  x11-xkb-utils trayer)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
