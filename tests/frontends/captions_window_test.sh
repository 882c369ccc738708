#!/usr/bin/env bash
# Captions in the real window (Xvfb): with --captions the window has a band under the picture
# where the English caption of the page on screen stands; the picture itself is the offline
# picture, pixel for pixel. C takes the caption away. Usage: captions_window_test.sh SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare convert identify"
. "$(dirname "$0")/x_session.sh"

# Tick 1,100 is in scene 4, whose page names the show's makers. Paused, the window keeps its
# picture and band: each check waits until the window shows what it must.
"$show" --data "$data" --module "$module" --start 1100 --paused --captions --scale 3 \
    --trace "$work/trace" --stats 2>"$work/err" &
pid=$!
wait_window || fail "no window"
paused() { grep -q '^show: paused at tick ' "$work/err"; }
wait_for 60 paused || fail "the show did not open paused in 60 s"
tick=$(last_tick "$work/trace")
[ "$tick" -ge 1100 ] || fail "opened paused at tick $tick, not 1100"
"$show" --data "$data" --module "$module" --frames "$work" --at "$tick" >/dev/null 2>&1 || fail "offline render"
offline=$work/tick-$(printf %05d "$tick").png
with_band() {
    screenshot "$work/window.png" || fail "no screenshot"
    size=$(identify -format '%wx%h' "$work/window.png")
    width=${size%x*} height=${size#*x}
    [ "$width" -eq 960 ] && [ "$height" -gt 720 ] || return 1
    convert "$work/window.png" -crop 960x720+0+0 +repage -sample 320x240 "$work/picture.png"
    differing=$(compare -metric AE "$work/picture.png" "$offline" null: 2>&1)
    [ "$differing" = 0 ]
}
wait_for 30 with_band || fail "the window is $size, with ${differing:-all} pixels of the picture unlike the offline one"
echo "ok: the picture is the offline one (0 pixels differ) in a ${size} window"
band=$((height - 720))
lit=$(convert "$work/window.png" -crop 960x${band}+0+720 +repage -threshold 50% -format '%[fx:mean*w*h]' info:)
[ "${lit%.*}" -gt 200 ] || fail "the band under the picture holds no caption ($lit light pixels)"
echo "ok: the caption stands in the ${band}-row band under the picture ($lit light pixels)"
press c
without_band() {
    screenshot "$work/after.png" || fail "no screenshot"
    size=$(identify -format '%wx%h' "$work/after.png")
    [ "$size" = 960x720 ] || return 1
    convert "$work/after.png" -sample 320x240 "$work/after-small.png"
    differing=$(compare -metric AE "$work/after-small.png" "$offline" null: 2>&1)
    [ "$differing" = 0 ]
}
wait_for 30 without_band || fail "after C the window is $size, with ${differing:-all} pixels unlike the offline picture"
echo "ok: C takes the caption and its band away"
press Escape
wait_exit $pid || fail "still running 60 s after Escape"
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "3 passed, 0 failed"
