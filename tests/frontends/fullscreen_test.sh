#!/usr/bin/env bash
# Full screen under a window manager (Xvfb with openbox): F11 and Alt+Enter each toggle it. In
# full screen the picture is the largest whole multiple of 320x240 that fits, centred on black,
# and it is the offline picture of the same tick, pixel for pixel.
# Usage: fullscreen_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare identify convert openbox xprop"
. "$(dirname "$0")/x_session.sh"
XDG_CONFIG_HOME=$work XDG_CACHE_HOME=$work openbox >/dev/null 2>&1 &
# A window mapped while the window manager is still taking over the screen may never be shown
# (and SDL waits for that): start the show once openbox has announced itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }'; }
# wait_geometry SIZE: up to 5 s for the window manager to give the window that size.
wait_geometry() {
    for _ in $(seq 50); do
        [ "$(geometry)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# Scene 48 holds one still picture from tick 10,238 to 10,854; the screen is 1280x1024, where
# 4 x 320x240 leaves 32 rows of black above and below.
"$show" --data "$data" --module "$module" --start s48 --scale 3 --trace "$work/trace" &
pid=$!
wait_window || fail "no window"
wait_tick "$work/trace" 10250 || fail "the show did not reach scene 48"
wait_geometry 960x720 || fail "the window is $(geometry), not 960x720"

press F11
wait_geometry 1280x1024 || fail "F11: the window is $(geometry), not the whole 1280x1024 screen"
sleep 0.3
import -window root "$work/screen.png" || fail "no screenshot"
"$show" --data "$data" --module "$module" --frames "$work" --at 10400 || fail "offline render"
convert "$work/screen.png" -crop 1280x960+0+32 +repage -sample 320x240 "$work/picture.png"
differing=$(compare -metric AE "$work/picture.png" "$work/tick-10400.png" null: 2>&1)
[ "$differing" = 0 ] || fail "F11: $differing pixels of the 4x picture differ from the offline one"
for bar in 1280x32+0+0 1280x32+0+992; do
    colours=$(convert "$work/screen.png" -crop "$bar" +repage -format '%k %[fx:maxima]' info:)
    [ "$colours" = "1 0" ] || fail "F11: the bar $bar is not all black ($colours)"
done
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
wait $pid || fail "exit status $? after Escape"
pid=
echo "ok: Escape"
echo "4 passed, 0 failed"
