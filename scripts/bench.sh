#!/usr/bin/env bash
# Measures what the bridge adds to the line's own delay and prints one table
# (see the README's Performance section). Needs root: the Linux program is
# given its pseudo-terminal as COM7 in a private mount namespace. Takes about
# two minutes, most of it keeping up with the line for 60 s. Arguments go to
# bridge-bench (--keep-up-seconds N, --latency-reports N).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh bench

source scripts/services.sh
use_wine_prefix "$PWD/build-win32/wineprefix"
start_xvfb 5600x4700

cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win32 --target tablet-bridge >/dev/null
[ -d "$WINEPREFIX" ] || { wineboot --init && wineserver --wait; } >/dev/null 2>&1
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLET_BRIDGE_BENCH=ON \
      -DTABLET_BRIDGE_WIN32_BUILD="$PWD/build-win32" >/dev/null
cmake --build build-bench --target bridge-bench >/dev/null

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo
build-bench/bench/bridge-bench "$@"
