# shellcheck shell=bash
# vm.sh: the host side of the system test bed, sourced by a test.
#
# It boots the root that make_root.sh built (Debian 12, systemd, udev,
# libinput) in QEMU's emulator with:
#  - the kernel console on the first UART (guest ttyS0), kept in
#    RUN/console.log;
#  - a second 16550A UART (guest ttyS1) whose far end is a pseudo-terminal
#    here, open as VM_LINE_FD (its path in VM_LINE);
#  - an xHCI USB controller on which USB serial adapters are plugged and
#    unplugged at any time through QEMU's monitor (vm_usb_plug NAME), each
#    with a fresh pseudo-terminal here as its far end;
#  - a 1280 x 800 display device, for a DRM display mode;
#  - a payload disk made from a folder the test gives (see bed-payload in
#    guest/ for what the guest does with it), and a virtio serial port,
#    "bed", on which the payload's output comes a line at a time and the
#    host answers the guest's requests.
#
# The guest's lines follow the project's convention: "CHECK name: ok",
# "CHECK name: FAILED why", "GUEST: ...", and "HOST: word args..." to ask
# the host for something. For "HOST: word args..." the host calls the
# shell function host_word (dashes become underscores) with the args, and
# answers "OK: word" on the port, or "FAILED: word: why" when the function
# returned non-zero (its last line on standard error is the why). The
# built-in actions are below (host_plug, host_unplug, host_send,
# host_send_line); a test adds its own by defining more host_ functions
# before vm_run, or redefines these.
#
# Use:
#   source tests/vm/system/vm.sh
#   host_wiggle() { ...; }              # optional: the test's own actions
#   vm_run WORK_DIR PAYLOAD_DIR         # boot, serve, power off; 0 if passed
# or, to act from the host while the guest runs, vm_start, vm_serve and
# vm_stop in turn (vm_run is just those three).
#
# Everything of a run is in WORK_DIR/system/run, made anew for each run;
# the logs stay there after it (console.log, guest.log, qmp.log, qemu.err).
# The monitor's human interface is on RUN/monitor.sock while it runs
# (socat - UNIX-CONNECT:monitor.sock, from RUN), QMP on RUN/qmp.sock
# (used by the bed itself).
#
# Settings (environment): VM_TIME_LIMIT (s, whole run, default 600),
# VM_MEMORY (MB, default 1024), VM_CPUS (default 2), VM_APPEND (added to
# the kernel's command line).

VM_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VM_TIME_LIMIT=${VM_TIME_LIMIT:-600}
VM_MEMORY=${VM_MEMORY:-1024}
VM_CPUS=${VM_CPUS:-2}
VM_APPEND=${VM_APPEND:-}

VM_RUN="" VM_QEMU_PID="" VM_SOCAT_PID=""
VM_CHANNEL_FD="" VM_REPLY_FD="" VM_QMP_TO_FD="" VM_QMP_FROM_FD="" VM_LINE_FD="" VM_LINE=""
VM_CHECKS=0 VM_FAILURES=0 VM_DONE="" VM_STARTED=0 VM_PAYLOAD_STARTED=""
VM_CHARDEVS=0
declare -A VM_USB_PTY=() VM_USB_FD=() VM_USB_CHARDEV=()
VM_QMP_EVENTS=() VM_QMP_ANSWER=""

vm_say() { echo "== $*"; }
vm_qemu_ended() { ! kill -0 "$VM_QEMU_PID" 2>/dev/null; }

# vm_wait_until SECONDS COMMAND...: polls COMMAND until it succeeds, for at
# most SECONDS; non-zero if it never did.
vm_wait_until() {
  local limit=$1 deadline
  shift
  deadline=$(( $(date +%s) + limit ))
  until "$@"; do
    (( $(date +%s) < deadline )) || return 1
    sleep 0.1
  done
}

