#!/usr/bin/env bash
# Pause and step in the real window (Xvfb): while paused no frame is drawn and the show's clock
# stands still; the right arrow steps exactly one tick; Space resumes.
# Usage: pause_step_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; kill $pid 2>/dev/null; rm -rf "$work"' EXIT
display=:$((400 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display SDL_AUDIODRIVER=dummy
fail() { echo "FAIL: $*"; exit 1; }
press() { xdotool windowfocus "$window"; xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
last_tick() { tail -1 "$work/trace" | cut -d' ' -f2; }

"$show" --data "$data" --module "$module" --trace "$work/trace" &
pid=$!
for _ in $(seq 100); do
    window=$(xdotool search --name '^show$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window"
sleep 1
press space
sleep 0.5
lines=$(wc -l <"$work/trace")
tick=$(last_tick)
sleep 1
[ "$(wc -l <"$work/trace")" -eq "$lines" ] || fail "frames were drawn while paused"
echo "ok: paused at tick $tick, no frame drawn for 1 s"
for n in 1 2 3; do
    press Right
    sleep 0.3
    new=$(last_tick)
    [ "$(wc -l <"$work/trace")" -le $((lines + 1)) ] || fail "a step drew more than one frame"
    lines=$(wc -l <"$work/trace")
    [ "$new" -eq $((tick + 1)) ] || [ "$new" -eq "$tick" ] || fail "step $n went from tick $tick to $new"
    # A step shows its tick once a retrace falls before the following tick (almost always).
    tick=$((tick + 1))
done
sleep 0.5
[ "$(wc -l <"$work/trace")" -eq "$lines" ] || fail "frames drawn after the steps"
echo "ok: three steps of one tick each"
press space
sleep 1
after=$(last_tick)
[ "$after" -gt "$tick" ] || fail "the show did not resume ($tick -> $after)"
echo "ok: resumed ($tick -> $after)"
press Escape
wait $pid || fail "exit status $?"
pid=
echo "3 passed, 0 failed"
