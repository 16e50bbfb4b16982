# shellcheck shell=bash
# guest-lib.sh: helper functions for a payload's entry script, sourced in
# the guest as "$BED_LIB". The entry's standard output goes to the host a
# line at a time; file descriptor 3 is the same port, on which the host's
# answers come back.

# say TEXT: a line the host passes on as it is.
say() { echo "GUEST: $*"; }

# pass NAME / fail NAME WHY: a check's result, counted by the host.
pass() { echo "CHECK $1: ok"; }
fail() {
  local name=$1
  shift
  echo "CHECK $name: FAILED $*"
}

# check NAME COMMAND...: passes when COMMAND succeeds; otherwise fails with
# the last line COMMAND printed and its exit status.
check() {
  local name=$1 output status=0
  shift
  output=$("$@" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    pass "$name"
  else
    fail "$name" "$(tail -n 1 <<<"$output" | cut -c1-300) (exit status $status)"
  fi
  return "$status"
}

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds, for at most
# SECONDS; non-zero if it never did. The emulated machine is slow and its
# speed varies, so waits are for a condition, with a generous bound.
wait_until() {
  local limit=$1 start=$SECONDS
  shift
  until "$@" >/dev/null 2>&1; do
    (( SECONDS - start <= limit )) || return 1
    sleep 0.1
  done
}

# ask_host WORD ARGS...: asks the host to run its action WORD, and waits
# (BED_HOST_TIMEOUT s, 120 by default) for its answer. Non-zero when the
# host failed or did not answer; the host has said why on its side.
ask_host() {
  local answer
  echo "HOST: $*"
  if ! IFS= read -r -t "${BED_HOST_TIMEOUT:-120}" answer <&3; then
    say "no answer from the host to: $*"
    return 1
  fi
  [ "$answer" = "OK: $1" ]
}
