#!/usr/bin/env bash
# scripts/with-display.sh: two runs side by side get different displays, the
# command's status comes back, and the display is gone after the run ends,
# also when the run is stopped by a signal.
#   display_test.sh path/to/with-display.sh
set -euo pipefail
with_display=$1
TEST_DIR=$(mktemp -d)
trap 'rm -rf "$TEST_DIR"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Each run waits until both have their display, so they are open at the same time.
both() { echo "$DISPLAY" >"$TEST_DIR/$1"; for _ in $(seq 1 200); do [ -s "$TEST_DIR/a" ] && [ -s "$TEST_DIR/b" ] && return 0; sleep 0.05; done; return 1; }
export -f both
export TEST_DIR
"$with_display" bash -c 'both a && xdpyinfo >/dev/null' & a=$!
"$with_display" bash -c 'both b && xdpyinfo >/dev/null' & b=$!
wait "$a" || fail "first run failed"
wait "$b" || fail "second run failed"
[ "$(cat "$TEST_DIR/a")" != "$(cat "$TEST_DIR/b")" ] || fail "both runs got display $(cat "$TEST_DIR/a")"
for d in "$(cat "$TEST_DIR/a")" "$(cat "$TEST_DIR/b")"; do
  [ ! -S "/tmp/.X11-unix/X${d#:}" ] || fail "display $d still running after its run"
done

set +e
"$with_display" bash -c 'exit 7'
[ $? -eq 7 ] || fail "the command's status is lost"
set -e

# The run records its display's socket (its inode too: once the display is gone,
# a run of another test may get the same number at once).
"$with_display" bash -c 'stat -c %i "/tmp/.X11-unix/X${DISPLAY#:}" >"$TEST_DIR/c.inode"; echo "$DISPLAY" >"$TEST_DIR/c"; exec sleep 60' & c=$!
for _ in $(seq 1 200); do [ -s "$TEST_DIR/c" ] && break; sleep 0.05; done
kill -TERM "$c"
set +e
wait "$c"
[ $? -ne 0 ] || fail "a signalled run reports success"
set -e
d=$(cat "$TEST_DIR/c")
[ -s "$TEST_DIR/c.inode" ] || fail "the signalled run saw no socket of its display"
now=$(stat -c %i "/tmp/.X11-unix/X${d#:}" 2>/dev/null || true)
[ "$now" != "$(cat "$TEST_DIR/c.inode")" ] || fail "display $d still running after a signal"
echo "ok: $(cat "$TEST_DIR/a") and $(cat "$TEST_DIR/b") side by side"
