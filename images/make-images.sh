#!/usr/bin/env bash
# Draws the pictures built into Brim Lock. The PNG files are committed; run this only to change them
# (needs ImageMagick 6 and the DejaVu fonts). The build embeds the PNGs without running anything.
set -euo pipefail
cd "$(dirname "$0")"
IM=${IM:-convert}
# Small, reproducible files: no time stamps, no text chunks, 8 bits per channel with alpha.
save() { local file=$1; shift; "$IM" "$@" -strip -define png:exclude-chunks=date,time PNG32:"$file"; }

# Application picture: a white padlock on a blue rounded square.
save application.png -size 64x64 xc:none \
  -fill '#1d5fa6' -draw 'roundrectangle 2,2 61,61 12,12' \
  -fill none -stroke white -strokewidth 6 -draw 'arc 19,10 45,40 180,360' -draw 'line 19,25 19,30' \
  -draw 'line 45,25 45,30' \
  -stroke none -fill white -draw 'roundrectangle 13,29 51,55 5,5' \
  -fill '#1d5fa6' -draw 'circle 32,39 32,35' -draw 'rectangle 30,40 34,48'
save application24.png application.png -resize 24x24

# Button pictures, 16 x 16.
save add16.png -size 16x16 xc:none -fill '#2e9e3e' -draw 'circle 7.5,7.5 7.5,0.5' \
  -fill white -draw 'rectangle 6,3 9,12' -draw 'rectangle 3,6 12,9'
save cancel16.png -size 16x16 xc:none -fill '#cf3a30' -draw 'circle 7.5,7.5 7.5,0.5' \
  -stroke white -strokewidth 2.2 -draw 'line 4.5,4.5 10.5,10.5' -draw 'line 10.5,4.5 4.5,10.5'
save edit16.png -size 16x16 xc:none -stroke '#8a5a1c' -strokewidth 1 -fill '#f0b43c' \
  -draw 'polygon 3,10 10,3 13,6 6,13' -fill '#3a3a3a' -stroke none -draw 'polygon 1,15 3,10 6,13' \
  -fill '#e46a6a' -draw 'polygon 10,3 11.5,1.5 14.5,4.5 13,6'
save copy16.png -size 16x16 xc:none -stroke '#4a5a6a' -fill '#dfe7ef' -draw 'rectangle 1,1 9,11' \
  -fill white -draw 'rectangle 6,4 14,14' -stroke '#8a9aaa' -draw 'line 8,7 12,7' -draw 'line 8,9 12,9' \
  -draw 'line 8,11 11,11'
save save16.png -size 16x16 xc:none -fill '#2c4f86' -draw 'roundrectangle 1,1 14,14 2,2' \
  -fill white -draw 'rectangle 4,2 11,6' -fill '#c9d4e6' -draw 'rectangle 4,9 11,14' \
  -fill '#2c4f86' -draw 'rectangle 8,3 10,5'
save globe16.png -size 16x16 xc:none -fill '#3b8fd6' -stroke '#1d5a94' -draw 'circle 7.5,7.5 7.5,0.8' \
  -fill none -stroke white -strokewidth 1 -draw 'ellipse 7.5,7.5 3,6.5 0,360' -draw 'line 1,7.5 14,7.5' \
  -draw 'line 7.5,1 7.5,14' -draw 'line 2,4.5 13,4.5' -draw 'line 2,10.5 13,10.5'
save envelope16.png -size 16x16 xc:none -fill white -stroke '#5a6470' -draw 'rectangle 0.5,3.5 14.5,12.5' \
  -fill none -draw 'polyline 0.5,3.5 7.5,9 14.5,3.5'
save skype16.png -size 16x16 xc:none -fill '#00aff0' -draw 'circle 7.5,7.5 7.5,0.5' \
  -fill white -font DejaVu-Sans-Bold -pointsize 12 -gravity center -annotate +0+0 'S'