# vm_start WORK_DIR PAYLOAD_DIR: boots the guest with PAYLOAD_DIR on its
# payload disk and returns once QEMU runs and its monitor answers.
vm_start() {
  local work=$1 payload=$2 system
  system=$(cd "$work/system" 2>/dev/null && pwd) || { echo "vm_start: no $work/system: run make_root.sh $work" >&2; return 1; }
  [ -f "$system/root.stamp" ] || { echo "vm_start: no root in $system: run make_root.sh $work" >&2; return 1; }
  [ -x "$payload/entry" ] || { echo "vm_start: $payload/entry is not an executable" >&2; return 1; }
  local package
  for package in qemu-system-x86 qemu-utils socat e2fsprogs; do
    dpkg -s "$package" 2>/dev/null | grep -q '^Status: install ok installed' && continue
    echo "== installing $package"
    apt-get install -y --no-install-recommends "$package" >/dev/null ||
      { apt-get update >/dev/null && apt-get install -y --no-install-recommends "$package" >/dev/null; } || return 1
  done
  VM_STARTED=$(date +%s%N)
  VM_RUN=$system/run
  rm -rf "$VM_RUN"
  mkdir -p "$VM_RUN"
  trap vm_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM

  # The payload disk: the test's folder, and the guest's helper functions.
  # (Each step says when it fails: vm_run calls this where errexit is off.)
  cp -a "$payload" "$VM_RUN/payload" || return 1
  mkdir -p "$VM_RUN/payload/.bed" || return 1
  cp "$VM_HERE/guest-lib.sh" "$VM_RUN/payload/.bed/guest-lib.sh" || return 1
  truncate -s "$(( $(du -sm "$VM_RUN/payload" | cut -f1) + 16 ))M" "$VM_RUN/payload.img" || return 1
  mkfs.ext4 -q -F -L payload -d "$VM_RUN/payload" "$VM_RUN/payload.img" || return 1
  rm -rf "$VM_RUN/payload"
  # Every run starts from the same root: the guest writes to a copy-on-write
  # layer that is thrown away.
  qemu-img create -q -f qcow2 -F raw -b "$system/root.img" "$VM_RUN/root.qcow2" || return 1

  # The port "bed" is a pair of FIFOs (bed.in to the guest, bed.out from it).
  # Each is opened read-write here so that neither open waits for QEMU and
  # no write here can fail for want of a reader. The same goes for QMP,
  # which socat carries between its socket and two more FIFOs.
  mkfifo "$VM_RUN/bed.in" "$VM_RUN/bed.out" "$VM_RUN/qmp.to" "$VM_RUN/qmp.from" || return 1
  exec {VM_CHANNEL_FD}<>"$VM_RUN/bed.out" {VM_REPLY_FD}<>"$VM_RUN/bed.in"
  exec {VM_QMP_TO_FD}<>"$VM_RUN/qmp.to" {VM_QMP_FROM_FD}<>"$VM_RUN/qmp.from"

  # Paths are relative to the run folder: a socket's path has a short limit.
  (cd "$VM_RUN" && exec qemu-system-x86_64 -accel tcg -machine q35 -m "$VM_MEMORY" -smp "$VM_CPUS" \
     -nodefaults -display none -no-reboot \
     -kernel "$system/vmlinuz" -initrd "$system/initramfs.gz" \
     -append "console=ttyS0 root=/dev/vda rw panic=-1 $VM_APPEND" \
     -drive file=root.qcow2,format=qcow2,if=virtio \
     -drive file=payload.img,format=raw,if=virtio,readonly=on \
     -chardev file,id=console,path=console.log -serial chardev:console \
     -chardev pty,id=line -serial chardev:line \
     -device virtio-serial-pci -chardev pipe,id=bed,path=bed -device virtserialport,chardev=bed,name=bed \
     -device qemu-xhci,id=xhci \
     -device bochs-display,xres=1280,yres=800 \
     -qmp unix:qmp.sock,server=on,wait=off \
     -monitor unix:monitor.sock,server=on,wait=off \
     </dev/null >"$VM_RUN/qemu.out" 2>"$VM_RUN/qemu.err") &
  VM_QEMU_PID=$!

  local tries
  for (( tries = 0; tries < 300; tries++ )); do
    [ -S "$VM_RUN/qmp.sock" ] && break
    kill -0 "$VM_QEMU_PID" 2>/dev/null || { echo "vm_start: QEMU ended: $(cat "$VM_RUN/qemu.err")" >&2; return 1; }
    sleep 0.1
  done
  [ -S "$VM_RUN/qmp.sock" ] || { echo "vm_start: QEMU made no monitor socket" >&2; return 1; }
  (cd "$VM_RUN" && exec socat UNIX-CONNECT:qmp.sock - <qmp.to >qmp.from 2>socat.err) &
  VM_SOCAT_PID=$!
  local greeting
  IFS= read -r -t 30 greeting <&"$VM_QMP_FROM_FD" || { echo "vm_start: QMP said nothing" >&2; return 1; }
  echo "<< $greeting" >>"$VM_RUN/qmp.log"
  vm_qmp '{"execute": "qmp_capabilities"}' || return 1

  # The second UART's pseudo-terminal, in QEMU's list of character devices.
  vm_qmp '{"execute": "query-chardev"}' || return 1
  VM_LINE=$(grep -o '{[^{}]*"label": "line"[^{}]*}' <<<"$VM_QMP_ANSWER" |
            sed -n 's/.*"filename": "pty:\([^"]*\)".*/\1/p')
  [ -n "$VM_LINE" ] || { echo "vm_start: QEMU gave no pseudo-terminal for ttyS1" >&2; return 1; }
  exec {VM_LINE_FD}<>"$VM_LINE"
  stty -F "$VM_LINE" raw -echo 9600 || return 1
  vm_say "QEMU started (pid $VM_QEMU_PID), run folder $VM_RUN, guest ttyS1 is $VM_LINE here"
}

