#!/usr/bin/env bash
# Captions in the real window (Xvfb): with --captions the window has a band under the picture
# where the English caption of the page on screen stands; the picture itself is the offline
# picture, pixel for pixel. C takes the caption away. Usage: captions_window_test.sh SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare convert identify"
. "$(dirname "$0")/x_session.sh"

# Tick 1,100 is in scene 4, whose page names the show's makers.
"$show" --data "$data" --module "$module" --start 1100 --paused --captions --scale 3 \
    --trace "$work/trace" &
pid=$!
wait_window || fail "no window"
wait_tick "$work/trace" 1100 || fail "the show did not reach tick 1100"
sleep 0.5
tick=$(tail -1 "$work/trace" | cut -d' ' -f2)
import -window "$window" "$work/window.png" || fail "no screenshot"
size=$(identify -format '%wx%h' "$work/window.png")
width=${size%x*} height=${size#*x}
[ "$width" -eq 960 ] && [ "$height" -gt 720 ] || fail "the window is $size, not 960 wide with a band under 720 rows"
convert "$work/window.png" -crop 960x720+0+0 +repage -sample 320x240 "$work/picture.png"
"$show" --data "$data" --module "$module" --frames "$work" --at "$tick" >/dev/null 2>&1 || fail "offline render"
differing=$(compare -metric AE "$work/picture.png" "$work/tick-$(printf %05d "$tick").png" null: 2>&1)
[ "$differing" = 0 ] || fail "$differing pixels of the picture differ from the offline one"
echo "ok: the picture is the offline one (0 pixels differ) in a ${size} window"
band=$((height - 720))
lit=$(convert "$work/window.png" -crop 960x${band}+0+720 +repage -threshold 50% -format '%[fx:mean*w*h]' info:)
[ "${lit%.*}" -gt 200 ] || fail "the band under the picture holds no caption ($lit light pixels)"
echo "ok: the caption stands in the ${band}-row band under the picture ($lit light pixels)"
press c
sleep 0.5
import -window "$window" "$work/after.png" || fail "no screenshot"
size=$(identify -format '%wx%h' "$work/after.png")
[ "$size" = 960x720 ] || fail "after C the window is $size, not 960x720"
lit=$(convert "$work/after.png" -sample 320x240 "$work/after-small.png" && compare -metric AE "$work/after-small.png" "$work/tick-$(printf %05d "$tick").png" null: 2>&1)
[ "$lit" = 0 ] || fail "after C, $lit pixels differ from the offline picture"
echo "ok: C takes the caption and its band away"
press Escape
wait $pid || fail "exit status $?"
pid=
echo "3 passed, 0 failed"
