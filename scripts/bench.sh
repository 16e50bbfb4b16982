#!/usr/bin/env bash
# Measures what the bridge adds to the line's own delay and prints one table
# (see the README's Performance section). Needs root: the Linux program is
# given its pseudo-terminal as COM7 in a private mount namespace. Takes about
# two and a half minutes, most of it keeping up with the line for 60 s; the
# last row comes from a virtual machine (its kernel is downloaded once).
# Arguments go to bridge-bench (--keep-up-seconds N, --latency-reports N).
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
cmake --build build-bench --target bridge-bench uinput-bench uinput-floor >/dev/null

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo
build-bench/bench/bridge-bench "$@"

# Row 7: the bridge's uinput pointer against a floor of our own, in a
# virtual machine on Debian's kernel (this machine has no /dev/uinput).
vm_output=$(bash tests/vm/run_vm_tests.sh build-bench/tablet-bridge build-bench/bench/uinput-bench build-bench/vm \
            build-bench/bench/uinput-floor) || { echo "$vm_output" >&2; exit 1; }
read -r bridge_median floor_median bridge_p99 floor_p99 reports < <(sed -n 's/^BENCH: //p' <<<"$vm_output")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "| 7 | Latency through uinput, in a virtual machine under emulation, Linux program vs floor: median ($reports reports each) | $bridge_median ms | $floor_median ms | $(ratio "$bridge_median" "$floor_median") | | |"
echo "| 7 | Latency through uinput, in a virtual machine under emulation: 99th percentile | $bridge_p99 ms | $floor_p99 ms | $(ratio "$bridge_p99" "$floor_p99") | | |"
