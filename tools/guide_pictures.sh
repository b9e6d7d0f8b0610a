#!/usr/bin/env bash
# Takes the user's guide's pictures again: runs tools/screenshots.sh (which fails on any cut or hidden
# text) and copies the pictures the guide shows into docs/pictures/, reduced to 256 colours. The
# notification menu and the About box are shot full screen and are cut to their corner here.
#   bash tools/guide_pictures.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
shots=build/guide-screenshots
bash tools/screenshots.sh "$shots" "${1:-build/test}"
pictures=(
  main-window:main-window-accounts-saved welcome:dialog-welcome new-database:dialog-database-initialization
  sign-in:dialog-sign-in signed-out:main-window-signed-out accounts-add:main-window-accounts-add
  accounts-edit:main-window-accounts-edit touch-launcher:launcher
  financial-bank-account:main-window-financials-add-bank financial-card:main-window-financials-add-card
  contacts-edit:main-window-contacts-edit products-form:main-window-products-edit import-dialog:dialog-import
  import-mapped:dialog-import-file export-dialog:dialog-export settings:dialog-settings users:dialog-users
  backup:dialog-backup portable-copy:dialog-portable-copy change-password:dialog-change-password
  import-refused-rows:dialog-import-refused-rows import-progress:dialog-import-progress
  damaged-database:message-damaged-database
)
for pair in "${pictures[@]}"; do
  convert "$shots/${pair#*:}.png" -colors 256 "PNG8:docs/pictures/${pair%%:*}.png"
done
convert "$shots/notification-menu.png" -crop 700x330+0+0 +repage -colors 256 PNG8:docs/pictures/notification-menu.png
convert "$shots/dialog-about.png" -crop 462x162+450+355 +repage -colors 256 PNG8:docs/pictures/about.png
echo "docs/pictures/ taken again from $shots"
