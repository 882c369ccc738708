#!/usr/bin/env bash
# Previews and the captions in the real window (Xvfb), opened with --captions paused at tick
# 1,100 (which the show draws as 1,101), whose page names the show's makers; the 960x720 window
# has no room beside or under the picture, so the caption stands over its foot. The pointer
# moved over the picture brings up the timeline bar over the picture's foot, and the caption
# moves up to stand above the bar; on the bar, a preview of the tick under the pointer stands
# above it: its pixels are the offline picture of that tick reduced to 80x60 (each pixel the
# mean of a 4x4 block) at the window's scale, and the caption stays above the bar. Off the bar
# the preview goes, the bar stays. --stats counts the previews shown (and says where the
# window draws the caption: "show: caption: ... at WxH+X+Y").
# Usage: preview_window_test.sh SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare convert identify python3 cmp"
. "$(dirname "$0")/x_session.sh"

"$show" --data "$data" --module "$module" --start 1100 --paused --captions --scale 3 \
    --trace "$work/trace" --stats 2>"$work/stats" &
pid=$!
wait_window || fail "no window"
paused() { grep -q '^show: paused at tick ' "$work/stats"; }
wait_for 60 paused || fail "the show did not open paused in 60 s"
opened=$(last_tick "$work/trace")
[ "$opened" -ge 1100 ] || fail "opened paused at tick $opened, not 1100"
"$show" --data "$data" --module "$module" --frames "$work" --at "$opened" >/dev/null 2>&1 ||
    fail "offline picture of tick $opened"
convert "$work/tick-$(printf %05d "$opened").png" -sample 300% "$work/offline.png"
# caption_at: where the window drew the caption last.
caption_at() { grep '^show: caption:' "$work/stats" | tail -1 | sed 's/.* at //'; }
# rectangle WxH+X+Y: "X0,Y0 X1,Y1" as -draw takes it.
rectangle() {
    local w h x y
    IFS='x+' read -r w h x y <<<"$1"
    echo "$x,$y $((x + w - 1)),$((y + h - 1))"
}
# lit IMAGE: the white pixels of the caption's place in a screenshot.
lit() { convert "$1" -crop "$(caption_at)" +repage -fill black +opaque white -threshold 50% -format '%[fx:mean*w*h]' info:; }
# The still window, once it has drawn the paused picture (the offline one) and its caption.
drawn() {
    [ -n "$(caption_at)" ] || return 1
    screenshot "$work/still.png" || fail "no screenshot"
    size=$(identify -format '%wx%h' "$work/still.png")
    [ "$size" = 960x720 ] || return 1
    for image in still offline; do
        convert "$work/$image.png" -fill black -draw "rectangle $(rectangle "$(caption_at)")" "$work/$image-out.png"
    done
    [ "$(compare -metric AE "$work/still-out.png" "$work/offline-out.png" null: 2>&1)" = 0 ] || return 1
    lit=$(lit "$work/still.png")
    [ "${lit%.*}" -gt 200 ]
}
wait_for 30 drawn || fail "the paused window ($size) does not show the offline picture with a caption at $(caption_at) (${lit:-no} white pixels there)"

# above_bar NAME IMAGE: the caption stands above the bar (whose top is row 676), and is drawn.
above_bar() {
    local w h x y
    IFS='x+' read -r w h x y <<<"$(caption_at)"
    [ $((y + h)) -le 676 ] || fail "$1: the caption at $(caption_at) reaches into the bar"
    lit=$(lit "$2")
    [ "${lit%.*}" -gt 200 ] || fail "$1: no caption at $(caption_at) (${lit} white pixels)"
}

# rows_differ IMAGE GEOMETRY: how many pixels of that part of a screenshot differ from the still
# window's.
rows_differ() {
    convert "$1" -crop "$2" +repage "$work/part.png"
    convert "$work/still.png" -crop "$2" +repage "$work/still-part.png"
    compare -metric AE "$work/part.png" "$work/still-part.png" null: 2>&1
}

