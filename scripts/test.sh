#!/usr/bin/env bash
# Builds the bridge, its packages and every test, then runs the tests twice:
# built with g++, and built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer. The first run also tests the 32-bit Windows
# program, cross-built with MinGW-w64, under Wine in a prefix of its own, and
# the packages as their users get them. Warnings fail the build. The tests
# get an X server of their own (Xvfb).
#
# Every build is in a folder of this script's own under build-test/ and is
# given all its settings each time, so that what ran before (scripts/run.sh
# in build/, a build by hand) never changes what is built or tested here.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

source scripts/services.sh
use_wine_prefix "$PWD/build-test/windows/wineprefix"
start_xvfb 5600x4700  # large enough for the tablet's whole range (5484 x 4586 pixels)

common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABLET_BRIDGE_WERROR=ON -DBUILD_TESTING=ON -DTABLET_BRIDGE_BENCH=OFF)

build_and_test() {
  local dir=$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" "${common[@]}" -DSERIAL_DEVICE_PREFIX=/dev/ttyS -DCOM_LINK_FOLDER=/dev "$@" >/dev/null
  cmake --build "$dir"
  (cd "$dir" && ctest --output-on-failure --timeout 300)
}

echo "== build-test/windows"
cmake -S . -B build-test/windows "${common[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake >/dev/null
cmake --build build-test/windows

bash scripts/package.sh

build_and_test build-test/gcc -DCMAKE_CXX_COMPILER=g++ -DTABLET_BRIDGE_SANITIZE=OFF \
  -DTABLET_BRIDGE_WIN32_BUILD="$PWD/build-test/windows" -DTABLET_BRIDGE_PACKAGES="$PWD/packages"
echo "== build-test/bench"  # the benchmarks build without the tests
cmake -S . -B build-test/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLET_BRIDGE_WERROR=ON -DBUILD_TESTING=OFF \
  -DTABLET_BRIDGE_BENCH=ON -DTABLET_BRIDGE_WIN32_BUILD="$PWD/build-test/windows" >/dev/null
cmake --build build-test/bench

build_and_test build-test/sanitize -DCMAKE_CXX_COMPILER=clang++ -DTABLET_BRIDGE_SANITIZE=ON \
  -DTABLET_BRIDGE_WIN32_BUILD= -DTABLET_BRIDGE_PACKAGES= -DFUZZ_SECONDS=20
