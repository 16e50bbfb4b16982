#!/usr/bin/env bash
# make_root.sh WORK_DIR
# Builds, once, what the system test bed boots: a Debian 12 root with
# systemd, udev and libinput as an ext4 image, Debian's own kernel, and a
# tiny initramfs that loads the few modules the kernel needs to mount that
# root (virtio block and ext4 are modules in Debian's kernel). Everything
# goes in WORK_DIR/system; a stamp made from this script, the files it puts
# in the root, the package list and the kernel's release decides whether
# the last build still stands.
#
# The root is made by debootstrap from the mirror apt already uses, with no
# network inside the guest: a test gives its .deb files on the payload disk
# and the guest installs them with dpkg -i, so every library they depend on
# must already be in the root (the PACKAGES below).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { echo "usage: $0 WORK_DIR" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: debootstrap needs root" >&2; exit 2; }
mkdir -p "$1/system"
out=$(cd "$1/system" && pwd)
started=$(date +%s)

suite=bookworm
# systemd as PID 1 with udev; dbus so that logind starts and the system
# reaches "running" rather than "degraded"; libinput's tools, its data and
# the tablet data it reads; the runtime libraries our .deb depends on.
# dbus-user-session is named because debootstrap does not pick a package
# for a virtual one: libinput's debugging window needs some session bus.
PACKAGES=(systemd systemd-sysv udev dbus dbus-user-session kmod
          libinput-tools libinput-bin
          libx11-6 libx11-xcb1 libxcb1 libxtst6 libxrandr2 libevdev2 libdrm2 libstdc++6)
# Modules the root's udev loads when it finds the hardware (and their
# dependencies, worked out below): the disks and the guest's channel,
# the USB controller and serial adapters, the input layer and the display.
ROOT_MODULES=(virtio_pci virtio_blk virtio_console crc32c_generic ext4
              xhci_pci xhci_hcd usbserial ftdi_sio
              uinput evdev bochs autofs4 binfmt_misc)
# Only these are loaded by the initramfs: what it takes to mount the root.
INITRAMFS_MODULES=(virtio_pci virtio_blk crc32c_generic ext4)

# The host tools this needs, from Debian's packages; apt's lists are read
# again once if they are missing or stale.
apt_updated=""
apt_update_once() {
  [ -n "$apt_updated" ] || apt-get update >/dev/null
  apt_updated=1
}
need() {  # need PACKAGE
  dpkg -s "$1" 2>/dev/null | grep -q '^Status: install ok installed' && return 0
  echo "== installing $1"
  apt_update_once
  apt-get install -y --no-install-recommends "$1" >/dev/null
}
for package in debootstrap e2fsprogs kmod busybox-static; do need "$package"; done

# The mirror apt takes bookworm's main from here, and the kernel apt
# would install now.
# shellcheck disable=SC2016  # $(SITE)... are apt's fields, not the shell's
mirror=$(apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
         awk -v suite="$suite" '$2 == suite && $3 == "main" {print $1; exit}')
