#!/usr/bin/env bash
# configure_check_test.sh SOURCE_DIR
# The device prefix and the folder of comN links a build is configured with
# are checked (cmake/serial_device_names.cmake, run here alone as the build
# runs it): a path that is not absolute, or holds a quote, backslash,
# semicolon or line end, is refused by name; a good one reaches the
# generated header as it is.
set -u
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# names PREFIX FOLDER: the header written for them, or the refusal, in $scratch/log.
names() {
  rm -f "$scratch/serial_device_names.h"
  cmake "-DPREFIX=$1" "-DFOLDER=$2" "-DOUTPUT=$scratch/serial_device_names.h" \
        -P "$source_dir/cmake/serial_device_names.cmake" >"$scratch/log" 2>&1
}

while IFS='|' read -r what prefix folder; do
  [ -n "$what" ] || continue
  prefix=${prefix//\\n/$'\n'}
  if names "$prefix" "$folder"; then
    echo "FAILED: $what was accepted"
    failures=$((failures + 1))
  elif ! grep -q "$what must be an absolute path" "$scratch/log"; then
    echo "FAILED: $what (\"$prefix\", \"$folder\") was refused without saying why:"
    cat "$scratch/log"
    failures=$((failures + 1))
  fi
done <<'CASES'
SERIAL_DEVICE_PREFIX|dev/ttyUSB|/dev
SERIAL_DEVICE_PREFIX|/dev/tty"USB|/dev
SERIAL_DEVICE_PREFIX|/dev/tty\USB|/dev
SERIAL_DEVICE_PREFIX|/dev/ttyUSB;x|/dev
SERIAL_DEVICE_PREFIX|/dev/tty\nUSB|/dev
SERIAL_DEVICE_PREFIX||/dev
COM_LINK_FOLDER|/dev/ttyS|/dev;x
COM_LINK_FOLDER|/dev/ttyS|dev
CASES

good='/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port'
if ! names "$good" /dev; then
  echo "FAILED: the prefix \"$good\" was refused:"
  cat "$scratch/log"
  failures=$((failures + 1))
elif ! grep -qxF "constexpr char SERIAL_DEVICE_PREFIX[] = \"$good\";" "$scratch/serial_device_names.h"; then
  echo "FAILED: the prefix did not reach the generated header as it is"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "every prefix and folder was checked as it should be"
exit "$failures"
