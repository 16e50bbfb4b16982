#!/usr/bin/env bash
# Builds the bridge at build/tablet-bridge and starts it: it asks for the
# number of the COM port the tablet hangs on (COMn is /dev/ttyS(n-1)).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tablet-bridge >/dev/null
exec build/tablet-bridge
