#!/usr/bin/env bash
# The viewer's keys in the real window (Xvfb): while paused (Space) no frame is drawn and the
# show's clock stands still; the full stop steps exactly one tick, from the one on screen;
# Space resumes; F12 writes a PNG of the picture on screen into the current directory. (Full
# screen is fullscreen_test.sh's, under a window manager.)
# Usage: pause_step_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
. "$(dirname "$0")/x_session.sh"
last_tick() { tail -1 "$work/trace" | cut -d' ' -f2; }

cd "$work"
# Which ticks the show draws, from a whole offline run.
"$show" --data "$data" --module "$module" --audio "$work/offline.wav" --trace "$work/offline.trace" ||
    fail "offline run"
"$show" --data "$data" --module "$module" --trace "$work/trace" &
pid=$!
wait_window || fail "no window"
sleep 1
press space
sleep 0.5
lines=$(wc -l <"$work/trace")
tick=$(last_tick)
sleep 1
[ "$(wc -l <"$work/trace")" -eq "$lines" ] || fail "frames were drawn while paused"
echo "ok: paused at tick $tick, no frame drawn for 1 s"
for n in 1 2 3; do
    press period
    # A step takes a few milliseconds of the show's time; on a busy machine, longer. It lands
    # through the keyframe before it, so the trace shows the frames drawn on the way.
    for _ in $(seq 50); do
        [ "$(last_tick)" -gt "$tick" ] && break
        sleep 0.1
    done
    sleep 0.2
    new=$(last_tick)
    lines=$(wc -l <"$work/trace")
    # One tick on: the next tick, or the one after it where the show never draws the next (the
    # timer runs a little faster than the display).
    want=$(awk -v t=$((tick + 1)) '$2 >= t { print $2; exit }' "$work/offline.trace")
    [ "$new" -eq "$want" ] || fail "step $n went from tick $tick to $new, not $want"
    tick=$new
done
sleep 0.5
[ "$(wc -l <"$work/trace")" -eq "$lines" ] || fail "frames drawn after the steps"
echo "ok: three steps of one tick each"
press F12
sleep 0.3
shot=$(ls "$work"/show-tick-*.png 2>/dev/null | head -1)
[ -n "$shot" ] || fail "F12 wrote no picture"
python3 - "$shot" <<'PY' || fail "F12's picture is not a 320x240 PNG"
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (320, 240)
PY
echo "ok: F12 wrote $(basename "$shot")"
press space
sleep 1
after=$(last_tick)
[ "$after" -gt "$tick" ] || fail "the show did not resume ($tick -> $after)"
echo "ok: resumed ($tick -> $after)"
press Escape
wait $pid || fail "exit status $?"
pid=
echo "4 passed, 0 failed"
