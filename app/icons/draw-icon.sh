#!/bin/sh
# Draws the program's icon (a route with a start point and a location pin on a
# blue tile) at 192 px and scales it to the sizes the window and the taskbar
# use, each in 32-bit colour (8-bit RGBA, trassant-N.png) and in 256 colours
# (palette with transparency, trassant-N-256.png). The PNGs are committed; run
# this again only to change the picture.
set -e
cd "$(dirname "$0")"
convert -size 192x192 xc:none \
  -fill '#1d5fa6' -stroke '#0f3c6e' -strokewidth 6 -draw 'roundrectangle 6,6 185,185 34,34' \
  -fill none -stroke '#ffffff' -strokewidth 14 \
  -draw 'stroke-linecap round stroke-linejoin round path "M 34,156 C 58,118 30,100 70,92 S 118,98 124,70"' \
  -fill '#ffffff' -stroke none -draw 'circle 34,156 34,168' \
  -fill '#e8412c' -stroke '#ffffff' -strokewidth 8 \
  -draw 'path "M 136,110 C 112,80 108,72 108,58 A 28,28 0 1 1 164,58 C 164,72 160,80 136,110 Z"' \
  -fill '#ffffff' -stroke none -draw 'circle 136,58 136,70' \
  icon-192.png
for size in 48 32 24 16; do
  # -strip: no time stamps, so drawing again gives the same files.
  convert icon-192.png -filter Lanczos -resize ${size}x${size} -strip -depth 8 PNG32:trassant-$size.png
  # 255 colours without dithering (the flat tile stays flat) and one
  # transparent entry: the palette version keeps only on/off transparency.
  convert trassant-$size.png +dither -colors 255 -strip PNG8:trassant-$size-256.png
done
rm icon-192.png
