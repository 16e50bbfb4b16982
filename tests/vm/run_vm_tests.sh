#!/usr/bin/env bash
# run_vm_tests.sh BRIDGE GUEST_CHECKS WORK_DIR [PROGRAM...]
# The host side of the virtual machine tests. Boots Debian's own kernel in
# QEMU's emulator (this machine has no /dev/uinput and no serial port of its
# own) with a small initramfs whose /init is GUEST_CHECKS, and with:
#  - a display device of 1280 x 800 and its DRM driver, for a display mode;
#  - a second 16550A UART, the guest's ttyS1 (COM2), whose far end is a
#    pseudo-terminal here: the tablet's line.
# It answers the guest's requests on the console ("HOST: ..."), sending on
# the tablet's line at 9600 bit/s pace (the emulated UART does not pace),
# and passes the guest's "CHECK" (and "BENCH") lines on. It fails when a
# check fails, or when the guest does not finish within the time limit.
# Each PROGRAM is put in the guest too, as /its-name (the benchmark's
# floor, say).
#
# The kernel package is downloaded once into WORK_DIR/kernel (about 70 MB)
# and only what the guest needs is unpacked from it.
set -euo pipefail
bridge=$1 guest_checks=$2 work=$3
shift 3
extras=("$@")
time_limit=60
started_ns=$(date +%s%N)
mkdir -p "$work"
work=$(cd "$work" && pwd)

modules=(drivers/gpu/drm/drm.ko drivers/gpu/drm/drm_kms_helper.ko drivers/gpu/drm/ttm/ttm.ko
         drivers/gpu/drm/drm_ttm_helper.ko drivers/gpu/drm/drm_vram_helper.ko drivers/gpu/drm/tiny/bochs.ko
         drivers/input/evdev.ko drivers/input/misc/uinput.ko)

# Debian's current kernel, unpacked in part.
kernel_package=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n 1)
release=${kernel_package#linux-image-}
kernel_dir=$work/kernel/$release
if [ ! -f "$kernel_dir/ready" ]; then
  echo "== downloading $kernel_package"
  rm -rf "$work/kernel"
  mkdir -p "$kernel_dir"
  (cd "$work/kernel" && apt-get download "$kernel_package" >/dev/null 2>&1)
  deb=$(ls "$work/kernel"/linux-image-*.deb)
  ls -l "$deb"
  paths=("./boot/vmlinuz-$release")
  for module in "${modules[@]}"; do paths+=("./lib/modules/$release/kernel/$module"); done
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$kernel_dir" "${paths[@]}"
  rm -f "$deb"
  touch "$kernel_dir/ready"
fi

# The guest: GUEST_CHECKS as /init, the program, the shared libraries and
# dynamic loader both need, and the modules.
root=$work/root
rm -rf "$root"
mkdir -p "$root"/{proc,sys,dev,tmp,var/lock,modules}
cp "$guest_checks" "$root/init"
cp "$bridge" "$root/tablet-bridge"
for program in "${extras[@]}"; do cp "$program" "$root/$(basename "$program")"; done
for library in $(for program in "$bridge" "$guest_checks" "${extras[@]}"; do
                   ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}'
                 done | sort -u); do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done
for module in "${modules[@]}"; do cp "$kernel_dir/lib/modules/$release/kernel/$module" "$root/modules/"; done
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$work/initramfs.gz"

console=$work/console.log
: >"$console"
qemu_pid=""
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
  exec 3>&- 4<&- 2>/dev/null || true
}
trap cleanup EXIT

fifo=$work/console.fifo
rm -f "$fifo"
mkfifo "$fifo"
qemu-system-x86_64 -accel tcg -machine q35 -m 256 -smp 1 -display none -no-reboot -monitor none \
  -kernel "$kernel_dir/boot/vmlinuz-$release" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 quiet panic=-1" \
  -device bochs-display,xres=1280,yres=800 \
  -serial stdio -chardev pty,id=tablet -serial chardev:tablet \
  </dev/null >"$fifo" 2>"$work/qemu.err" &
qemu_pid=$!
exec 4<"$fifo"

# The tablet's line: QEMU names its pseudo-terminal first on its output.
IFS= read -r -t 10 text <&4 || true
line=$(sed -n 's#^char device redirected to \(/dev/pts/[0-9]*\) (label tablet).*$#\1#p' <<<"$text")
[ -n "$line" ] || { echo "FAILED: QEMU gave no pseudo-terminal for the tablet's line: $text"; cat "$work/qemu.err"; exit 1; }
exec 3<>"$line"
stty -F "$line" raw -echo 9600

# send HEX...: one 7-byte report a line of arguments, each followed by the
# 70 bit times it takes at 9600 bit/s (7.3 ms, rounded up).
send() {
  local report
  for report in "$@"; do
    printf "$(sed 's/\([0-9A-F][0-9A-F]\) */\\x\1/g' <<<"$report")" >&3
    sleep 0.008
  done
}

failures=0 checks=0 done=""
while IFS= read -r -t "$time_limit" text <&4; do
  text=${text%$'\r'}
  echo "$text" >>"$console"
  case $text in
    "HOST: send stale") send "E8 01 01 40 01 01 00" "E8 02 02 40 02 02 00" ;;  # the guest waits for these 14 bytes
    "HOST: send fresh") send "A0 11 22 33 44 55 66" ;;
    "HOST: send reports")
      # hover (3000, 2000); pressed there; drawn to (2000, 1000); a block of
      # unknown status; drawn to (16383, 16383); lifted; hover (-100, -100)
      send "A0 17 38 00 0F 50 00" "E8 17 38 40 0F 50 00" "E8 0F 50 40 07 68 00" "90 00 00 00 00 00 00" \
           "E8 7F 7F 40 7F 7F 00" "E0 7F 7F 00 7F 7F 00" "A0 FF 1C 00 FF 1C 00" ;;
    "HOST: send sentinel") send "A0 08 00 00 08 00 00" ;;  # hover (1024, 1024): (342, 286) on the display
    CHECK*) echo "$text"; checks=$((checks + 1)); [[ $text == *": FAILED"* ]] && failures=$((failures + 1)) ;;
    "GUEST: done"*) echo "$text"; done=1; break ;;
    GUEST* | BENCH*) echo "$text" ;;
  esac
  if (( ($(date +%s%N) - started_ns) / 1000000000 > time_limit )); then break; fi
done

elapsed_ms=$(( ($(date +%s%N) - started_ns) / 1000000 ))
if [ -z "$done" ]; then
  echo "FAILED: the guest did not finish within ${time_limit} s; its console:"
  tail -n 30 "$console"
  exit 1
fi
echo "virtual machine run: $checks checks, $failures failed, $((elapsed_ms / 1000)).$((elapsed_ms % 1000 / 100)) s in all"
[ "$checks" -gt 0 ] && [ "$failures" -eq 0 ]
