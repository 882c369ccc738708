#!/usr/bin/env bash
# The viewer's keys in the real window (Xvfb): Space pauses at a frame that shows the tick the
# clock stands at, and while paused no frame is drawn; the full stop steps exactly one tick,
# from the one on screen; Space resumes; F12 writes a PNG of the picture on screen into the
# current directory. (Full screen is fullscreen_test.sh's, under a window manager.) The show's
# --stats lines tell when it stands still.
# Usage: pause_step_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
. "$(dirname "$0")/x_session.sh"
frames() { wc -l <"$work/trace"; }
stills() { grep -c '^show: paused at tick ' "$work/err"; }
# wait_still N: until the show has stood still N times; sets $still to the tick it stands at.
wait_still() {
    stood() { [ "$(stills)" -ge "$1" ]; }
    wait_for 60 stood "$1" || fail "the show did not stand still a ${1}th time in 60 s; stderr: $(cat "$work/err")"
    still=$(grep '^show: paused at tick ' "$work/err" | sed -n "${1}p" | awk '{ print $5 }')
    [ "$(last_tick "$work/trace")" = "$still" ] ||
        fail "standing at tick $still, the last frame drawn shows tick $(last_tick "$work/trace")"
}

cd "$work" || exit 1
# Which ticks the show draws, from a whole offline run.
"$show" --data "$data" --module "$module" --audio "$work/offline.wav" --trace "$work/offline.trace" ||
    fail "offline run"
"$show" --data "$data" --module "$module" --trace "$work/trace" --stats 2>"$work/err" &
pid=$!
wait_window || fail "no window"
wait_frames "$work/trace" 30 || fail "fewer than 30 frames drawn in 60 s"
press space
wait_still 1
tick=$still lines=$(frames)
sleep 1
[ "$(frames)" -eq "$lines" ] || fail "frames were drawn while paused"
echo "ok: paused at tick $tick, the frame of that tick on screen, no frame drawn for 1 s"
for n in 1 2 3; do
    press period
    # A step lands through the keyframe before it, so the trace shows the frames drawn on the way.
    wait_still $((n + 1))
    # One tick on: the next tick, or the one after it where the show never draws the next (the
    # timer runs a little faster than the display).
    want=$(awk -v t=$((tick + 1)) '$2 >= t { print $2; exit }' "$work/offline.trace")
    [ "$still" -eq "$want" ] || fail "step $n went from tick $tick to $still, not $want"
    tick=$still
done
lines=$(frames)
sleep 0.5
[ "$(frames)" -eq "$lines" ] || fail "frames drawn after the steps"
echo "ok: three steps of one tick each"
press F12
# The program says so once the picture is written.
shot=$work/show-tick-$(printf %05d "$tick").png
written() { grep -q "^show: wrote $(basename "$shot")\$" "$work/err"; }
wait_for 60 written || fail "F12 wrote no $(basename "$shot") in 60 s: $(ls "$work"); stderr: $(cat "$work/err")"
python3 - "$shot" <<'PY' || fail "F12's picture is not a 320x240 PNG"
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (320, 240)
PY
echo "ok: F12 wrote $(basename "$shot")"
press space
wait_frames "$work/trace" $((lines + 10)) || fail "the show did not resume (tick $tick)"
echo "ok: resumed ($tick -> $(last_tick "$work/trace"))"
press Escape
wait_exit $pid || fail "still running 60 s after Escape"
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "4 passed, 0 failed"
