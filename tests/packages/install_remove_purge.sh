#!/usr/bin/env bash
# install_remove_purge.sh DEB ROOT
# The .deb's life on a Debian 12 system, as dpkg runs its scripts there:
# installed, an administrator's setup made (two adapters' options, the
# autostart rules, /etc/default/tablet-bridge), removed, installed again,
# then purged; and removed then purged from what removal leaves. Removal
# keeps every adapter's options and the administrator's defaults, and puts
# the rules where udev does not read them; installed again, the package
# finds the setup as it was (tablet-bridge-autostart --list says each
# adapter's options); a purge leaves nothing. The system is ROOT, a
# debootstrap of bookworm's minbase with the .deb's dependencies, made there
# when missing (as root, from the mirror apt uses), and entered with chroot:
# no udev or systemd runs in it, as in a container. Needs root.
# Each failed check is named; the exit status counts them.
set -u
[ $# -eq 2 ] || { echo "usage: $0 DEB ROOT" >&2; exit 2; }
deb=$1 root=$2
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (dpkg and chroot)"; exit 1; }
[ -f "$deb" ] || { echo "$0: no $deb (scripts/package.sh makes it)"; exit 1; }
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# What the .deb depends on, by package name.
depends=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//' -e 's/ //g' | grep .)
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
if [ ! -x "$root/usr/bin/dpkg" ]; then
  echo "== making $root (debootstrap, once)"
  mirror=$(apt-get indextargets --format '$(SITE)' 'Identifier: Packages' 'Codename: bookworm' 'Component: main' |
           head -n 1)
  mkdir -p "$root.cache"
  debootstrap --variant=minbase --cache-dir="$(cd "$root.cache" && pwd)" \
              --include="systemd,udev,$(tr '\n' ',' <<<"$depends")" \
              bookworm "$root" "${mirror:-http://deb.debian.org/debian}" >"$root.log" 2>&1 ||
    { echo "$0: debootstrap failed, see $root.log"; exit 1; }
fi
# A root made for an earlier .deb gets what this one depends on besides.
missing=$(for package in $depends; do
            in_root dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q ' installed$' || echo "$package"
          done)
if [ -n "$missing" ]; then
  echo "== installing in $root: $(tr '\n' ' ' <<<"$missing")"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # shellcheck disable=SC2086
  { in_root apt-get update && in_root apt-get install -y --no-install-recommends $missing; } >>"$root.log" 2>&1 ||
    { echo "$0: apt-get in $root failed, see $root.log"; exit 1; }
fi
status_of() { in_root dpkg-query -W -f '${Status}' tablet-bridge 2>/dev/null; }
rules=/etc/udev/rules.d/61-tablet-bridge-autostart.rules
kept=/etc/tablet-bridge/autostart.rules.kept
modules=/etc/modules-load.d/tablet-bridge.conf
pen=usb-Example_UART_P1-if00-port0
mouse=pci-0000:00:14.0-usb-0:3:1.0-port1
cp "$deb" "$root/tmp/tablet-bridge.deb"
trap 'rm -f "$root/tmp/tablet-bridge.deb"' EXIT
install() { in_root dpkg -i /tmp/tablet-bridge.deb >"$root.dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$root.dpkg.log")"; }
dpkg_as() { in_root dpkg "$1" tablet-bridge >"$root.dpkg.log" 2>&1 || fail "dpkg $1: $(cat "$root.dpkg.log")"; }

# The setup, as tablet-bridge-autostart writes it (udev cannot run here to
# let the command itself write it) and as an administrator writes theirs.
set_up() {
  mkdir -p "$root/etc/tablet-bridge" "$root/etc/udev/rules.d" "$root/etc/modules-load.d"
  {
    echo "# Written by tablet-bridge-autostart"
    echo 'KERNEL=="uinput", SUBSYSTEM=="misc", GROUP="tablet-bridge", MODE="0660", OPTIONS+="static_node=uinput"'
    echo "# $pen"
    echo 'SUBSYSTEM=="tty", ENV{ID_SERIAL}=="Example_UART_P1", ENV{ID_SERIAL_SHORT}=="P1", ENV{ID_USB_INTERFACE_NUM}=="00", ENV{ID_MM_DEVICE_IGNORE}="1", TAG+="systemd", ENV{SYSTEMD_WANTS}+="tablet-bridge@%k.service"'
    echo "# $mouse"
    echo 'SUBSYSTEM=="tty", ENV{ID_PATH}=="pci-0000:00:14.0-usb-0:3:1.0", SUBSYSTEMS=="usb-serial", ATTRS{port_number}=="1", ENV{ID_MM_DEVICE_IGNORE}="1", TAG+="systemd", ENV{SYSTEMD_WANTS}+="tablet-bridge@%k.service"'
  } >"$root$rules"
  printf '# options\nOPTIONS=--pen\n' >"$root/etc/tablet-bridge/$pen.conf"
  printf '# options\nOPTIONS=--fit --stretch\n' >"$root/etc/tablet-bridge/$mouse.conf"
  echo uinput >"$root$modules"
  printf '# mine\nTABLET_BRIDGE_OPTIONS=--pen\n' >"$root/etc/default/tablet-bridge"
}
# What is left of the setup.
left() { (cd "$root" && find etc/tablet-bridge etc/default/tablet-bridge "${rules#/}" "${modules#/}" "${kept#/}" \
           2>/dev/null | sort | tr '\n' ' '); }
listed() {
  in_root tablet-bridge-autostart --list >"$root.list" 2>&1
  grep -qxF "  $pen  options : --pen" "$root.list" && grep -qxF "  $mouse  options : --fit --stretch" "$root.list"
}

# A start from nothing of ours.
in_root dpkg -P tablet-bridge >/dev/null 2>&1
rm -rf "$root/etc/tablet-bridge" "$root$rules" "$root$modules" "$root/etc/default/tablet-bridge"

echo "== installed, set up, removed"
install
[ "$(status_of)" = "install ok installed" ] || fail "installed: $(status_of)"
in_root getent passwd tablet-bridge >/dev/null || fail "installed: no user tablet-bridge"
set_up
rules_text=$(cat "$root$rules")
options=$(cd "$root/etc" && cat tablet-bridge/*.conf default/tablet-bridge)
dpkg_as -r
[ "$(status_of)" = "deinstall ok config-files" ] || fail "removed: $(status_of)"
[ "$options" = "$(cd "$root/etc" && cat tablet-bridge/*.conf default/tablet-bridge 2>/dev/null)" ] ||
  fail "removed: the adapters' options or /etc/default/tablet-bridge are not kept: $(left)"
[ ! -e "$root$rules" ] || fail "removed: the rules are still where udev reads them"
[ ! -e "$root$modules" ] || fail "removed: uinput is still loaded at boot"
[ "$(cat "$root$kept" 2>/dev/null)" = "$rules_text" ] || fail "removed: the rules are not kept aside"
[ ! -e "$root/lib/systemd/system/tablet-bridge@.service" ] || fail "removed: the unit is still there"

echo "== installed again"
install
[ "$(cat "$root$rules" 2>/dev/null)" = "$rules_text" ] || fail "installed again: the rules are not back"
[ ! -e "$root$kept" ] || fail "installed again: the rules are still kept aside too"
[ "$(cat "$root$modules" 2>/dev/null)" = uinput ] || fail "installed again: uinput is not loaded at boot"
listed || fail "installed again, --list: $(cat "$root.list")"
[ "$options" = "$(cd "$root/etc" && cat tablet-bridge/*.conf default/tablet-bridge 2>/dev/null)" ] ||
  fail "installed again: the options changed"

echo "== purged"
dpkg_as -P
[ -z "$(status_of)" ] || [ "$(status_of)" = "unknown ok not-installed" ] || fail "purged: $(status_of)"
[ -z "$(left)" ] || fail "purged, left: $(left)"

echo "== removed, then purged"
install
set_up
dpkg_as -r
dpkg_as -P
[ -z "$(left)" ] || fail "removed then purged, left: $(left)"

rm -f "$root.list" "$root.dpkg.log"
[ "$failures" -eq 0 ] && echo "removed, the package keeps the setup; installed again, it finds it; purged, it leaves nothing"
exit "$failures"
