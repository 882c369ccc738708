#!/usr/bin/env bash
# Seeking in the real window (Xvfb): paused, the arrows, Page Down, comma and full stop each land
# on a moment whose picture in the window is the offline picture of the tick the trace reports
# (the region above the timeline bar while the bar is up, the whole picture once it has hidden
# 2 s after the last key); comma then full stop gives back the same picture; a click on the bar
# seeks to the place clicked. Usage: seek_window_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare convert"
. "$(dirname "$0")/x_session.sh"
stills() { grep -c '^show: paused at tick ' "$work/err"; }
# landed TICK: until the show stands still once more than before (a paused seek has landed);
# that must be at TICK, with the frame of TICK the last drawn.
seen=0
more() { [ "$(stills)" -gt "$seen" ]; }
# shellcheck disable=SC2154 # what: the caller names the seek (what=... landed TICK)
landed() {
    local want=$1 still
    wait_for 60 more || fail "no seek landed in 60 s (standing at tick $(last_tick "$work/trace"))"
    seen=$((seen + 1))
    still=$(grep '^show: paused at tick ' "$work/err" | sed -n "${seen}p" | awk '{ print $5 }')
    [ "$still" = "$want" ] || fail "$what: landed at tick $still, not $want"
    [ "$(last_tick "$work/trace")" = "$want" ] || fail "$what: the last frame drawn is of tick $(last_tick "$work/trace"), not $want"
}

# check NAME ROWS: the top ROWS picture rows of the window against the offline picture of the
# tick the trace reports.
check() {
    local name=$1 rows=$2 tick
    tick=$(last_tick "$work/trace")
    "$show" --data "$data" --module "$module" --frames "$work" --at "$tick" >/dev/null 2>&1 ||
        fail "$name: offline render of tick $tick"
    convert "$work/tick-$(printf %05d "$tick").png" -crop 320x"$rows"+0+0 +repage "$work/o.png"
    # Paused, the window keeps the picture: it is the offline one once the window has drawn it.
    same() {
        screenshot "$work/window.png" || return 1
        convert "$work/window.png" -sample 320x240 -crop 320x"$rows"+0+0 +repage "$work/w.png"
        differing=$(compare -metric AE "$work/w.png" "$work/o.png" null: 2>&1)
        [ "$differing" = 0 ]
    }
    wait_for 30 same || fail "$name: at tick $tick, $differing pixels differ from the offline picture"
    echo "ok: $name: tick $tick, the window shows the offline picture ($rows rows compared)"
}

# 960x720: the bar covers at most the bottom eighth, 90 rows of the window, 30 of the picture.
above_bar=210
cd "$work" || exit 1
"$show" --data "$data" --module "$module" --start 3000 --paused --scale 3 --trace "$work/trace" \
    --stats 2>"$work/err" &
pid=$!
wait_window || fail "no window"
wait_for 60 more || fail "did not open paused in 60 s"
start=$(last_tick "$work/trace")
[ "$start" -ge 3000 ] && [ "$start" -le 3001 ] || fail "opened paused at tick $start, not 3000"
what="--start 3000 --paused" landed "$start"

press Right
what="right arrow" landed "$((start + 310))"
check "right arrow (5 s on)" $above_bar
press Left
what="left arrow" landed "$start"
press Left
what="left arrow again" landed $((start - 310))
check "left arrow twice (10 s back)" $above_bar
# From tick 2,690 the next runs of the Timeline start at 2,990 (scene 9) and 2,996 (scene 25).
press Next
what="page down" landed 2990
press Next
what="page down again" landed 2996
check "page down twice (scene 25's start)" $above_bar
press period
what="full stop" landed 2997
check "full stop (a tick on)" $above_bar
cp "$work/w.png" "$work/before-comma.png"
press comma
what="comma" landed 2996
check "comma (a tick back)" $above_bar
press period
what="full stop again" landed 2997
check "full stop again" $above_bar
differing=$(compare -metric AE "$work/w.png" "$work/before-comma.png" null: 2>&1)
[ "$differing" = 0 ] || fail "comma then full stop: $differing pixels differ from before"
echo "ok: comma then full stop gives back the same picture"
check "the bar has hidden 2 s after the last key" 240

# A click halfway along the track: the track runs from x = 8 to 952 of the 960-pixel window, so
# the click at x = 480 means tick (480 - 8) * 11001 / 944. The bar takes clicks while it is up:
# the pointer moves until the window shows the bar, and clicks there; a click that came only
# after the bar had hidden again is not taken, and is made again.
want=$(((480 - 8) * 11001 / 944))
convert "$work/tick-02997.png" -crop 320x30+0+210 +repage "$work/o-bottom.png"
bar_up() {
    xdotool mousemove --window "$window" $((470 + RANDOM % 20)) 700 || return 1
    screenshot "$work/window.png" || return 1
    convert "$work/window.png" -sample 320x240 -crop 320x30+0+210 +repage "$work/w-bottom.png"
    [ "$(compare -metric AE "$work/w-bottom.png" "$work/o-bottom.png" null: 2>&1)" != 0 ]
}
for _ in $(seq 10); do
    wait_for 30 bar_up || fail "the bar did not come up over the picture as the pointer moved"
    xdotool mousemove --window "$window" 480 700 click --window "$window" 1
    wait_for 10 more && break
done
what="click on the bar" landed "$want"
# Off the bar (onto the picture's top) the preview that stood over the picture goes; the bar
# stays up.
xdotool mousemove --window "$window" 480 100
check "a click on the bar" $above_bar

# Seeking while the show plays: it plays on from each new moment.
press space
wait_frames "$work/trace" $(($(wc -l <"$work/trace") + 10)) || fail "the show did not resume"
for key in Right Up Left Down Prior Next; do
    press $key
    sleep 0.3 # as a viewer presses them, one after another
done
wait_frames "$work/trace" $(($(wc -l <"$work/trace") + 10)) || fail "the show did not play on after seeking"
echo "ok: seeking while the show plays, it plays on"

press Escape
wait_exit $pid || fail "still running 60 s after Escape"
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
echo "10 passed, 0 failed"
