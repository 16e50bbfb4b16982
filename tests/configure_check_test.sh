#!/usr/bin/env bash
# configure_check_test.sh SOURCE_DIR
# The device prefix (and the folder of comN links, checked the same way) is
# checked when the build is configured: a path that is not absolute, or
# holds a quote, backslash, semicolon or line end, is refused by name; a good
# one reaches the layer's generated header as it is.
set -u
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# configure PREFIX [CMAKE OPTION...]
configure() {
  local prefix=$1
  shift
  rm -rf "$scratch/build"
  cmake -S "$source_dir" -B "$scratch/build" -G Ninja -DBUILD_TESTING=OFF "-DSERIAL_DEVICE_PREFIX=$prefix" "$@" \
    >"$scratch/log" 2>&1
}

for prefix in 'dev/ttyUSB' '/dev/tty"USB' '/dev/tty\USB' '/dev/ttyUSB;x' $'/dev/tty\nUSB' ''; do
  if configure "$prefix"; then
    echo "FAILED: the prefix \"$prefix\" was accepted"
    failures=$((failures + 1))
  elif ! grep -q "SERIAL_DEVICE_PREFIX must be an absolute path" "$scratch/log"; then
    echo "FAILED: the prefix \"$prefix\" was refused without saying why:"
    cat "$scratch/log"
    failures=$((failures + 1))
  fi
done

if configure /dev/ttyS -DCOM_LINK_FOLDER='/dev;x'; then
  echo "FAILED: the folder of comN links \"/dev;x\" was accepted"
  failures=$((failures + 1))
elif ! grep -q "COM_LINK_FOLDER must be an absolute path" "$scratch/log"; then
  echo "FAILED: the folder of comN links \"/dev;x\" was refused without saying why"
  failures=$((failures + 1))
fi

good='/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port'
if ! configure "$good"; then
  echo "FAILED: the prefix \"$good\" was refused:"
  cat "$scratch/log"
  failures=$((failures + 1))
elif ! grep -qxF "constexpr char SERIAL_DEVICE_PREFIX[] = \"$good\";" "$scratch/build/linux_system/serial_device_names.h"; then
  echo "FAILED: the prefix did not reach the generated header as it is"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "every prefix was checked as it should be"
exit "$failures"
