#!/usr/bin/env bash
# check_fake_linked.sh EXE 32|64 RUNTIME_IMPORTS FAKED...
# The test program EXE calls the fake, not Windows: every FAKED function is
# defined in the program itself, and none is imported from KERNEL32 or
# USER32 but those in RUNTIME_IMPORTS, which MinGW's own runtime calls (a
# list as CMake gives it, separated by semicolons, each name with the size
# of its arguments as 32-bit names carry it). Says what was found.
set -euo pipefail
exe=$1 bits=$2 runtime=$3
shift 3
if [ "$bits" = 32 ]; then prefix=i686-w64-mingw32; else prefix=x86_64-w64-mingw32; fi

# "DLL Name: X" opens each DLL's list; its entries are "vma hint name".
imported=$("$prefix-objdump" -p "$exe" |
  awk '/DLL Name:/ { dll = toupper($3); next }
       (dll == "KERNEL32.DLL" || dll == "USER32.DLL") && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }')
symbols=$("$prefix-nm" --defined-only "$exe")
allowed=" $(sed -E 's/@[0-9]+//g; s/;/ /g' <<<"$runtime") "

fail=0
for name in "$@"; do
  # 32-bit names carry a leading underscore and the size of the arguments.
  if ! grep -Eq " T _?$name(@[0-9]+)?\$" <<<"$symbols"; then
    echo "$name: not defined in the program"
    fail=1
  fi
  if grep -qx "$name" <<<"$imported"; then
    if [[ "$allowed" == *" $name "* ]]; then
      echo "$name: faked, and imported only for MinGW's runtime, from our import library that has no code under the plain name"
    else
      echo "$name: imported from Windows, so the system files may call Windows instead of the fake"
      fail=1
    fi
  fi
done
exit $fail
