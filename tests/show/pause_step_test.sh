#!/usr/bin/env bash
# Pause and step in the real window (Xvfb): while paused no frame is drawn and the show's clock
# stands still; the right arrow steps exactly one tick; Space resumes.
# Usage: pause_step_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
. "$(dirname "$0")/x_session.sh"
last_tick() { tail -1 "$work/trace" | cut -d' ' -f2; }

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
    press Right
    sleep 0.3
    new=$(last_tick)
    # The frames drawn during the step belong to the tick paused at or to the next one (a
    # retrace may fall before the tick), never further.
    ticks=$(tail -n +$((lines + 1)) "$work/trace" | cut -d' ' -f2 | sort -u | tr '\n' ' ')
    for t in $ticks; do
        [ "$t" -eq "$tick" ] || [ "$t" -eq $((tick + 1)) ] || fail "step $n from tick $tick drew tick $t"
    done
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
