#!/usr/bin/env bash
# The bridge at work with no tablet at hand: a virtual tablet writes the word
# BONJOUR on a pseudo-terminal, the bridge drives the pointer from it, and a
# window of ours draws while the left button is down. At the end the window
# is saved as a PNG (by default build-demo/demo.png).
#
# It uses the display in DISPLAY, where the pointer will move by itself for a
# few seconds, or an Xvfb of its own when there is none. No root needed
# beyond the packages (scripts/demo_parts.sh says how).
set -euo pipefail
cd "$(dirname "$0")/.."
picture=$(realpath -m "${1:-build-demo/demo.png}")
source scripts/demo_parts.sh
mkdir -p "$(dirname "$picture")"

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb 1280x720
  echo "demo: on an Xvfb of its own, $DISPLAY"
fi
start_drawing_window "$picture"
draw docs/demo.strokes
save_drawing
echo
echo "demo: $(sed -n 's/^sent //p' "$work/tablet"), $lines_drawn lines drawn, saved as $picture"
[ "$lines_drawn" -gt 0 ] || { echo "demo: nothing was drawn" >&2; exit 1; }
