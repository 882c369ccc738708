#!/usr/bin/env bash
# Ctrl+C ends the live show as Escape does: status 0, and --stats still prints its figures. On
# Linux that is SIGINT, caught by the show's own thread; a Windows build in wine gets it as the
# console's Ctrl+C event, caught by its console control handler.
# Usage: interrupt_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
. "$(dirname "$0")/x_session.sh"
"$show" --data "$data" --module "$module" --silent --stats --trace "$work/trace" 2>"$work/errors" &
pid=$!
wait_window || fail "no window"
wait_frames "$work/trace" 10 || fail "fewer than 10 frames drawn in 60 s"
kill -INT $pid
wait_exit $pid || fail "still running 60 s after Ctrl+C"
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Ctrl+C; it said: $(cat "$work/errors")"
# (A Windows program's lines end in \r\n.)
tr -d '\r' <"$work/errors" |
    grep -q '^show: first frame on screen .* frames in .* CPU .* peak memory .* MiB$' ||
    fail "no figures after Ctrl+C: $(cat "$work/errors")"
echo "ok: Ctrl+C ends the show with status 0 and its figures: $(head -1 "$work/errors")"
echo "1 passed, 0 failed"
