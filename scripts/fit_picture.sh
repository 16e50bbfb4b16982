#!/usr/bin/env bash
# The picture of docs/fit.png: the tablet's whole active area (its border
# and quarters, docs/area.strokes) drawn through the bridge on a 1920 x 1080
# screen, in navy with the fixed rules, then in red with --fit. Made as the
# demo is (scripts/demo_parts.sh: the virtual tablet, the bridge, and the
# demo's window), on an Xvfb of its own of that size. Writes
# build-demo/fit.png, or the file given.
set -euo pipefail
cd "$(dirname "$0")/.."
picture=$(realpath -m "${1:-build-demo/fit.png}")
source scripts/demo_parts.sh
mkdir -p "$(dirname "$picture")"

start_xvfb 1920x1080
start_drawing_window "$picture" 1920x1080
draw docs/area.strokes
kill -USR2 "$window_pid"
wait_for_line "$work/window" '^ink 1'
draw docs/area.strokes --fit
save_drawing
echo "fit_picture: the tablet's area with the fixed rules (navy) and with --fit (red), saved as $picture"
