#!/usr/bin/env bash
# tablet_checks.sh WORK_DIR DEB
# The tablet on a real Debian system (tests/vm/system), with the .deb DEB
# installed: the pen as libinput sees it, and starting by itself with USB
# serial adapters that the host plugs and unplugs, each with its own
# options, in the service's sandbox. The guest's side is
# tablet/entry; the host sends the adapters' reports paced as the 9600 bit/s
# line carries them (7.3 ms each; the emulated lines do not pace), and the
# pen's at once (below).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { echo "usage: $0 WORK_DIR DEB" >&2; exit 2; }
work=$1 deb=$(realpath "$2")
"$here/make_root.sh" "$work"
work=$(cd "$work" && pwd)
# shellcheck source=vm.sh
source "$here/vm.sh"

payload=$work/system/tablet-payload
rm -rf "$payload"
mkdir -p "$payload"
cp -a "$here/tablet/entry" "$payload/"
cp "$deb" "$payload/"
# The next version, for the upgrade: the same package with a higher version
# and one line more in its unit, that the restarted service shows in its
# environment. Not at the payload's top, which the guest installs first.
next=$work/system/tablet-next
rm -rf "$next"
dpkg-deb --raw-extract "$deb" "$next"
sed -i "s/^Version: .*/&+next/" "$next/DEBIAN/control"
sed -i '/^\[Service\]$/a Environment=TABLET_BRIDGE_UNIT=next' "$next/lib/systemd/system/tablet-bridge@.service"
(cd "$next" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
mkdir "$payload/upgrade"
dpkg-deb --root-owner-group --build "$next" "$payload/upgrade/" >/dev/null
rm -rf "$next"

# report STATUS X Y LEVEL: a report's seven bytes in hexadecimal, the pen at
# tablet coordinates X, Y, as the package's own virtual tablet makes them.
encoder=$work/system/virtual-tablet
rm -rf "$encoder"
mkdir -p "$encoder"
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$encoder" ./usr/bin/virtual-tablet
report() {
  "$encoder/usr/bin/virtual-tablet" --encode "$@"
}

# paced TARGET REPORT...: each report on ttyS1's line (TARGET "line") or on
# the USB adapter TARGET, then the 70 bit times it takes at 9600 bit/s.
paced() {
  local target=$1 r
  shift
  for r in "$@"; do
    if [ "$target" = line ]; then vm_line_send "$r" || return 1; else vm_usb_send "$target" "$r" || return 1; fi
    sleep 0.008
  done
}

# The pen's reports: hover; level 7, which does not press; level 8, which
# does; heavier; released; hover. Then the tablet is silent. They go at
# once: paced by this host under emulation, a report could come more than
# 100 ms after the one before, which is a pen that left the tablet.
host_pen_reports() {
  vm_line_send "$(report 0xA0 1000 1000 0)" "$(report 0xE8 3000 1000 7)" "$(report 0xE8 4000 1000 8)" \
               "$(report 0xE8 4500 1000 40)" "$(report 0xE8 5000 1000 90)" "$(report 0xE8 5500 1000 127)" \
               "$(report 0xE0 6000 1000 0)" "$(report 0xA0 6500 1000 0)"
}
host_pen_hover() {
  vm_line_send "$(report 0xA0 2000 2000 0)" "$(report 0xA0 2100 2000 0)"
}
# On the adapter: hover, pressed, drawn; the button is still down when the
# adapter is pulled out.
host_pointer_reports() {
  paced adapter "$(report 0xA0 1000 1000 0)" "$(report 0xE8 2000 1000 20)" "$(report 0xE8 3000 1500 20)"
}
# On adapter $1: hover, pressed, drawn, released.
host_draw() {
  paced "$1" "$(report 0xA0 1000 1000 0)" "$(report 0xE8 2000 1000 60)" "$(report 0xE8 3000 1500 60)" \
             "$(report 0xE8 4000 2000 60)" "$(report 0xE0 4000 2000 0)" "$(report 0xA0 4500 2000 0)"
}

vm_run "$work" "$payload"
