#!/usr/bin/env bash
# The Windows program runs on a bare Windows: a 32-bit console program that
# imports only the system's kernel32, user32 and C runtime, with no MinGW
# DLL beside it.
set -euo pipefail
exe=$1
headers=$(i686-w64-mingw32-objdump -p "$exe")
fail=0
grep -q '^architecture: i386' <<<"$(i686-w64-mingw32-objdump -f "$exe")" || { echo "not an i386 program"; fail=1; }
grep -Eq '^Magic[[:space:]]+010b' <<<"$headers" || { echo "not PE32"; fail=1; }
grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$headers" || { echo "not a console program"; fail=1; }
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | LC_ALL=C sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.dll USER32.dll msvcrt.dll " ] || { echo "imports: $imports"; fail=1; }
exit $fail
