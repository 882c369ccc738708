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
last_tick() { tail -1 "$work/trace" | cut -d' ' -f2; }

# settle: until the trace has stood still for half a second (a seek has landed, paused).
settle() {
    local before=-1 now
    for _ in $(seq 100); do
        now=$(wc -l <"$work/trace")
        [ "$now" = "$before" ] && return 0
        before=$now
        sleep 0.5
    done
    fail "the show did not stand still"
}

# check NAME ROWS [TRIES]: the top ROWS picture rows of the window against the offline picture
# of the tick the trace reports (by default the window is given 10 s to draw it: it stays once
# drawn).
check() {
    local name=$1 rows=$2 tries=${3:-50} tick differing
    tick=$(last_tick)
    "$show" --data "$data" --module "$module" --frames "$work" --at "$tick" >/dev/null 2>&1 ||
        fail "$name: offline render of tick $tick"
    convert "$work/tick-$(printf %05d "$tick").png" -crop 320x"$rows"+0+0 +repage "$work/o.png"
    for _ in $(seq "$tries"); do
        import -window "$window" "$work/window.png" || fail "$name: no screenshot"
        convert "$work/window.png" -sample 320x240 -crop 320x"$rows"+0+0 +repage "$work/w.png"
        differing=$(compare -metric AE "$work/w.png" "$work/o.png" null: 2>&1)
        [ "$differing" = 0 ] && break
        sleep 0.2
    done
    [ "$differing" = 0 ] || fail "$name: at tick $tick, $differing pixels differ from the offline picture"
    echo "ok: $name: tick $tick, the window shows the offline picture ($rows rows compared)"
}

# 960x720: the bar covers at most the bottom eighth, 90 rows of the window, 30 of the picture.
above_bar=210
cd "$work"
"$show" --data "$data" --module "$module" --start 3000 --paused --scale 3 --trace "$work/trace" &
pid=$!
wait_window || fail "no window"
settle
start=$(last_tick)
[ "$start" -ge 3000 ] && [ "$start" -le 3001 ] || fail "opened paused at tick $start, not 3000"

press Right
settle
[ "$(last_tick)" -eq $((start + 310)) ] || fail "right arrow: tick $(last_tick), not $((start + 310))"
check "right arrow (5 s on)" $above_bar
press Left
press Left
settle
[ "$(last_tick)" -eq $((start - 310)) ] || fail "left arrow twice: tick $(last_tick), not $((start - 310))"
check "left arrow twice (10 s back)" $above_bar
# From tick 2,690 the next runs of the Timeline start at 2,990 (scene 9) and 2,996 (scene 25).
press Next
settle
[ "$(last_tick)" -eq 2990 ] || fail "page down: tick $(last_tick), not 2990"
press Next
settle
[ "$(last_tick)" -eq 2996 ] || fail "page down again: tick $(last_tick), not 2996"
check "page down twice (scene 25's start)" $above_bar
press period
settle
[ "$(last_tick)" -eq 2997 ] || fail "full stop: tick $(last_tick), not 2997"
check "full stop (a tick on)" $above_bar
cp "$work/w.png" "$work/before-comma.png"
press comma
settle
[ "$(last_tick)" -eq 2996 ] || fail "comma: tick $(last_tick), not 2996"
check "comma (a tick back)" $above_bar
press period
settle
check "full stop again" $above_bar
differing=$(compare -metric AE "$work/w.png" "$work/before-comma.png" null: 2>&1)
[ "$differing" = 0 ] || fail "comma then full stop: $differing pixels differ from before"
echo "ok: comma then full stop gives back the same picture"
sleep 2.5
check "the bar has hidden 2 s after the last key" 240 1

# A click halfway along the track: the track runs from x = 8 to 952 of the 960-pixel window, so
# the click at x = 480 means tick (480 - 8) * 11001 / 944.
xdotool mousemove --window "$window" 480 700
sleep 0.3
xdotool click --window "$window" 1
settle
want=$(((480 - 8) * 11001 / 944))
[ "$(last_tick)" -eq "$want" ] || fail "click on the bar: tick $(last_tick), not $want"
# Off the bar (onto the picture's top) the preview that stood over the picture goes; the bar
# stays up.
xdotool mousemove --window "$window" 480 100
check "a click on the bar" $above_bar

# Seeking while the show plays: it plays on from each new moment.
press space
sleep 0.5
for key in Right Up Left Down Prior Next; do
    press $key
    sleep 0.3
done
before=$(wc -l <"$work/trace")
sleep 1
[ "$(wc -l <"$work/trace")" -gt "$before" ] || fail "the show did not play on after seeking"
echo "ok: seeking while the show plays, it plays on"

press Escape
wait $pid || fail "exit status $?"
pid=
echo "10 passed, 0 failed"
