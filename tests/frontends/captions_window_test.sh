#!/usr/bin/env bash
# Captions in the real window (Xvfb): a 960x720 window opened with --captions keeps its size,
# the picture fills it and the English caption of the page on screen stands over the picture's
# foot (the window has no room beside or under it), the rest of the picture the offline
# picture, pixel for pixel. C takes the caption away and brings it back, and the window keeps
# its size each time. Usage: captions_window_test.sh SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare convert identify"
. "$(dirname "$0")/x_session.sh"

# Tick 1,100 is in scene 4, whose page names the show's makers. Paused, the window keeps its
# picture and caption: each check waits until the window shows what it must. --stats: the
# window says where it draws the caption ("show: caption: ... at WxH+X+Y").
"$show" --data "$data" --module "$module" --start 1100 --paused --captions --scale 3 \
    --trace "$work/trace" --stats 2>"$work/err" &
pid=$!
wait_window || fail "no window"
paused() { grep -q '^show: paused at tick ' "$work/err"; }
wait_for 60 paused || fail "the show did not open paused in 60 s"
tick=$(last_tick "$work/trace")
[ "$tick" -ge 1100 ] || fail "opened paused at tick $tick, not 1100"
"$show" --data "$data" --module "$module" --frames "$work" --at "$tick" >/dev/null 2>&1 || fail "offline render"
convert "$work/tick-$(printf %05d "$tick").png" -sample 300% "$work/offline.png"

# captioned: the window is 960x720, the caption stands where the window says, over the lower
# half of the picture, and every pixel outside it is the offline picture's.
captioned() {
    at=$(grep '^show: caption:' "$work/err" | tail -1 | sed 's/.* at //')
    [ -n "$at" ] || return 1
    screenshot "$work/window.png" || fail "no screenshot"
    size=$(identify -format '%wx%h' "$work/window.png")
    [ "$size" = 960x720 ] || return 1
    for image in window offline; do
        convert "$work/$image.png" -fill black -draw "rectangle $(rectangle "$at")" "$work/$image-out.png"
    done
    differing=$(compare -metric AE "$work/window-out.png" "$work/offline-out.png" null: 2>&1)
    [ "$differing" = 0 ] || return 1
    lit=$(convert "$work/window.png" -crop "$at" +repage -fill black +opaque white -threshold 50% \
        -format '%[fx:mean*w*h]' info:)
    [ "${lit%.*}" -gt 200 ]
}
# rectangle WxH+X+Y: "X0,Y0 X1,Y1" as -draw takes it.
rectangle() {
    local w h x y
    IFS='x+' read -r w h x y <<<"$1"
    echo "$x,$y $((x + w - 1)),$((y + h - 1))"
}
wait_for 30 captioned || fail "the window is $size, the caption at ${at:-nowhere} with ${lit:-no} white pixels, ${differing:-all} pixels outside it unlike the offline picture"
y=${at##*+}
[ "$y" -ge 360 ] || fail "the caption at $at is not over the picture's foot"
echo "ok: in a 960x720 window the caption stands over the picture's foot at $at ($lit white pixels), the rest is the offline picture"
grep '^show: caption:' "$work/err" | tail -1

uncaptioned() {
    screenshot "$work/after.png" || fail "no screenshot"
    size=$(identify -format '%wx%h' "$work/after.png")
    [ "$size" = 960x720 ] || return 1
    differing=$(compare -metric AE "$work/after.png" "$work/offline.png" null: 2>&1)
    [ "$differing" = 0 ]
}
press c
wait_for 30 uncaptioned || fail "after C the window is $size, with ${differing:-all} pixels unlike the offline picture"
echo "ok: C takes the caption away, the window stays 960x720"
press c
wait_for 30 captioned || fail "after C again the window is $size, the caption at ${at:-nowhere} with ${lit:-no} white pixels"
echo "ok: C brings the caption back at $at, the window stays 960x720"
press Escape
wait_exit $pid || fail "still running 60 s after Escape"
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "4 passed, 0 failed"
