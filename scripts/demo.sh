#!/usr/bin/env bash
# The bridge at work with no tablet at hand: a virtual tablet writes the word
# BONJOUR on a pseudo-terminal, the bridge drives the pointer from it, and a
# window of ours draws while the left button is down. At the end the window
# is saved as a PNG (by default build-demo/demo.png).
#
# It uses the display in DISPLAY, where the pointer will move by itself for a
# few seconds, or an Xvfb of its own when there is none. The bridge is built
# for a device folder of the demo's own (build-demo/dev/ttyS0 is COM1, and
# no /dev/com1 of the machine comes first), where the virtual tablet's
# pseudo-terminal is linked: no root needed beyond the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
picture=$(realpath -m "${1:-build-demo/demo.png}")

bash scripts/install-deps.sh demo
cmake -S . -B build-demo -G Ninja -DBUILD_TESTING=OFF -DSERIAL_DEVICE_PREFIX="$PWD/build-demo/dev/ttyS" \
      -DCOM_LINK_FOLDER="$PWD/build-demo/dev" >/dev/null
cmake --build build-demo --target tablet-bridge virtual-tablet drawing-window >/dev/null
mkdir -p build-demo/dev "$(dirname "$picture")"

source scripts/services.sh
work=$(mktemp -d)
scratch_files+=("$work")

# Waits until FILE has a line matching PATTERN, at most 30 s.
wait_for_line() {
  local file=$1 pattern=$2
  for _ in $(seq 300); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "demo: gave up waiting for \"$pattern\" in $file" >&2
  exit 1
}

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb 1280x720
  echo "demo: on an Xvfb of its own, $DISPLAY"
fi

build-demo/drawing-window "$picture" >"$work/window" &
started_pids+=($!)
window_pid=$!
wait_for_line "$work/window" '^ready'

build-demo/virtual-tablet --strokes docs/demo.strokes >"$work/tablet" &
started_pids+=($!)
wait_for_line "$work/tablet" '^/dev/'
ln -sfn "$(head -n 1 "$work/tablet")" build-demo/dev/ttyS0

echo 1 | build-demo/tablet-bridge &
started_pids+=($!)
bridge_pid=$!
wait_for_line "$work/tablet" '^sent '
# The bridge ends first: were the tablet's line to close under it, it would
# say "Erreur lors de la réception.", as it does for a tablet unplugged.
kill "$bridge_pid"
wait "$bridge_pid" 2>/dev/null || true

kill -USR1 "$window_pid"
wait "$window_pid" || true
grep -q '^saved' "$work/window" || { echo "demo: the drawing was not saved" >&2; exit 1; }
lines=$(sed -n 's/^saved \([0-9]*\) lines/\1/p' "$work/window")
echo
echo "demo: $(sed -n 's/^sent //p' "$work/tablet"), $lines lines drawn, saved as $picture"
[ "$lines" -gt 0 ] || { echo "demo: nothing was drawn" >&2; exit 1; }