[ -n "$mirror" ] || { echo "$0: apt has no source for $suite main" >&2; exit 1; }
current_kernel() {
  apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n 1
}
kernel_package=$(current_kernel)
[ -n "$kernel_package" ] || { apt_update_once; kernel_package=$(current_kernel); }
[ -n "$kernel_package" ] || { echo "$0: apt knows no linux-image-amd64" >&2; exit 1; }
release=${kernel_package#linux-image-}

stamp=$( { cat "$0"; find "$here/guest" -type f | sort | xargs cat;
           echo "${PACKAGES[*]} ${ROOT_MODULES[*]} ${INITRAMFS_MODULES[*]} $mirror $release"; } | sha256sum | cut -c1-16)
if [ -f "$out/root.stamp" ] && [ "$(cat "$out/root.stamp")" = "$stamp" ] \
   && [ -f "$out/root.img" ] && [ -f "$out/initramfs.gz" ] && [ -f "$out/vmlinuz" ]; then
  echo "== system root up to date ($out/root.img)"
  exit 0
fi
rm -f "$out/root.stamp"

root=$out/root

building=$out/building
unmount_root() {
  # debootstrap mounts these in the root while it runs; a failed build
  # must not leave them behind.
  local point
  for point in proc sys dev/pts dev; do
    if mountpoint -q "$root/$point" 2>/dev/null; then umount -l "$root/$point"; fi
  done
}
cleanup() {
  unmount_root
  rm -rf "$building"
}
trap cleanup EXIT
cleanup
rm -rf "$root"
mkdir -p "$out/debs" "$building"

echo "== debootstrap $suite from $mirror"
# The package cache stays in WORK_DIR so that a change to this script
# does not download everything again.
debootstrap --variant=minbase --include="$(IFS=,; echo "${PACKAGES[*]}")" \
  --cache-dir="$out/debs" "$suite" "$root" "$mirror" >"$out/debootstrap.log" 2>&1 \
  || { tail -n 30 "$out/debootstrap.log"; echo "$0: debootstrap failed (log: $out/debootstrap.log)" >&2; exit 1; }
unmount_root  # debootstrap unmounts on its own; this is for the odd case it did not

echo "== kernel $release"
(cd "$building" && apt-get download "$kernel_package" >/dev/null 2>&1)
deb=$(ls "$building"/linux-image-*.deb)
echo "   $(du -h "$deb" | cut -f1) $(basename "$deb")"
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$building" "./boot/vmlinuz-$release" "./lib/modules/$release"
rm -f "$deb"
cp "$building/boot/vmlinuz-$release" "$out/vmlinuz"
depmod -b "$building" "$release"

# modules_with_dependencies NAME...: the .ko files NAME needs, each after
# those it depends on, as paths below lib/modules/RELEASE.
modules_with_dependencies() {
  local name
  for name in "$@"; do
    modprobe -d "$building" -S "$release" --show-depends "$name" | awk '$1 == "insmod" {print $2}'
  done | sed "s#^$building/lib/modules/$release/##" | awk '!seen[$0]++'
}

# The root's modules: only those wanted, with their dependencies and the
# index files, so that udev finds them by alias and the image stays small.
mkdir -p "$root/lib/modules/$release"
mapfile -t root_modules < <(modules_with_dependencies "${ROOT_MODULES[@]}")
(cd "$building/lib/modules/$release" &&
 cp --parents "${root_modules[@]}" modules.builtin modules.builtin.modinfo modules.order \
   "$root/lib/modules/$release/")
depmod -b "$root" "$release"
echo "   ${#root_modules[@]} modules in the root"

# The initramfs: busybox, the modules in load order, and an /init that
# mounts the root and hands over to systemd.
initramfs=$building/initramfs
mkdir -p "$initramfs"/{bin,dev,proc,sys,newroot,modules}
cp /bin/busybox "$initramfs/bin/busybox"
modules_with_dependencies "${INITRAMFS_MODULES[@]}" | while read -r path; do
  cp "$building/lib/modules/$release/$path" "$initramfs/modules/"
  basename "$path" >>"$initramfs/modules/order"
done
cat >"$initramfs/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# A module that needs a processor feature the emulated CPU lacks (the
# accelerated crc32c) fails to load; the generic one stands in for it.
for module in $(cat /modules/order); do
  insmod "/modules/$module" 2>/dev/null || echo "initramfs: $module not loaded"
done
# The disk shows up once the virtio driver has probed it: wait for it,
# within a bound, rather than for a fixed time.
tries=0
while [ ! -b /dev/vda ] && [ "$tries" -lt 600 ]; do sleep 0.1; tries=$((tries + 1)); done
if ! mount -t ext4 -o rw,noatime /dev/vda /newroot; then
  echo "initramfs: cannot mount /dev/vda as the root"
  poweroff -f
fi
umount /proc /sys /dev
exec switch_root /newroot /sbin/init
INIT
chmod +x "$initramfs/init"
(cd "$initramfs" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -9 >"$out/initramfs.gz"

echo "== configuring the root"
echo bed >"$root/etc/hostname"
printf '127.0.0.1\tlocalhost\n127.0.1.1\tbed\n' >"$root/etc/hosts"
# No fsck: every run boots a fresh copy of a clean image. The payload
# disk is optional (nofail): a person may boot the root without one.
cat >"$root/etc/fstab" <<'FSTAB'
/dev/vda              /         ext4  rw,noatime                                  0 0
LABEL=payload         /payload  ext4  ro,nofail,x-systemd.device-timeout=120s     0 0
FSTAB
mkdir -p "$root/payload"
# The same machine id on every boot: without one systemd treats each boot
# as the first and runs its first-boot setup.
head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$root/etc/machine-id"
echo >>"$root/etc/machine-id"
ln -sf /lib/systemd/system/multi-user.target "$root/etc/systemd/system/default.target"
# Periodic jobs have nothing to do in a throw-away guest and would only
# compete with the test for the emulated CPU.
for unit in apt-daily.timer apt-daily-upgrade.timer dpkg-db-backup.timer e2scrub_all.timer \
            fstrim.timer e2scrub_reap.service; do
  ln -sf /dev/null "$root/etc/systemd/system/$unit"
done
# uinput is opened, not found as hardware, so udev would not load it.
echo uinput >"$root/etc/modules-load.d/bed.conf"
# The bed's own files: the unit that runs the payload, and its script.
install -m 0755 "$here/guest/bed-payload" "$root/usr/local/sbin/bed-payload"
install -m 0644 "$here/guest/bed-payload.service" "$root/etc/systemd/system/bed-payload.service"
mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
ln -sf /etc/systemd/system/bed-payload.service "$root/etc/systemd/system/multi-user.target.wants/bed-payload.service"
# What a guest never reads: documentation, manual pages, translations and
# apt's lists (the guest has no network and installs with dpkg -i).
rm -rf "$root"/usr/share/doc/* "$root"/usr/share/man/* "$root"/usr/share/info/* \
       "$root"/usr/share/locale/* "$root"/var/cache/apt/*.bin "$root"/var/lib/apt/lists/*
# systemd updates the hardware database and the linker cache on a boot
# where /usr is newer than these stamps: they are up to date here, and
# every run starts again from this image, so say so once.
for folder in etc var; do
  printf '# This file was created by the test bed builder; it holds the time /usr was last updated.\n' \
    >"$root/$folder/.updated"
  touch -r "$root/usr" "$root/$folder/.updated"
done

echo "== image"
size_mb=$(( $(du -sm "$root" | cut -f1) * 13 / 10 + 64 ))
rm -f "$out/root.img"
truncate -s "${size_mb}M" "$out/root.img"
mkfs.ext4 -q -F -L bedroot -d "$root" "$out/root.img"
rm -rf "$root"
echo "$stamp" >"$out/root.stamp"
echo "== system root ready: $out/root.img ($(du -h "$out/root.img" | cut -f1) used of ${size_mb} MB)," \
     "kernel $release, in $(( $(date +%s) - started )) s"
