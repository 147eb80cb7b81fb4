#!/usr/bin/env bash
# Runs a command on an X display of its own: a fresh Xvfb that picks a free
# display number itself (-displayfd, so two runs side by side cannot race for
# one), reached only with this run's cookie, stopped when the command ends,
# fails or the script is signalled.
#   scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail
if (($# == 0)); then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/brisklet-display-XXXXXX")
xvfb_pid=""
cmd_pid=""
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$cmd_pid" ] && kill -0 "$cmd_pid" 2>/dev/null; then
    kill -TERM "$cmd_pid" 2>/dev/null || true
    wait "$cmd_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The server reads its cookies from this file; the display number is not known
# yet, and the server takes every entry whatever number it names.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY="$dir/Xauthority"
: >"$XAUTHORITY"
: >"$dir/server.auth"
xauth -q -f "$dir/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"

Xvfb -displayfd 3 -noreset -nolisten tcp -auth "$dir/server.auth" -screen 0 1280x1024x24 \
  3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!

# Xvfb writes the number and a line end once it accepts connections.
for _ in $(seq 1 200); do
  if grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; then break; fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-display: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
number=$(head -n1 "$dir/display")
if [ -z "$number" ]; then
  echo "with-display: Xvfb gave no display number" >&2
  exit 1
fi
xauth -q add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=":$number"

# In the background so that a signal reaches the trap at once; stdin stays the caller's.
"$@" <&0 &
cmd_pid=$!
set +e
wait "$cmd_pid"
status=$?
set -e
cmd_pid=""
exit "$status"
