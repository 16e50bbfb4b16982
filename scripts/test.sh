#!/usr/bin/env bash
# Builds the bridge and every test, then runs them twice: built with g++, and
# built with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
# The first run also tests the 32-bit Windows program, cross-built with
# MinGW-w64, under Wine in a prefix of its own (build-win32/wineprefix).
# Warnings fail the build. The tests get an X server of their own (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

# An X server large enough for the tablet's whole range (5484 x 4586 pixels).
xvfb_ready=$(mktemp -u)
mkfifo "$xvfb_ready"
Xvfb -displayfd 3 -screen 0 5600x4700x24 -nolisten tcp 3>"$xvfb_ready" 2>/dev/null &
xvfb_pid=$!
export WINEPREFIX=$PWD/build-win32/wineprefix
stop_services() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$xvfb_ready"
}
trap stop_services EXIT
display_number=""
read -r -t 30 display_number <"$xvfb_ready" || true
if [ -z "$display_number" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display_number"

build_and_test() {
  local dir=$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -G Ninja -DTABLET_BRIDGE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir"
  (cd "$dir" && ctest --output-on-failure --timeout 300)
}

echo "== build-win32"
cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DTABLET_BRIDGE_WERROR=ON >/dev/null
cmake --build build-win32

build_and_test build -DCMAKE_CXX_COMPILER=g++ -DTABLET_BRIDGE_WIN32_BUILD="$PWD/build-win32"
build_and_test build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DTABLET_BRIDGE_SANITIZE=ON -DTABLET_BRIDGE_WIN32_BUILD= -DFUZZ_SECONDS=20
