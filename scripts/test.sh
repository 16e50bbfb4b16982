#!/usr/bin/env bash
# Builds the bridge, its packages and every test, then runs the tests twice:
# built with g++, and built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer. The first run also tests the Windows program,
# cross-built with MinGW-w64, under Wine in a prefix of its own, and the
# packages as their users get them. Warnings fail the build. The tests get
# an X server of their own (Xvfb).
#
# The Windows program ships as a 32-bit program and runs under 32-bit Wine.
# A machine that cannot run 32-bit programs (found out by running one) runs
# the same Windows tests on a 64-bit build of the same sources under 64-bit
# Wine instead; the 32-bit build is still made and checked as a file. One
# line says which.
#
# Every stage runs even when an earlier one failed; a table at the end gives
# each stage's result and time, and what was skipped and why. The exit
# status is 1 when any stage failed.
#
# Every build is in a folder of this script's own under build-test/ and is
# given all its settings each time, so that what ran before (scripts/run.sh
# in build/, a build by hand) never changes what is built or tested here.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

source scripts/services.sh
if why_no_32bit=$(bash scripts/machine_runs_32bit.sh); then
  wine_bits=32 wine_build=build-test/windows
  echo "Wine: the 32-bit Windows program (build-test/windows) runs under 32-bit Wine: this machine runs 32-bit programs."
else
  wine_bits=64 wine_build=build-test/windows64
  echo "Wine: the Windows tests run the 64-bit build (build-test/windows64) under 64-bit Wine, because $why_no_32bit;" \
       "the 32-bit program (build-test/windows) is built and checked as a file."
fi
use_wine_prefix "$PWD/$wine_build/wineprefix" "$wine_bits"
start_xvfb 5600x4700  # large enough for the tablet's whole range (5484 x 4586 pixels)

common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABLET_BRIDGE_WERROR=ON -DBUILD_TESTING=ON -DTABLET_BRIDGE_BENCH=OFF)

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${common[@]}" -DSERIAL_DEVICE_PREFIX=/dev/ttyS -DCOM_LINK_FOLDER=/dev "$@" >/dev/null
  cmake --build "$dir"
  (cd "$dir" && ctest --output-on-failure --timeout 300)
}

windows_builds() {
  cmake -S . -B build-test/windows "${common[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake >/dev/null
  cmake --build build-test/windows
  if [ "$wine_bits" = 64 ]; then
    cmake -S . -B build-test/windows64 "${common[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
    cmake --build build-test/windows64
  fi
}

gcc_suite() {
  build_and_test build-test/gcc -DCMAKE_CXX_COMPILER=g++ -DTABLET_BRIDGE_SANITIZE=OFF \
    -DTABLET_BRIDGE_WIN32_BUILD="$PWD/build-test/windows" -DTABLET_BRIDGE_WINE_BUILD="$PWD/$wine_build" \
    -DTABLET_BRIDGE_WINE_BITS="$wine_bits" -DTABLET_BRIDGE_PACKAGES="$PWD/packages"
}

packages() {
  bash scripts/package.sh
}

benchmark_build() {  # the benchmarks build without the tests
  cmake -S . -B build-test/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLET_BRIDGE_WERROR=ON -DBUILD_TESTING=OFF \
    -DTABLET_BRIDGE_BENCH=ON -DTABLET_BRIDGE_WIN32_BUILD="$PWD/$wine_build" -DTABLET_BRIDGE_WINE_BITS="$wine_bits" >/dev/null
  cmake --build build-test/bench
}

sanitizer_suite() {
  build_and_test build-test/sanitize -DCMAKE_CXX_COMPILER=clang++ -DTABLET_BRIDGE_SANITIZE=ON \
    -DTABLET_BRIDGE_WIN32_BUILD= -DTABLET_BRIDGE_WINE_BUILD= -DTABLET_BRIDGE_PACKAGES= -DFUZZ_SECONDS=20
}

summary=()
failed=0
# stage NAME FUNCTION [NOTE]: runs FUNCTION with errors ending it alone, and notes its result and time.
stage() {
  local name=$1 function=$2 note=${3:-} started=$SECONDS status result
  echo "== $name"
  set +e
  (set -euo pipefail; "$function")
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then result=passed; else result="FAILED ($status)"; failed=1; fi
  summary+=("$(printf '| %-22s | %-10s | %5d s | %s |' "$name" "$result" $((SECONDS - started)) "$note")")
}

stage "Windows builds" windows_builds \
  "$([ "$wine_bits" = 32 ] && echo "32-bit" || echo "32-bit, and 64-bit for 64-bit Wine")"
stage "packages" packages
stage "g++ suite" gcc_suite \
  "$([ "$wine_bits" = 32 ] && echo "Windows tests: 32-bit build, 32-bit Wine" ||
     echo "Windows tests: 64-bit build, 64-bit Wine; skipped: the zipped 32-bit program under Wine, because $why_no_32bit")"
stage "benchmark build" benchmark_build
stage "sanitizer suite" sanitizer_suite "clang, AddressSanitizer and UndefinedBehaviorSanitizer, fuzz targets"

echo
echo "| Stage                  | Result     |    Time | Notes |"
echo "|------------------------|------------|---------|-------|"
printf '%s\n' "${summary[@]}"
exit "$failed"
