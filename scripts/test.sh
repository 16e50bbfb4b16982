#!/usr/bin/env bash
# Builds the bridge and every test, then runs them twice: built with g++, and
# built with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
# The first run also tests the 32-bit Windows program, cross-built with
# MinGW-w64, under Wine in a prefix of its own (build-win32/wineprefix).
# Warnings fail the build. The tests get an X server of their own (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

source scripts/services.sh
use_wine_prefix "$PWD/build-win32/wineprefix"
start_xvfb 5600x4700  # large enough for the tablet's whole range (5484 x 4586 pixels)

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
