#!/usr/bin/env bash
# Previews and the captions in the real window (Xvfb), opened with --captions paused at tick
# 1,100 (which the show draws as 1,101), whose page names the show's makers. The pointer moved
# over the picture brings up the timeline bar over the picture's foot, and the captions' band
# under the picture stays exactly as it was; on the bar, a preview of the tick under the pointer
# stands above it: its pixels are the offline picture of that tick reduced to 80x60 (each pixel
# the mean of a 4x4 block) at the window's scale, and the band is still untouched. Off the bar
# the preview goes, the bar stays. --stats counts the previews shown.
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
# band IMAGE OUT: the captions' band of a screenshot.
band_of() { convert "$1" -crop "960x${band}+0+720" +repage "$2"; }
# The still window, once it has drawn the paused picture (the offline one) and its caption.
drawn() {
    screenshot "$work/still.png" || fail "no screenshot"
    size=$(identify -format '%wx%h' "$work/still.png")
    height=${size#*x}
    band=$((height - 720))
    [ "$band" -gt 0 ] || return 1
    convert "$work/still.png" -crop 960x720+0+0 +repage -sample 320x240 "$work/still-small.png"
    [ "$(compare -metric AE "$work/still-small.png" "$work/tick-$(printf %05d "$opened").png" null: 2>&1)" = 0 ] ||
        return 1
    band_of "$work/still.png" "$work/band-still.png"
    lit=$(convert "$work/band-still.png" -threshold 50% -format '%[fx:mean*w*h]' info:)
    [ "${lit%.*}" -gt 200 ]
}
wait_for 30 drawn || fail "the paused window ($size) does not show the offline picture with a caption under it (${lit:-no} light pixels in the band)"

# same_band NAME IMAGE: the band of a screenshot is the band before the pointer moved.
same_band() {
    band_of "$2" "$work/band.png"
    local differing
    differing=$(compare -metric AE "$work/band.png" "$work/band-still.png" null: 2>&1)
    [ "$differing" = 0 ] || fail "$1: $differing pixels of the captions' band changed"
}

# rows_differ IMAGE GEOMETRY: how many pixels of that part of a screenshot differ from the still
# window's.
rows_differ() {
    convert "$1" -crop "$2" +repage "$work/part.png"
    convert "$work/still.png" -crop "$2" +repage "$work/still-part.png"
    compare -metric AE "$work/part.png" "$work/still-part.png" null: 2>&1
}

# The bar: the bottom 44 rows of the 720-row picture (its bottom eighth, at most 44), never the
# band. Its pixels differ from the still picture's there, the band's do not.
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
same_band "with the bar up" "$work/bar.png"
echo "ok: the bar stands over the picture's foot, the captions' band is untouched"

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
same_band "with the preview up" "$work/preview.png"
echo "ok: the preview of tick $tick is its offline picture reduced four times, the band untouched"

# Off the bar onto the picture: the preview goes, the bar stays, the picture above the bar is
# the still one again.
gone=no
for _ in $(seq 50); do
    xdotool mousemove --window "$window" 480 200
    sleep 0.2
    screenshot "$work/off.png" || fail "no screenshot"
    differing=$(rows_differ "$work/off.png" 960x676+0+0)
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
