#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Draws the Kilobyte Hill club's logo, logo.png, with ImageMagick: a hill
# with a floppy disk rising over it like a sun, and the club's name. Drawn at
# twice the logo box (288 x 94) on a transparent ground; moonform fits it
# into its 144 x 47 box. Needs ImageMagick and the DejaVu fonts
# (fonts-dejavu-core).
#
#   sh make-logo.sh     (in this folder; rewrites logo.png)
set -eu
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
convert -size 288x94 xc:none \
  -fill 'gray(45%)' -draw 'ellipse 70,98 80,26 180,360' \
  -fill 'gray(70%)' -draw 'ellipse 70,98 60,16 180,360' \
  -fill 'gray(90%)' -draw 'roundrectangle 46,14 94,62 3,3' \
  -fill 'gray(35%)' -draw 'rectangle 58,14 82,30' \
  -fill 'gray(95%)' -draw 'rectangle 73,17 79,27' \
  -fill 'gray(35%)' -draw 'rectangle 54,40 86,60' \
  -fill 'gray(100%)' -font "$font" -pointsize 27 -draw "text 112,42 'KILOBYTE'" \
  -fill 'gray(80%)' -pointsize 27 -draw "text 150,76 'HILL'" \
  -fill 'gray(60%)' -draw 'rectangle 112,84 284,87' \
  -depth 8 PNG32:logo.png
