#!/usr/bin/env bash
# Measures what the bridge adds to the line's own delay and prints one table
# (see the README's Performance section); a row that cannot be measured says
# why, and the others are measured all the same. Needs root: the Linux program is
# given its pseudo-terminal as COM7 in a private mount namespace. Takes about
# four minutes, a minute of it building and a minute keeping up with the
# line; the last rows come from a virtual machine (its kernel is downloaded
# once). Arguments go to bridge-bench (--keep-up-seconds N for row 6,
# --latency-reports N for rows 2 and 4; rows 7 and 8 take 400 reports a side).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh bench

source scripts/services.sh
# The Windows program under 32-bit Wine, or where 32-bit programs cannot
# run, its 64-bit build under 64-bit Wine, as the tests do.
if why_no_32bit=$(bash scripts/machine_runs_32bit.sh); then
  wine_bits=32 windows_build=build-win32 toolchain=cmake/mingw-w64-i686.cmake
else
  wine_bits=64 windows_build=build-win64 toolchain=cmake/mingw-w64-x86_64.cmake
  echo "Wine: row 4 and the Windows rows of row 5 run the 64-bit build under 64-bit Wine, because $why_no_32bit." >&2
fi
use_wine_prefix "$PWD/$windows_build/wineprefix" "$wine_bits"
start_xvfb 5600x4700

# Each part is built as it can be: what one cannot build only loses its own rows.
cmake -S . -B "$windows_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build "$windows_build" --target tablet-bridge >/dev/null &&
  sh tests/wine/make_prefix.sh "$wine" >/dev/null 2>&1 ||
  echo "bench: the Windows program could not be built or its Wine prefix made; its rows say so" >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLET_BRIDGE_BENCH=ON \
      -DTABLET_BRIDGE_WIN32_BUILD="$PWD/$windows_build" -DTABLET_BRIDGE_WINE_BITS="$wine_bits" >/dev/null
cmake --build build-bench --target bridge-bench uinput-bench uinput-floor >/dev/null

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo
build-bench/bench/bridge-bench "$@"

# Row 7: the bridge's uinput pointer against a floor of our own, in a
# virtual machine on Debian's kernel (this machine has no /dev/uinput).
if vm_output=$(bash tests/vm/run_vm_tests.sh build-bench/tablet-bridge build-bench/bench/uinput-bench build-bench/vm \
               build-bench/bench/uinput-floor) && grep -q '^BENCH: ' <<<"$vm_output"; then
  read -r bridge_median floor_median bridge_p99 floor_p99 reports < <(sed -n 's/^BENCH: //p' <<<"$vm_output")
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  echo "| 7 | Latency through uinput, in a virtual machine under emulation, Linux program vs floor: median ($reports reports each) | $bridge_median ms | $floor_median ms | $(ratio "$bridge_median" "$floor_median") | | |"
  echo "| 7 | Latency through uinput, in a virtual machine under emulation: 99th percentile | $bridge_p99 ms | $floor_p99 ms | $(ratio "$bridge_p99" "$floor_p99") | | |"
  if grep -q '^BENCH-PEN: ' <<<"$vm_output"; then
    read -r bridge_median floor_median bridge_p99 floor_p99 reports < <(sed -n 's/^BENCH-PEN: //p' <<<"$vm_output")
    echo "| 8 | Latency of the pen (--pen) through uinput, in a virtual machine under emulation, Linux program vs floor: median ($reports reports each) | $bridge_median ms | $floor_median ms | $(ratio "$bridge_median" "$floor_median") | | |"
    echo "| 8 | Latency of the pen through uinput: 99th percentile | $bridge_p99 ms | $floor_p99 ms | $(ratio "$bridge_p99" "$floor_p99") | | |"
    if grep -q '^BENCH-PEN-EVENTS: ' <<<"$vm_output"; then
      read -r bridge_median floor_median bridge_p99 floor_p99 reports < <(sed -n 's/^BENCH-PEN-EVENTS: //p' <<<"$vm_output")
      echo "| 8 | Latency of the pen vs a floor writing each event by itself (as the program did): median | $bridge_median ms | $floor_median ms | $(ratio "$bridge_median" "$floor_median") | <= 1.05 | $(awk -v a="$bridge_median" -v b="$floor_median" 'BEGIN { print a <= 1.05 * b ? "yes" : "**no**" }') |"
      echo "| 8 | Latency of the pen vs a floor writing each event by itself: 99th percentile | $bridge_p99 ms | $floor_p99 ms | $(ratio "$bridge_p99" "$floor_p99") | | |"
    fi
  else
    echo "| 8 | Latency of the pen (--pen) through uinput | not measured: the virtual machine gave no figure (above) | | | | |"
  fi
else
  echo "$vm_output" >&2
  echo "| 7 | Latency through uinput, in a virtual machine under emulation | not measured: the virtual machine's run failed (above) | | | | |"
  echo "| 8 | Latency of the pen (--pen) through uinput | not measured: the virtual machine's run failed (above) | | | | |"
fi