# vm_qmp JSON: sends one QMP command; its answer's line is left in
# VM_QMP_ANSWER. Non-zero when QEMU answered with an error or not at all.
# Events that come meanwhile are kept for vm_qmp_event (which is why this
# sets a variable rather than printing: in $(...) they would be lost).
vm_qmp() {
  local answer
  VM_QMP_ANSWER=""
  echo ">> $1" >>"$VM_RUN/qmp.log"
  printf '%s\n' "$1" >&"$VM_QMP_TO_FD"
  while IFS= read -r -t 60 answer <&"$VM_QMP_FROM_FD"; do
    answer=${answer%$'\r'}
    echo "<< $answer" >>"$VM_RUN/qmp.log"
    case $answer in
      '{"return"'*) VM_QMP_ANSWER=$answer; return 0 ;;
      '{"error"'*) VM_QMP_ANSWER=$answer; echo "QMP: $answer" >&2; return 1 ;;
      *'"event"'*) VM_QMP_EVENTS+=("$answer") ;;
    esac
  done
  echo "QMP did not answer $1" >&2
  return 1
}

# vm_qmp_event PATTERN [SECONDS]: waits (30 s by default) for a QMP event
# whose line matches the glob PATTERN; an event that came before counts.
vm_qmp_event() {
  local pattern=$1 limit=${2:-30} event index deadline
  for index in "${!VM_QMP_EVENTS[@]}"; do
    # shellcheck disable=SC2053
    if [[ ${VM_QMP_EVENTS[$index]} == $pattern ]]; then unset "VM_QMP_EVENTS[$index]"; return 0; fi
  done
  deadline=$(( $(date +%s) + limit ))
  while (( $(date +%s) < deadline )); do
    IFS= read -r -t 1 event <&"$VM_QMP_FROM_FD" || continue
    event=${event%$'\r'}
    echo "<< $event" >>"$VM_RUN/qmp.log"
    # shellcheck disable=SC2053
    [[ $event == $pattern ]] && return 0
    VM_QMP_EVENTS+=("$event")
  done
  echo "no QMP event like $pattern within $limit s" >&2
  return 1
}

