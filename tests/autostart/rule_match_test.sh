#!/usr/bin/env bash
# rule_match_test.sh AUTOSTART_SCRIPT TABLET_BRIDGE
# What the rules that tablet-bridge-autostart writes match, for adapters no
# test machine has: multi-port adapters (two USB interfaces of one serial
# number; four ports on one interface), adapters without a serial number,
# an ACM modem's second interface. The script runs on a copy whose /etc
# paths lead into a scratch folder, with udevadm answering as udev does for
# each device of the table below (its properties, and its attribute walk
# with the usb-serial parent's port_number), and systemctl, modprobe and
# systemd-sysusers doing nothing; id says root. Each device of the table is then matched
# against the rules written, as udev matches them (tests/vm/system checks
# the same with the real udev on the adapters QEMU makes).
# Each failed check is named; the exit status counts them.
set -u
[ $# -eq 2 ] || { echo "usage: $0 AUTOSTART_SCRIPT TABLET_BRIDGE" >&2; exit 2; }
script=$1
program=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

mkdir -p "$scratch/bin" "$scratch/devices" "$scratch/etc/udev/rules.d" "$scratch/etc/modules-load.d" "$scratch/etc/default" \
         "$scratch/run/systemd/system"
# Its files, systemd's mark that it runs, and /dev/uinput (none here) in the scratch folder.
# The serial links it looks at for other adapters plugged in (none here), too.
sed -e "s#/etc/#$scratch/etc/#g" -e "s#/run/systemd/system#$scratch&#" -e "s#^UINPUT=/dev/uinput#UINPUT=$scratch/dev/uinput#" -e "s#^PROGRAM=.*#PROGRAM=$program#" \
    -e "s#^SERIAL_LINKS=/dev/serial#SERIAL_LINKS=$scratch/dev/serial#" \
    "$script" >"$scratch/autostart"
rules=$scratch/etc/udev/rules.d/61-tablet-bridge-autostart.rules
# udevadm answers for the device in $STUB_DEVICE; anything else it is asked
# (control, trigger) does nothing.
cat >"$scratch/bin/udevadm" <<'STUB'
#!/bin/sh
case "$*" in
  *--query=property*) cat "$STUB_DEVICE/properties" ;;
  *--attribute-walk*) cat "$STUB_DEVICE/walk" ;;
