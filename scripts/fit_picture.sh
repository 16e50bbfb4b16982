#!/usr/bin/env bash
# The picture of docs/fit.png: a 1920 x 1080 screen, and where the tablet's
# area lands on it, drawn through the bridge: in navy the tablet's border
# and quarters (docs/area.strokes) with the fixed rules, in red the same
# with --fit, in green the border and middle lines of the centred 16:9 part
# (docs/centred_area.strokes) with --area 0,925,10029,6566. Made as the demo
# is (scripts/demo_parts.sh: the virtual tablet, the bridge, and the demo's
# window), on an Xvfb of its own of that size; the window saves its drawing
# within a frame that says what it shows: the screen's outline, the band of
# the tablet that --fit leaves beyond the screen (the tablet is 1434 pixels
# high at --fit's scale, 10029 units over 1920 pixels), and a legend in
# English and French. Writes build-demo/fit.png, or the file given.
set -euo pipefail
cd "$(dirname "$0")/.."
picture=$(realpath -m "${1:-build-demo/fit.png}")
source scripts/demo_parts.sh
mkdir -p "$(dirname "$picture")"

# From the drawing's top-left corner; the drawing is the screen.
cat >"$work/frame" <<'FRAME'
canvas 2040 1960 60 100
text black 40 0 -45 A 1920 x 1080 screen, and where the tablet (10029 x 7492) lands on it
fill #f8dede 0 1080 1920 354
dashed firebrick 4 0 0 1919 1433
box black 4 -6 -6 1931 1091
text firebrick 32 30 1190 With --fit, the tablet's bottom band (y 5641 to 7492) lies here, beyond the screen: unused.
text firebrick 28 30 1235 Avec --fit, la bande du bas de la tablette (y 5641 à 7492) tombe ici, hors de l'écran : perdue.
box black 5 0 1480 60 24
text black 32 90 1505 The screen, 1920 x 1080.
text black 28 90 1540 L'écran, 1920 x 1080.
fill navy 0 1575 60 24
text navy 32 90 1600 No option: the program's original rules, made for 3360 x 2100: only the tablet's top-left reaches.
text navy 28 90 1635 Sans option : la règle d'origine, faite pour 3360 x 2100 ; seul le haut à gauche de la tablette sert.
fill firebrick 0 1670 60 24
text firebrick 32 90 1695 --fit: the whole tablet, one scale; its middle lands at (959, 717), its bottom band beyond.
text firebrick 28 90 1730 --fit : toute la tablette, une seule échelle ; son milieu tombe en (959, 717), sa bande du bas dehors.
fill ForestGreen 0 1765 60 24
text ForestGreen 32 90 1790 --area 0,925,10029,6566: a centred 16:9 part; its corners on the screen's, its middle the middle.
text ForestGreen 28 90 1825 --area 0,925,10029,6566 : une partie 16:9 centrée ; ses coins aux coins de l'écran, son milieu au milieu.
FRAME

start_xvfb 1920x1080
start_drawing_window "$picture" 1920x1080 "$work/frame"
draw docs/area.strokes
kill -USR2 "$window_pid"
wait_for_line "$work/window" '^ink 1'
draw docs/area.strokes --fit
kill -USR2 "$window_pid"
wait_for_line "$work/window" '^ink 2'
draw docs/centred_area.strokes --area 0,925,10029,6566
save_drawing
echo "fit_picture: the tablet's area with the fixed rules (navy), --fit (red) and a centred --area (green), saved as $picture"