save gear16.png -size 16x16 xc:none -fill '#6b7680' \
  -draw 'push graphic-context translate 7.5,7.5 rectangle -1.5,-7.5 1.5,7.5 pop graphic-context' \
  -draw 'push graphic-context translate 7.5,7.5 rotate 45 rectangle -1.5,-7.5 1.5,7.5 pop graphic-context' \
  -draw 'push graphic-context translate 7.5,7.5 rotate 90 rectangle -1.5,-7.5 1.5,7.5 pop graphic-context' \
  -draw 'push graphic-context translate 7.5,7.5 rotate 135 rectangle -1.5,-7.5 1.5,7.5 pop graphic-context' \
  -draw 'circle 7.5,7.5 7.5,2' -fill none -stroke white -strokewidth 1.4 -draw 'circle 7.5,7.5 7.5,5.3'
save switch16.png -size 16x16 xc:none -fill none -stroke '#c0392b' -strokewidth 2 \
  -draw 'arc 2,2.5 13,13.5 -60,240' -draw 'line 7.5,1 7.5,7.5'

# Record kinds, 32 x 32.
save accounts32.png -size 32x32 xc:none -fill '#3b8fd6' -draw 'circle 15.5,15.5 15.5,1' \
  -fill none -stroke white -strokewidth 1.5 -draw 'ellipse 15.5,15.5 6.5,14 0,360' \
  -draw 'line 2,15.5 29,15.5' -draw 'line 15.5,2 15.5,29' -draw 'line 4,9 27,9' -draw 'line 4,22 27,22' \
  -stroke none -fill '#f0b43c' -draw 'roundrectangle 17,18 30,30 2,2' \
  -fill none -stroke '#f0b43c' -strokewidth 2 -draw 'arc 19,12 28,24 180,360'
save financials32.png -size 32x32 xc:none -fill '#2e9e3e' -draw 'roundrectangle 1,6 30,25 3,3' \
  -fill '#1e5e26' -draw 'rectangle 1,10 30,14' -fill '#f0d264' -draw 'roundrectangle 4,17 10,22 1,1' \
  -fill white -draw 'rectangle 14,19 26,20'
save contacts32.png -size 32x32 xc:none -fill '#e08a2c' -draw 'circle 15.5,10 15.5,3' \
  -draw 'ellipse 15.5,28 12,10 180,360'
save products32.png -size 32x32 xc:none -fill '#8e5ab8' -draw 'polygon 16,2 29,8 16,14 3,8' \
  -fill '#6c3f92' -draw 'polygon 3,8 16,14 16,30 3,23' -fill '#b385d9' -draw 'polygon 29,8 16,14 16,30 29,23'

# Row backgrounds, 330 x 50, one colour family per record kind; the selected row is lighter and framed.
row() {
  local name=$1 top=$2 bottom=$3 selTop=$4 selBottom=$5
  save "row-$name.png" -size 330x50 "gradient:$top-$bottom" -fill none -stroke '#00000040' -draw 'line 0,49 329,49'
  save "row-$name-selected.png" -size 330x50 "gradient:$selTop-$selBottom" -fill none -stroke '#ffffffc0' \
    -strokewidth 2 -draw 'rectangle 1,1 328,48'
}
row accounts '#2b5f96' '#163c66' '#4a8fd8' '#2b64a6'
row financials '#2d7a3a' '#184a20' '#4aaa5a' '#2b7a38'
row contacts '#9a5a1e' '#603610' '#d48a3a' '#a4621e'
row products '#6a3f8e' '#40245a' '#9a6ac4' '#6c4294'

# Welcome dialog: a mobile device and a cloud.
save ipad-icon.png -size 64x64 xc:none -fill '#30343a' -draw 'roundrectangle 12,3 51,60 6,6' \
  -fill '#8ec8f4' -draw 'rectangle 16,9 47,50' -fill '#6a7078' -draw 'circle 31.5,55.5 31.5,53.5'
save icloud-icon.png -size 64x64 xc:none -fill '#5aa8e8' -draw 'circle 24,34 24,20' -draw 'circle 40,29 40,12' \
  -draw 'circle 50,40 50,30' -draw 'circle 14,42 14,34' -draw 'rectangle 14,36 50,50' \
  -fill white -draw 'circle 24,37 24,27' -fill '#5aa8e8' -draw 'circle 24,37 24,31'
ls -l ./*.png | awk '{s+=$5} END {print NR " pictures, " s " bytes"}'