esac
STUB
for command in systemctl modprobe systemd-sysusers; do printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/$command"; done
# The script wants root; nothing here needs it.
printf '#!/bin/sh\necho 0\n' >"$scratch/bin/id"
chmod +x "$scratch"/bin/*
autostart() { PATH="$scratch/bin:$PATH" STUB_DEVICE=$scratch/devices/$1 sh "$scratch/autostart" "${@:2}"; }

# The devices: an id, the tty's kernel name, udev's ID_SERIAL,
# ID_SERIAL_SHORT, ID_USB_INTERFACE_NUM and ID_PATH, the port_number of its
# usb-serial parent ("-": none, as for ttyACM), whether the test sets it up
# (set) or not (-), and the one adapter whose rule must match it: its name
# as udev's link in /dev/serial/by-id or /dev/serial/by-path ("-": none).
devices="
dual0      ttyUSB0 Example_Dual_RS232_0A1B 0A1B 00 pci-0000:00:14.0-usb-0:2:1.0 0 -   -
dual1      ttyUSB1 Example_Dual_RS232_0A1B 0A1B 01 pci-0000:00:14.0-usb-0:2:1.1 0 set usb-Example_Dual_RS232_0A1B-if01-port0
quad2      ttyUSB4 Example_Quad_UART_Q9    Q9   00 pci-0000:00:14.0-usb-0:3:1.0 2 -   -
quad3      ttyUSB5 Example_Quad_UART_Q9    Q9   00 pci-0000:00:14.0-usb-0:3:1.0 3 set usb-Example_Quad_UART_Q9-if00-port3
plain      ttyUSB2 1a86_USB_Serial         -    00 pci-0000:00:14.0-usb-0:4:1.0 0 set pci-0000:00:14.0-usb-0:4:1.0-port0
plain_twin ttyUSB3 1a86_USB_Serial         -    00 pci-0000:00:14.0-usb-0:5:1.0 0 -   -
plain_sock ttyUSB2 Example_GPS_G7          G7   00 pci-0000:00:14.0-usb-0:4:1.0 0 -   -
bare1      ttyUSB6 Example_Quad_UART       -    00 pci-0000:00:14.0-usb-0:6:1.0 1 -   -
bare2      ttyUSB7 Example_Quad_UART       -    00 pci-0000:00:14.0-usb-0:6:1.0 2 set pci-0000:00:14.0-usb-0:6:1.0-port2
modem0     ttyACM0 Example_Modem_M1        M1   00 pci-0000:00:14.0-usb-0:7:1.0 - -   -
modem2     ttyACM1 Example_Modem_M1        M1   02 pci-0000:00:14.0-usb-0:7:1.2 - set usb-Example_Modem_M1-if02
own        ttyUSB8 Example_USB_UART_A1     A1   00 pci-0000:00:14.0-usb-0:8:1.0 0 set usb-Example_USB_UART_A1-if00-port0
own_moved  ttyUSB8 Example_USB_UART_A1     A1   00 pci-0000:00:14.0-usb-0:9:1.0 0 -   usb-Example_USB_UART_A1-if00-port0
other      ttyUSB9 Example_USB_UART_B2     B2   00 pci-0000:00:14.0-usb-0:8:1.0 0 -   -
"

# Makes the device's answers: its properties, and its attribute walk as
# udevadm prints it (the tty, its usb-serial port when it has one, its USB
# interface).
while read -r id kernel serial serial_short interface path port _; do
  [ -n "$id" ] || continue
  dir=$scratch/devices/$id
  mkdir -p "$dir"
  usb_device=${path##*usb-0:}
  usb_device=1-${usb_device%%:*}
  usb_interface=$usb_device:${path##*:}
  {
    echo "DEVNAME=/dev/$kernel"
    echo "SUBSYSTEM=tty"
    echo "ID_BUS=usb"
    echo "ID_SERIAL=$serial"
    [ "$serial_short" = - ] || echo "ID_SERIAL_SHORT=$serial_short"
    echo "ID_USB_INTERFACE_NUM=$interface"
    echo "ID_PATH=$path"
  } >"$dir/properties"
  {
    echo "  looking at device '/devices/pci0000:00/0000:00:14.0/usb1/$usb_device/$usb_interface/$kernel/tty/$kernel':"
    echo "    KERNEL==\"$kernel\""
    echo '    SUBSYSTEM=="tty"'
    echo '    DRIVER==""'
    echo
    if [ "$port" != - ]; then
      echo "  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1/$usb_device/$usb_interface/$kernel':"
      echo "    KERNELS==\"$kernel\""
      echo '    SUBSYSTEMS=="usb-serial"'
      echo '    DRIVERS=="ftdi_sio"'
      echo '    ATTRS{latency_timer}=="16"'
      echo "    ATTRS{port_number}==\"$port\""
      echo
    fi
    echo "  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1/$usb_device/$usb_interface':"
    echo "    KERNELS==\"$usb_interface\""
    echo '    SUBSYSTEMS=="usb"'
    echo "    DRIVERS==\"$([ "$port" = - ] && echo cdc_acm || echo ftdi_sio)\""
    echo "    ATTRS{bInterfaceNumber}==\"$interface\""
    echo
  } >"$dir/walk"
done <<<"$devices"

# matching ID: the names of the adapters whose rules match device ID, as
# udev matches a rule: every test of it holds, the device's own keys on the
# device, and SUBSYSTEMS, KERNELS, DRIVERS and ATTRS all on one device of
# the walk, the tty or a parent. A test this does not know, or a pattern
# rather than a plain value, is an error.
matching() {
  local dir=$scratch/devices/$1
  awk -v properties="$dir/properties" -v walk="$dir/walk" '
    # KERNELS, SUBSYSTEMS, DRIVERS and ATTRS{...} are KERNEL,
    # SUBSYSTEM, DRIVER and ATTR{...} of the device or a parent.
    function singular(key) { if (key ~ /^ATTRS\{/) return "ATTR" substr(key, 6); sub(/S$/, "", key); return key }
    BEGIN {
      while ((getline line < properties) > 0) { eq = index(line, "="); env[substr(line, 1, eq - 1)] = substr(line, eq + 1) }
      blocks = 0
      while ((getline line < walk) > 0) {
        if (line ~ /looking at/) { blocks++; continue }
        if (line !~ /^ *[A-Z]+(\{[^}]*\})?=="/) continue
        key = line; sub(/^ */, "", key); sub(/==".*/, "", key)
        value = line; sub(/^[^"]*"/, "", value); sub(/"$/, "", value)
        at[blocks, singular(key)] = value
      }
    }
    /^#/ { name = substr($0, 3); next }
    /^$/ { next }
    {
      n = split($0, tests, /, */)
      ok = 1; parent_tests = 0
      for (i = 1; i <= n; i++) {
        t = tests[i]
        if (t !~ /^[^"]*(==|!=)"/) continue  # an assignment
        key = t; sub(/(==|!=)".*/, "", key)
        op = (t ~ /^[^"]*!="/) ? "!=" : "=="
        value = t; sub(/^[^"]*"/, "", value); sub(/"$/, "", value)
        if (value ~ /[*?[|]/) { print "a pattern in the rule: " t > "/dev/stderr"; exit 2 }
        if (key ~ /^ENV\{/) have = env[substr(key, 5, length(key) - 5)]
        else if (key == "SUBSYSTEM" || key == "KERNEL" || key ~ /^ATTR\{/) have = at[1, key]
        else if (key ~ /^(SUBSYSTEMS|KERNELS|DRIVERS|ATTRS\{.*\})$/) {
          parent_key[++parent_tests] = singular(key); parent_value[parent_tests] = value; parent_op[parent_tests] = op
          continue
        } else { print "a test not known here: " t > "/dev/stderr"; exit 2 }
        if ((op == "==") != (have == value)) ok = 0
      }
      if (ok && parent_tests > 0) {
        found = 0
        for (b = 1; b <= blocks && !found; b++) {
          all = 1
          for (p = 1; p <= parent_tests; p++)
            if ((parent_op[p] == "==") != (at[b, parent_key[p]] == parent_value[p])) all = 0
          found = all
        }
        ok = found
      }
      if (ok) print name
    }' "$rules"
}

# Each device the table sets up, one after the other, into one rules file.
while read -r id _ _ _ _ _ _ set_up _; do
  [ "$set_up" = set ] || continue
  autostart "$id" /dev/null >"$scratch/out" 2>&1 || fail "set up $id: $(cat "$scratch/out")"
done <<<"$devices"
echo "--- the rules written:"
cat "$rules"

# expect_matches WHEN: each device of the table against the rules, the one
# adapter of its row matching it or none ("-"); an adapter in GONE is
# expected to match nothing any more.
expect_matches() {
  local when=$1 gone=${2:-} id expected got status
  while read -r id _ _ _ _ _ _ _ expected; do
    [ -n "$id" ] || continue
    [[ " $gone " == *" $expected "* ]] && expected=-
    got=$(matching "$id" 2>"$scratch/match.err") || { fail "$when: matching $id: $(cat "$scratch/match.err")"; continue; }
    [ -n "$got" ] || got=-
    [ "$got" = "$expected" ] || fail "$when: $id is matched by $(tr '\n' ' ' <<<"$got"), wanted $expected"
  done <<<"$devices"
}
expect_matches "set up"

# --list names each adapter set up as its rule's comment does.
autostart - --list >"$scratch/list" 2>&1 || fail "--list: $(cat "$scratch/list")"
while read -r id _ _ _ _ _ _ set_up expected; do
  [ "$set_up" = set ] || continue
  grep -qF -- "  $expected" "$scratch/list" || fail "--list does not name $expected: $(cat "$scratch/list")"
done <<<"$devices"

# --remove for an adapter that is not plugged in: by its name as --list
# shows it, or by the /dev/serial link that led to it; a name that was
# never set up is refused and changes nothing. Nothing is plugged in here:
# the stub's device is never asked for (no device is given).
removed=""
while read -r argument status gone; do
  [ -n "$argument" ] || continue
  before=$(cat "$rules")
  autostart - --remove "$argument" >"$scratch/out" 2>&1
  got=$?
  [ "$got" = "$status" ] || fail "--remove $argument: status $got, wanted $status: $(cat "$scratch/out")"
  if [ "$gone" = - ]; then
    [ "$before" = "$(cat "$rules")" ] || fail "--remove $argument changed the rules"
    grep -qF usb-Example_USB_UART_A1-if00-port0 "$scratch/out" ||
      fail "--remove $argument does not say which adapters are set up: $(cat "$scratch/out")"
  else
    removed+=" $gone"
  fi
  expect_matches "after --remove $argument" "$removed"
done <<<"
usb-Example_Quad_UART_Q9-if00-port3 0 usb-Example_Quad_UART_Q9-if00-port3
/dev/serial/by-path/pci-0000:00:14.0-usb-0:4:1.0-port0 0 pci-0000:00:14.0-usb-0:4:1.0-port0
/dev/ttyUSB5 1 -
"

[ "$failures" -eq 0 ] && echo "the rules match each adapter's own port and nothing else"
exit "$failures"
