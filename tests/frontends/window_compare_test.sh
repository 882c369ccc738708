#!/usr/bin/env bash
# The real window against the offline renderer: a screenshot of the window at a still scene,
# scaled back to 320x240, must be the offline picture of the same tick, pixel for pixel.
# Closing the window must end the show with exit status 0 (left out with "-" for the last
# argument: a Windows build under wine closes its windows its own way).
# Usage: window_compare_test.sh PATH_TO_SHOW DATA MODULE PATH_TO_CLOSE_WINDOW|-
set -u
show=$1 data=$2 module=$3 close_window=$4
x_tools="import compare identify convert"
. "$(dirname "$0")/x_session.sh"

# Scene 48 holds one still picture from tick 10,238 to 10,854.
"$show" --data "$data" --module "$module" --start s48 --scale 3 --trace "$work/trace" &
pid=$!
wait_window || { kill $pid; fail "no window"; }
# Wait until the show is a few ticks into the scene.
wait_tick "$work/trace" 10250 || { kill $pid; fail "the show did not reach scene 48"; }
sleep 0.2
import -window "$window" "$work/window.png" || { kill $pid; fail "no screenshot"; }
geometry=$(identify -format '%wx%h' "$work/window.png")
[ "$geometry" = 960x720 ] || { kill $pid; fail "window is $geometry, not 960x720"; }
convert "$work/window.png" -sample 320x240 "$work/window-small.png"
"$show" --data "$data" --module "$module" --frames "$work" --at 10400 || fail "offline render"
differing=$(compare -metric AE "$work/window-small.png" "$work/tick-10400.png" null: 2>&1)
[ "$differing" = 0 ] || fail "$differing pixels differ between the window and the offline picture"
echo "ok: the window shows the offline picture (960x720 = 3 x 320x240, 0 pixels differ)"

press Escape
wait $pid || fail "exit status $? after Escape"
echo "ok: Escape"
if [ "$close_window" = - ]; then
    echo "2 passed, 0 failed"
    exit 0
fi

# Closing the window: the window manager's close request.
"$show" --data "$data" --module "$module" &
pid=$!
wait_window || { kill $pid; fail "no window"; }
sleep 0.5
"$close_window" "$window"
for _ in $(seq 20); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { kill -9 $pid; fail "still running after the window closed"; }
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status after closing the window"
echo "ok: closing the window"
echo "3 passed, 0 failed"
