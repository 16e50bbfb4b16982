#!/usr/bin/env bash
# Whether this machine runs 32-bit x86 programs, found out by running one:
# a 96-byte i386 program that only exits with status 42. Some kernels are
# built or booted without 32-bit support, and then 32-bit Wine cannot run
# either. Exits 0 when it ran; otherwise exits 1 and says why on standard
# output, in words that finish the sentence "32-bit Wine cannot run here: ".
#
# TABLET_BRIDGE_PRETEND_NO_32BIT=1 answers no without trying, so that the
# path for such machines can be tried on one that has 32-bit support.
set -u
if [ "${TABLET_BRIDGE_PRETEND_NO_32BIT:-}" = 1 ]; then
  echo "TABLET_BRIDGE_PRETEND_NO_32BIT=1 pretends that this machine cannot run 32-bit programs"
  exit 1
fi
probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
# The ELF header, one loadable segment, and: mov eax, 1; mov ebx, 42; int 0x80 (exit 42).
printf '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00'\
'\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00'\
'\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00'\
'\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
chmod +x "$probe"
why=$("$probe" 2>&1)
status=$?
[ "$status" -eq 42 ] && exit 0
echo "this machine cannot run 32-bit programs (a tiny i386 program gave status $status${why:+: ${why##*: }})"
exit 1