# The bar: the bottom 44 rows of the 720-row picture (its bottom eighth, at most 44). Its pixels
# differ from the still picture's there; the caption moves above it.
bar_up=no
for step in $(seq 100); do
    # Each move keeps the bar up 2 s more.
    xdotool mousemove --window "$window" 480 $((300 + step % 2))
    screenshot "$work/bar.png" || fail "no screenshot"
    differing=$(rows_differ "$work/bar.png" 960x44+0+676)
    [ "${differing%% *}" -gt 1000 ] 2>/dev/null && { bar_up=yes; break; }
    sleep 0.2
done
[ $bar_up = yes ] || fail "the pointer over the picture brought up no bar over its foot"
moved() { above_bar "with the bar up" "$work/bar.png" 2>/dev/null; }
for _ in $(seq 50); do
    xdotool mousemove --window "$window" 480 $((300 + RANDOM % 2))
    screenshot "$work/bar.png" || fail "no screenshot"
    (moved) && break
    sleep 0.2
done
above_bar "with the bar up" "$work/bar.png"
echo "ok: the bar stands over the picture's foot, the caption above it at $(caption_at)"

# On the bar at x = 480: the track runs from x = 8 to 952, so the tick (480 - 8) * 11001 / 944.
# The preview box is 242 pixels wide, centred on the pointer (x 359), its picture 240x180 inside
# a one-pixel frame, the box's foot 2 pixels above the bar (at y 676) under two lines of text
# (2 x 16 rows, 2 rows of padding above and below them): the picture's top left is at 360, 457.
tick=$(((480 - 8) * 11001 / 944))
"$show" --data "$data" --module "$module" --frames "$work" --at "$tick" >/dev/null 2>&1 ||
    fail "offline picture of tick $tick"
convert "$work/tick-$(printf %05d "$tick").png" rgb:"$work/offline.rgb"
python3 - "$work/offline.rgb" "$work/expected.rgb" <<'PY'
import sys
picture = open(sys.argv[1], "rb").read()
out = bytearray()
for y in range(60):
    for x in range(80):
        for c in range(3):
            total = sum(picture[((4 * y + dy) * 320 + 4 * x + dx) * 3 + c]
                        for dy in range(4) for dx in range(4))
            out.append((total + 8) // 16)
open(sys.argv[2], "wb").write(out)
PY
matched=no
for step in $(seq 100); do
    # Up and down a pixel on the bar: the same tick, and the bar stays up.
    xdotool mousemove --window "$window" 480 $((700 + step % 2))
    sleep 0.2
    screenshot "$work/preview.png" || fail "no screenshot"
    convert "$work/preview.png" -crop 240x180+360+457 +repage -sample 80x60 rgb:"$work/got.rgb"
    cmp -s "$work/got.rgb" "$work/expected.rgb" && { matched=yes; break; }
done
[ $matched = yes ] || fail "the preview at x 480 is not the reduced picture of tick $tick ($(cmp -l "$work/got.rgb" "$work/expected.rgb" | wc -l) of 14400 bytes differ)"
above_bar "with the preview up" "$work/preview.png"
echo "ok: the preview of tick $tick is its offline picture reduced four times, the caption still above the bar"

# Off the bar onto the picture: the preview goes, the bar stays, the picture above the bar is
# what it was with the bar up before the preview came.
gone=no
for _ in $(seq 50); do
    xdotool mousemove --window "$window" 480 200
    sleep 0.2
    screenshot "$work/off.png" || fail "no screenshot"
    convert "$work/off.png" -crop 960x676+0+0 +repage "$work/part.png"
    convert "$work/bar.png" -crop 960x676+0+0 +repage "$work/bar-part.png"
    differing=$(compare -metric AE "$work/part.png" "$work/bar-part.png" null: 2>&1)
    [ "$differing" = 0 ] && { gone=yes; break; }
done
[ $gone = yes ] || fail "off the bar the preview stays ($differing pixels above the bar differ)"
echo "ok: off the bar the preview goes"

press Escape
wait $pid || fail "exit status $?"
pid=
previews=$(sed -n 's/^previews: \([0-9]*\),.*/\1/p' "$work/stats")
[ "${previews:-0}" -ge 1 ] || fail "--stats counts no previews: $(cat "$work/stats")"
echo "ok: --stats: $(grep '^previews' "$work/stats")"
echo "4 passed, 0 failed"