# vm_hmp COMMAND...: a command of the human monitor ("info usb", say),
# through QMP; prints what the monitor said.
vm_hmp() {
  local command=$* answer
  command=${command//\\/\\\\}
  command=${command//\"/\\\"}
  vm_qmp "{\"execute\": \"human-monitor-command\", \"arguments\": {\"command-line\": \"$command\"}}" || return 1
  answer=$(sed -n 's/^{"return": "\(.*\)"}$/\1/p' <<<"$VM_QMP_ANSWER")
  printf '%b' "${answer//\\r/}"
}

# vm_usb_plug NAME [SERIAL [PORT]]: plugs a USB serial adapter (QEMU's
# usb-serial, which the guest's ftdi_sio drives) with the QEMU id NAME. Its
# serial number is SERIAL, NAME when not given; "-" gives it none at all,
# as many adapters have none. PORT is the USB socket, the controller's root
# port (1 to 4), the first free one when not given. Its far end is a fresh
# pseudo-terminal, in VM_USB_PTY[NAME], open as VM_USB_FD[NAME], raw at
# 9600 bit/s.
vm_usb_plug() {
  local name=$1 serial=${2:-$1} port=${3:-} chardev pty fd
  [ -z "${VM_USB_PTY[$name]:-}" ] || { echo "$name is plugged already" >&2; return 1; }
  VM_CHARDEVS=$((VM_CHARDEVS + 1))
  chardev=$name-line$VM_CHARDEVS
  vm_qmp "{\"execute\": \"chardev-add\", \"arguments\": {\"id\": \"$chardev\", \"backend\": {\"type\": \"pty\", \"data\": {}}}}" || return 1
  pty=$(sed -n 's/.*"pty": "\([^"]*\)".*/\1/p' <<<"$VM_QMP_ANSWER")
  [ -n "$pty" ] || { echo "no pseudo-terminal in $VM_QMP_ANSWER" >&2; return 1; }
  exec {fd}<>"$pty"
  stty -F "$pty" raw -echo 9600 || return 1
  # A serial number given is the same adapter each time it is plugged, as a
  # real one is (QEMU's own would name the USB port it is on). An empty one
  # is no serial number: the kernel reads an empty string and keeps none.
  [ "$serial" = - ] && serial=""
  local properties="\"driver\": \"usb-serial\", \"id\": \"$name\", \"chardev\": \"$chardev\", \"bus\": \"xhci.0\", \"serial\": \"$serial\""
  [ -z "$port" ] || properties+=", \"port\": \"$port\""
  vm_qmp "{\"execute\": \"device_add\", \"arguments\": {$properties}}" || return 1
  VM_USB_PTY[$name]=$pty VM_USB_FD[$name]=$fd VM_USB_CHARDEV[$name]=$chardev
}

# vm_usb_unplug NAME: pulls the adapter out, waits until QEMU says it is
# gone, and closes and removes its pseudo-terminal.
vm_usb_unplug() {
  local name=$1
  [ -n "${VM_USB_PTY[$name]:-}" ] || { echo "$name is not plugged" >&2; return 1; }
  vm_qmp "{\"execute\": \"device_del\", \"arguments\": {\"id\": \"$name\"}}" || return 1
  vm_qmp_event "*\"DEVICE_DELETED\"*\"device\": \"$name\"*" 60 || return 1
  local fd=${VM_USB_FD[$name]}
  exec {fd}>&-
  vm_qmp "{\"execute\": \"chardev-remove\", \"arguments\": {\"id\": \"${VM_USB_CHARDEV[$name]}\"}}" || return 1
  unset "VM_USB_PTY[$name]" "VM_USB_FD[$name]" "VM_USB_CHARDEV[$name]"
}

# vm_bytes HEX...: writes the bytes given as hexadecimal pairs ("A0 1F 00")
# on standard output, or nothing at all when one of them is not a byte.
vm_bytes() {
  local hex bytes
  # Split on spaces on purpose: "A0 1F" and A0 1F are the same two bytes.
  read -r -a bytes <<<"$*"
  for hex in "${bytes[@]}"; do
    [[ $hex =~ ^[0-9A-Fa-f]{2}$ ]] || { echo "not a byte in hexadecimal: $hex" >&2; return 1; }
  done
  for hex in "${bytes[@]}"; do printf '%b' "\\x$hex"; done
}

# vm_usb_send NAME HEX...: bytes into adapter NAME's far end, at once (the
# emulated adapter does not pace them as a real line would).
vm_usb_send() {
  local name=$1
  shift
  [ -n "${VM_USB_FD[$name]:-}" ] || { echo "$name is not plugged" >&2; return 1; }
  vm_bytes "$@" >&"${VM_USB_FD[$name]}"
}

# vm_line_send HEX...: bytes into ttyS1's far end, at once.
vm_line_send() {
  vm_bytes "$@" >&"$VM_LINE_FD"
}

# The built-in host actions. "HOST: plug [NAME [SERIAL [PORT]]]" and
# "HOST: unplug [NAME]" (NAME defaults to "adapter"), "HOST: send NAME
# HEX...", "HOST: send-line HEX...".
host_plug() { vm_usb_plug "${1:-adapter}" "${@:2}"; }
host_unplug() { vm_usb_unplug "${1:-adapter}"; }
host_send() { vm_usb_send "$@"; }
host_send_line() { vm_line_send "$@"; }

# vm_answer WORD ARGS...: runs the host action for a "HOST:" line and
# answers the guest.
vm_answer() {
  local word=$1 action status=0
  shift
  action=host_${word//-/_}
  if ! declare -F "$action" >/dev/null; then
    echo "no host action $action" >"$VM_RUN/action.err"
    status=127
  else
    "$action" "$@" 2>"$VM_RUN/action.err" || status=$?
  fi
  if [ "$status" -eq 0 ]; then
    printf 'OK: %s\n' "$word" >&"$VM_REPLY_FD"
  else
    echo "HOST: $word failed: $(tail -n 1 "$VM_RUN/action.err")"
    printf 'FAILED: %s: %s\n' "$word" "$(tail -n 1 "$VM_RUN/action.err")" >&"$VM_REPLY_FD"
  fi
}

# vm_serve: passes the guest's lines on, counts its checks and answers its
# requests, until "GUEST: done", the time limit, or QEMU's end.
vm_serve() {
  local deadline=$(( VM_STARTED / 1000000000 + VM_TIME_LIMIT )) pending="" text words
  while :; do
    if IFS= read -r -t 2 text <&"$VM_CHANNEL_FD"; then
      text=${pending}${text%$'\r'}
      pending=""
      echo "$text" >>"$VM_RUN/guest.log"
      echo "$text"
      case $text in
        CHECK*": FAILED"*) VM_CHECKS=$((VM_CHECKS + 1)) VM_FAILURES=$((VM_FAILURES + 1)) ;;
        CHECK*) VM_CHECKS=$((VM_CHECKS + 1)) ;;
        "GUEST: payload started"*) VM_PAYLOAD_STARTED=$(date +%s%N) ;;
        "GUEST: done"*) VM_DONE=1; return 0 ;;
        "HOST: "*) read -r -a words <<<"${text#HOST: }"; vm_answer "${words[@]}" ;;
      esac
    else
      pending+=$text  # a line cut by the time-out goes on in the next read
      kill -0 "$VM_QEMU_PID" 2>/dev/null || { echo "FAILED: QEMU ended before the guest was done"; return 1; }
    fi
    if (( $(date +%s) >= deadline )); then
      echo "FAILED: the guest was not done within $VM_TIME_LIMIT s"
      return 1
    fi
  done
}

