#!/usr/bin/env bash
# Readable captions in a full-screen window (Xvfb 1280x1024 with openbox): paused at tick 1,101
# with captions on, the caption's glyphs, measured on the screen, stand at least 2.5% of the
# picture's height and never under 14 px; C takes the caption away and brings it back, and the
# window keeps the whole screen throughout, the picture its place and size.
# Usage: caption_size_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare convert identify openbox xprop"
. "$(dirname "$0")/x_session.sh"
start_openbox

geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }'; }

"$show" --data "$data" --module "$module" --start 1101 --paused --captions --fullscreen \
    --trace "$work/trace" --stats 2>"$work/err" &
pid=$!
wait_window || fail "no window"
paused() { grep -q '^show: paused at tick ' "$work/err"; }
wait_for 60 paused || fail "the show did not open paused in 60 s"
tick=$(last_tick "$work/trace")
"$show" --data "$data" --module "$module" --frames "$work" --at "$tick" >/dev/null 2>&1 || fail "offline render"
convert "$work/tick-$(printf %05d "$tick").png" -sample 400% "$work/offline.png"

# On the 1280x1024 screen the picture is 4 x 320x240 (1280x960, 32 rows of black above it).
# The caption's ink is the pure white that is not the offline picture's own: the components of
# it, one a glyph, give the glyphs' height (capitals and ascenders alike run the glyphs' height).
measure() {
    timeout 30 import -window root "$work/screen.png" || fail "no screenshot"
    convert "$work/screen.png" -crop 1280x960+0+32 +repage "$work/picture.png"
    convert "$work/picture.png" "$work/offline.png" -compose difference -composite \
        -colorspace gray -threshold 0 "$work/changed.png"
    convert "$work/picture.png" -fill black +opaque white -fill white -opaque white \
        "$work/changed.png" -compose multiply -composite "$work/ink.png"
    glyph=$(convert "$work/ink.png" -define connected-components:verbose=true \
        -connected-components 8 null: | awk '$NF == "srgb(255,255,255)" || $NF == "gray(255)" {
            split($2, g, /[x+]/); if (g[2] > most) most = g[2] } END { print most + 0 }')
    [ "$glyph" -gt 0 ]
}
wait_for 30 measure || fail "no caption on the screen"
least=$(( (960 * 25 + 999) / 1000 ))
[ "$least" -lt 14 ] && least=14
echo "figure: caption glyphs ${glyph} px high on the 960-px picture ($(( glyph * 1000 / 960 ))/1000 of it)"
[ "$glyph" -ge "$least" ] || fail "the glyphs are $glyph px high, under $least px (2.5% of 960)"
echo "ok: the caption's glyphs are $glyph px high, at least $least"
grep '^show: caption:' "$work/err" | tail -1
[ "$(geometry)" = 1280x1024 ] || fail "full screen: the window is $(geometry)"

# C twice: off and on again, the window the whole screen each time.
for step in off on; do
    press c
    want=caption
    [ "$step" = off ] && want=nothing
    shown() {
        timeout 30 import -window root "$work/now.png" || fail "no screenshot"
        convert "$work/now.png" -crop 1280x960+0+32 +repage "$work/now-picture.png"
        differing=$(compare -metric AE "$work/now-picture.png" "$work/offline.png" null: 2>&1)
        if [ "$want" = nothing ]; then [ "$differing" = 0 ]; else [ "$differing" != 0 ]; fi
    }
    wait_for 30 shown || fail "captions $step: $differing pixels of the picture unlike the offline one"
    [ "$(geometry)" = 1280x1024 ] || fail "captions $step: the window is $(geometry), not 1280x1024"
    echo "ok: captions $step, the window is still 1280x1024 ($differing pixels of the picture differ)"
done
press Escape
press q
wait_exit $pid || fail "still running 60 s after Q"
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "4 passed, 0 failed"
