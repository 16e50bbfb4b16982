#!/bin/sh
# make_prefix.sh WINE: makes the Wine prefix WINEPREFIX of the width
# WINEARCH says (win32 or win64) for WINE to run programs in, unless it is
# there already. A prefix of the other width, left by an earlier run with
# other Wine packages, is made anew.
set -eu
wine=$1
if [ -f "$WINEPREFIX/system.reg" ] && ! grep -qx "#arch=$WINEARCH" "$WINEPREFIX/system.reg"; then
  echo "making $WINEPREFIX anew: it is not a $WINEARCH prefix"
  rm -rf "$WINEPREFIX"
fi
"$wine" wineboot --init
wineserver --wait
