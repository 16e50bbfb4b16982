#!/usr/bin/env bash
# Builds the bridge at build/tablet-bridge, the virtual tablet beside it
# (build/virtual-tablet, for trying the bridge without a tablet) and the
# manual pages, so that `cmake --install build` works; then starts the
# bridge: it asks for the number of the COM port the tablet hangs on (COMn is
# /dev/comn when that exists, otherwise /dev/ttyS(n-1)).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tablet-bridge virtual-tablet compressed_documents >/dev/null
prefix=$(sed -n 's/^SERIAL_DEVICE_PREFIX:STRING=//p' build/CMakeCache.txt)
if [ "$prefix" != /dev/ttyS ]; then
  echo "(build/ was configured with SERIAL_DEVICE_PREFIX=$prefix: without /dev/comn, COMn is $prefix(n-1))" >&2
fi
exec build/tablet-bridge
