#!/usr/bin/env bash
# Full screen under a window manager (Xvfb with openbox): F11 and Alt+Enter each toggle it. In
# full screen the picture is the largest whole multiple of 320x240 that fits, centred on black,
# and it is the offline picture of the same tick, pixel for pixel.
# Usage: fullscreen_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare identify convert openbox xprop xlogo"
. "$(dirname "$0")/x_session.sh"
start_openbox

geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }'; }
# wait_geometry SIZE: until the window manager has given the window that size (60 s at most).
wait_geometry() {
    sized() { [ "$(geometry)" = "$1" ]; }
    wait_for 60 sized "$1"
}

# Scene 48 holds one still picture from tick 10,238 to 10,854; the screen is 1280x1024, where
# 4 x 320x240 leaves 32 rows of black above and below. The show is paused there, so that the
# picture stays while the window manager takes its time.
"$show" --data "$data" --module "$module" --start 10300 --paused --scale 3 --trace "$work/trace" &
pid=$!
wait_window || fail "no window"
wait_tick "$work/trace" 10300 || fail "the show did not reach tick 10300"
wait_geometry 960x720 || fail "the window is $(geometry), not 960x720"
"$show" --data "$data" --module "$module" --frames "$work" --at 10400 || fail "offline render"

press F11
wait_geometry 1280x1024 || fail "F11: the window is $(geometry), not the whole 1280x1024 screen"
# The picture at 4x, centred on black, once the show has drawn at the new size.
full_picture() {
    timeout 30 import -window root "$work/screen.png" || fail "no screenshot"
    convert "$work/screen.png" -crop 1280x960+0+32 +repage -sample 320x240 "$work/picture.png"
    differing=$(compare -metric AE "$work/picture.png" "$work/tick-10400.png" null: 2>&1)
    [ "$differing" = 0 ] || return 1
    for bar in 1280x32+0+0 1280x32+0+992; do
        colours=$(convert "$work/screen.png" -crop "$bar" +repage -format '%k %[fx:maxima]' info:)
        [ "$colours" = "1 0" ] || return 1
    done
}
wait_for 30 full_picture || fail "F11: $differing pixels of the 4x picture differ from the offline one, or a bar is not all black ($colours)"
echo "ok: F11 fills the screen with the picture at 4x, centred, 0 pixels differ"

press F11
wait_geometry 960x720 || fail "F11 again: the window is $(geometry), not 960x720"
echo "ok: F11 again gives back the 960x720 window"

press alt+Return
wait_geometry 1280x1024 || fail "Alt+Enter: the window is $(geometry), not the whole screen"
press alt+Return
wait_geometry 960x720 || fail "Alt+Enter again: the window is $(geometry), not 960x720"
echo "ok: Alt+Enter toggles full screen too"

press Escape
wait_exit $pid || fail "still running 60 s after Escape"
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
echo "ok: Escape"
echo "4 passed, 0 failed"
