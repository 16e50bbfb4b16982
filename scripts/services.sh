# Sourced by the scripts: starts the services their programs need, and stops
# them, and whatever else they started, when the script ends.

started_pids=()
scratch_files=()
wine_is_ours=""

stop_services() {
  if [ -n "$wine_is_ours" ]; then
    wineserver -k 2>/dev/null || true
  fi
  # The last started first: what uses a service ends before the service does.
  local i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do kill "${started_pids[i]}" 2>/dev/null || true; done
  rm -rf "${scratch_files[@]}"
}
trap stop_services EXIT

# start_xvfb WIDTHxHEIGHT: an X server of our own, in DISPLAY once it is ready.
start_xvfb() {
  local ready display_number=""
  ready=$(mktemp -u)
  mkfifo "$ready"
  scratch_files+=("$ready")
  # -noreset: the server must not reset each time its last client leaves, or a
  # client connecting at that moment is refused.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$ready" 2>/dev/null &
  started_pids+=($!)
  read -r -t 30 display_number <"$ready" || true
  if [ -z "$display_number" ]; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$display_number"
}

# use_wine_prefix PATH [32|64]: Wine (32-bit by default, or 64-bit) runs in
# a prefix of our own, quietly, and its server is stopped with the script.
# $wine is then the command that runs a Windows program.
use_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ "${2:-32}" = 64 ]; then
    # Debian's 64-bit Wine has no command on the PATH; the loader is told where it is, as Debian's wine script does.
    wine=/usr/lib/wine/wine64
    export WINEARCH=win64 WINELOADER=$wine
  else
    wine=wine
    export WINEARCH=win32
  fi
  wine_is_ours=1
}
