# Sourced by scripts/demo.sh and scripts/fit_picture.sh: the demo's programs
# built, and the bridge run on the virtual tablet, with no root: the bridge
# is built for a device folder of the demo's own (build-demo/dev/ttyS0 is
# COM1, and no /dev/com1 of the machine comes first), where the virtual
# tablet's pseudo-terminal is linked.

bash scripts/install-deps.sh demo
cmake -S . -B build-demo -G Ninja -DBUILD_TESTING=OFF -DSERIAL_DEVICE_PREFIX="$PWD/build-demo/dev/ttyS" \
      -DCOM_LINK_FOLDER="$PWD/build-demo/dev" >/dev/null
cmake --build build-demo --target tablet-bridge virtual-tablet drawing-window >/dev/null
mkdir -p build-demo/dev

source scripts/services.sh
work=$(mktemp -d)
scratch_files+=("$work")

# wait_for_line FILE PATTERN: until FILE has a line matching PATTERN, at most 30 s.
wait_for_line() {
  local file=$1 pattern=$2
  for _ in $(seq 300); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): gave up waiting for \"$pattern\" in $file" >&2
  exit 1
}

# start_drawing_window PICTURE [WIDTHxHEIGHT]: the demo's window, in $window_pid once it is up.
start_drawing_window() {
  build-demo/drawing-window "$@" >"$work/window" &
  started_pids+=($!)
  window_pid=$!
  wait_for_line "$work/window" '^ready'
}

# draw STROKES [OPTION...]: the virtual tablet plays STROKES through the
# bridge, started with OPTION..., on COM1; returns once all is sent and drawn.
draw() {
  local strokes=$1 tablet_pid bridge_pid
  shift
  build-demo/virtual-tablet --strokes "$strokes" >"$work/tablet" &
  started_pids+=($!)
  tablet_pid=$!
  wait_for_line "$work/tablet" '^/dev/'
  ln -sfn "$(head -n 1 "$work/tablet")" build-demo/dev/ttyS0
  echo 1 | build-demo/tablet-bridge "$@" &
  started_pids+=($!)
  bridge_pid=$!
  wait_for_line "$work/tablet" '^sent '
  sleep 0.5  # the last reports through the bridge and the X server
  # The bridge ends first: were the tablet's line to close under it, it would
  # say "Erreur lors de la réception.", as it does for a tablet unplugged.
  kill "$bridge_pid"
  wait "$bridge_pid" 2>/dev/null || true
  wait "$tablet_pid" 2>/dev/null || true
}

# save_drawing: the window's drawing saved; how many lines it has in $lines_drawn.
save_drawing() {
  kill -USR1 "$window_pid"
  wait "$window_pid" || true
  grep -q '^saved' "$work/window" || { echo "$(basename "$0"): the drawing was not saved" >&2; exit 1; }
  lines_drawn=$(sed -n 's/^saved \([0-9]*\) lines/\1/p' "$work/window")
}
