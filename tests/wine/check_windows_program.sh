#!/usr/bin/env bash
# check_windows_program.sh EXE [32|64]
# The Windows program runs on a bare Windows: a console program for 32-bit
# (the program as shipped) or 64-bit Windows (what runs under 64-bit Wine on
# a machine without 32-bit support) that imports only the system's kernel32,
# user32 and C runtime, with no MinGW DLL beside it; and whose manifest (the
# resource of type 24 and number 1 that Windows reads as the program starts)
# makes it aware of each monitor's scaling, so that its pixels are the
# screens' own.
set -euo pipefail
exe=$1 bits=${2:-32}
if [ "$bits" = 32 ]; then
  objdump=i686-w64-mingw32-objdump architecture=i386 magic=010b format=PE32
else
  objdump=x86_64-w64-mingw32-objdump architecture=i386:x86-64 magic=020b format=PE32+
fi
headers=$("$objdump" -p "$exe")
fail=0
grep -q "^architecture: $architecture," <<<"$("$objdump" -f "$exe")" || { echo "not an $architecture program"; fail=1; }
grep -Eq "^Magic[[:space:]]+$magic" <<<"$headers" || { echo "not $format"; fail=1; }
grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$headers" || { echo "not a console program"; fail=1; }
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | LC_ALL=C sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.dll USER32.dll msvcrt.dll " ] || { echo "imports: $imports"; fail=1; }
awk '/Entry: ID: 0x000018,/ {manifest = 1; next} manifest && /Entry: ID:/ {print $4; exit}' <<<"$headers" |
  grep -q '^0x000001,$' || { echo "no manifest resource"; fail=1; }
grep -aq '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor<' "$exe" ||
  { echo "the manifest does not make it aware of each monitor's scaling"; fail=1; }
exit $fail
