#!/bin/sh
# with_com_port.sh N DEVICE PROGRAM [ARGUMENT...]
# Runs PROGRAM in a private mount namespace where /dev/comN, the device the
# Linux program opens as COMN, is a link to DEVICE: a pseudo-terminal of the
# virtual tablet, say, or a serial port under another name. Nothing is left
# behind on the machine. Needs root.
#
# DEVICE may itself be a link that the caller points elsewhere later, as a
# USB adapter plugged back in comes back under the same name. The namespace
# has a small /dev of its own, with the nodes a program needs and the real
# /dev/pts and /dev/shm.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 N DEVICE PROGRAM [ARGUMENT...]" >&2; exit 2; }
exec unshare --mount --propagation private -- sh -eu -c '
  target=/dev/com$1
  device=$2
  shift 2
  # The real /dev stays reachable under a scratch tmpfs of the namespace.
  mount -t tmpfs -o size=64k tmpfs /mnt
  hostdev=/mnt/dev
  mkdir "$hostdev"
  mount --rbind /dev "$hostdev"
  mount -t tmpfs -o mode=755,size=64k tmpfs /dev
  for node in null zero full random urandom tty; do
    touch "/dev/$node"
    mount --bind "$hostdev/$node" "/dev/$node"
  done
  mkdir /dev/pts /dev/shm
  mount --rbind "$hostdev/pts" /dev/pts
  mount --rbind "$hostdev/shm" /dev/shm
  ln -s pts/ptmx /dev/ptmx
  ln -s "$device" "$target"
  exec "$@"
' with_com_port "$@"