# vm_stop: waits a little for the guest's own power-off, then ends QEMU
# and everything else of the run; closes the run's files. Safe to call
# twice; vm_start makes it run on exit.
vm_stop() {
  if [ -n "$VM_QEMU_PID" ]; then
    # Once done the guest powers off, and QEMU then ends by itself.
    [ -n "$VM_DONE" ] && vm_wait_until 60 vm_qemu_ended
    if ! vm_qemu_ended; then
      kill "$VM_QEMU_PID" 2>/dev/null || true
      vm_wait_until 10 vm_qemu_ended || kill -KILL "$VM_QEMU_PID" 2>/dev/null || true
    fi
    wait "$VM_QEMU_PID" 2>/dev/null || true
    VM_QEMU_PID=""
  fi
  if [ -n "$VM_SOCAT_PID" ]; then
    kill "$VM_SOCAT_PID" 2>/dev/null || true
    wait "$VM_SOCAT_PID" 2>/dev/null || true
    VM_SOCAT_PID=""
  fi
  local fd
  for fd in "$VM_CHANNEL_FD" "$VM_REPLY_FD" "$VM_QMP_TO_FD" "$VM_QMP_FROM_FD" "$VM_LINE_FD" "${VM_USB_FD[@]}"; do
    [ -n "$fd" ] && exec {fd}>&- 2>/dev/null
  done
  VM_CHANNEL_FD="" VM_REPLY_FD="" VM_QMP_TO_FD="" VM_QMP_FROM_FD="" VM_LINE_FD=""
  VM_USB_PTY=() VM_USB_FD=() VM_USB_CHARDEV=()
  # The disks are large and of no use after the run; the logs stay.
  [ -n "$VM_RUN" ] && rm -f "$VM_RUN"/root.qcow2 "$VM_RUN"/payload.img "$VM_RUN"/*.in "$VM_RUN"/*.out \
                            "$VM_RUN"/qmp.to "$VM_RUN"/qmp.from
  return 0
}

# vm_run WORK_DIR PAYLOAD_DIR: the whole run. Succeeds when the guest was
# done, made at least one check and none failed.
vm_run() {
  local served=0 elapsed_ms boot_ms=""
  vm_start "$1" "$2" || { vm_stop; return 1; }
  vm_serve || served=$?
  if [ "$served" -ne 0 ]; then
    echo "the guest's console, last lines ($VM_RUN/console.log):"
    tail -n 40 "$VM_RUN/console.log" | sed 's/\x1b\[[0-9;]*m//g; s/^/  | /'
  fi
  vm_stop
  elapsed_ms=$(( ($(date +%s%N) - VM_STARTED) / 1000000 ))
  [ -n "$VM_PAYLOAD_STARTED" ] && boot_ms=$(( (VM_PAYLOAD_STARTED - VM_STARTED) / 1000000 ))
  echo "system test bed: $VM_CHECKS checks, $VM_FAILURES failed," \
       "$((elapsed_ms / 1000)).$((elapsed_ms % 1000 / 100)) s in all${boot_ms:+, payload started after $((boot_ms / 1000)).$((boot_ms % 1000 / 100)) s}"
  [ "$served" -eq 0 ] && [ "$VM_CHECKS" -gt 0 ] && [ "$VM_FAILURES" -eq 0 ]
}
