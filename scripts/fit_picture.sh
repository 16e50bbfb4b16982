#!/usr/bin/env bash
# The picture of docs/fit.png: the tablet's whole active area (its border
# and quarters, docs/area.strokes) drawn through the bridge on a 1920 x 1080
# screen, in navy with the fixed rules, then in red with --fit. Made as the
# demo is (scripts/demo.sh: the virtual tablet, the bridge, and the demo's
# window), on an Xvfb of its own of that size. Writes build-demo/fit.png, or
# the file given.
set -euo pipefail
cd "$(dirname "$0")/.."
picture=$(realpath -m "${1:-build-demo/fit.png}")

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
  echo "fit_picture: gave up waiting for \"$pattern\" in $file" >&2
  exit 1
}

start_xvfb 1920x1080
build-demo/drawing-window "$picture" 1920x1080 >"$work/window" &
started_pids+=($!)
window_pid=$!
wait_for_line "$work/window" '^ready'

# draw_area [OPTION]: the area's strokes through the bridge, with OPTION.
draw_area() {
  build-demo/virtual-tablet --strokes docs/area.strokes >"$work/tablet" &
  started_pids+=($!)
  local tablet_pid=$! bridge_pid
  wait_for_line "$work/tablet" '^/dev/'
  ln -sfn "$(head -n 1 "$work/tablet")" build-demo/dev/ttyS0
  echo 1 | build-demo/tablet-bridge "$@" 2>/dev/null &
  started_pids+=($!)
  bridge_pid=$!
  wait_for_line "$work/tablet" '^sent '
  sleep 0.5  # the last reports through the bridge and the X server
  kill "$bridge_pid"  # first, so that its line does not close under it
  wait "$bridge_pid" 2>/dev/null || true
  wait "$tablet_pid" 2>/dev/null || true
}

draw_area
kill -USR2 "$window_pid"
wait_for_line "$work/window" '^ink 1'
draw_area --fit

kill -USR1 "$window_pid"
wait "$window_pid" || true
grep -q '^saved' "$work/window" || { echo "fit_picture: the drawing was not saved" >&2; exit 1; }
echo "fit_picture: the tablet's area with the fixed rules (navy) and with --fit (red), saved as $picture"
