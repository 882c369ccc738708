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

# Scene 48 holds one still picture from tick 10,238 to 10,854. Opened paused there, the window
# comes to show that picture and keeps it: a state that holds however slowly this machine (or
# wine) gets there, where a playing show would be past the scene and at its end in 10 s.
"$show" --data "$data" --module "$module" --frames "$work" --at 10400 || fail "offline render"
"$show" --data "$data" --module "$module" --start 10400 --paused --scale 3 --trace "$work/trace" &
pid=$!
wait_window || fail "no window"
wait_tick "$work/trace" 10400 || fail "the show did not reach tick 10400"
same() {
    screenshot "$work/window.png" || fail "no screenshot"
    geometry=$(identify -format '%wx%h' "$work/window.png")
    [ "$geometry" = 960x720 ] || fail "window is $geometry, not 960x720"
    convert "$work/window.png" -sample 320x240 "$work/window-small.png"
    differing=$(compare -metric AE "$work/window-small.png" "$work/tick-10400.png" null: 2>&1)
    [ "$differing" = 0 ]
}
wait_for 30 same || fail "$differing pixels differ between the window and the offline picture"
echo "ok: the window shows the offline picture (960x720 = 3 x 320x240, 0 pixels differ)"

press Escape
wait_exit $pid || fail "still running 60 s after Escape"
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
echo "ok: Escape"
if [ "$close_window" = - ]; then
    echo "2 passed, 0 failed"
    exit 0
fi

# Closing the window: the window manager's close request, once the show is drawing.
"$show" --data "$data" --module "$module" --trace "$work/close.trace" &
pid=$!
wait_window || fail "no window"
wait_frames "$work/close.trace" 1 || fail "no frame drawn in 60 s"
"$close_window" "$window" || fail "cannot ask the window to close"
wait_exit $pid || fail "still running 60 s after the window closed"
pid=
[ "$status" -eq 0 ] || fail "exit status $status after closing the window"
echo "ok: closing the window"
echo "3 passed, 0 failed"
