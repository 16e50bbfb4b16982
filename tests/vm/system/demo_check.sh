#!/usr/bin/env bash
# demo_check.sh WORK_DIR
# Shows the system test bed working end to end: builds the root if it is
# not built yet, makes a payload (demo/, a small .deb, and a uinput pointer
# program built here) and boots it; the guest's side is demo/entry. Passes
# when every check in the guest passed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { echo "usage: $0 WORK_DIR" >&2; exit 2; }
work=$1
"$here/make_root.sh" "$work"
work=$(cd "$work" && pwd)
# shellcheck source=vm.sh
source "$here/vm.sh"

payload=$work/system/demo-payload
rm -rf "$payload"
mkdir -p "$payload"
cp -a "$here/demo/entry" "$here/demo/root" "$payload/"
cc -O2 -Wall -Werror -o "$payload/uinput_pointer" "$here/demo/uinput_pointer.c"

# A .deb that depends on what ours does: the guest must install it with
# dpkg -i, with no network, from what the root holds.
package=$work/system/demo-package
rm -rf "$package"
mkdir -p "$package/DEBIAN" "$package/usr/share/bed-demo"
echo "installed by the test bed's payload" >"$package/usr/share/bed-demo/installed"
cat >"$package/DEBIAN/control" <<CONTROL
Package: bed-demo
Version: 1.0
Architecture: amd64
Maintainer: test bed <root@localhost>
Depends: libx11-6, libxtst6, libevdev2, libdrm2, libstdc++6
Description: test bed demonstration package
 Installed in the guest to show that a payload's .deb installs offline.
CONTROL
dpkg-deb --root-owner-group --build "$package" "$payload/bed-demo_1.0_amd64.deb" >/dev/null
rm -rf "$package"

# The demonstration's own host action: "HOST: usb-listed NAME" succeeds
# when QEMU's monitor lists the adapter NAME as plugged.
host_usb_listed() {
  local listing
  listing=$(vm_hmp info usb) || return 1
  grep -q "ID: $1\b" <<<"$listing" || { echo "QEMU lists no USB device $1: $listing" >&2; return 1; }
}

vm_run "$work" "$payload"
