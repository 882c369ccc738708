#!/usr/bin/env bash
# The live back end in a real X window (Xvfb): it opens a window, shows frames, and ends with
# status 0 on Escape and on SIGTERM. Usage: live_window_test.sh PATH_TO_SHOW
set -u
show=$1
. "$(dirname "$0")/x_session.sh"
data=${SHOW_TEST_DATA:-$work/data}
[ -f "$data" ] || head -c 3300000 /dev/zero >"$data"

# run_case NAME HOW: start the show, wait for its window and some frames, end it HOW.
run_case() {
    local name=$1 how=$2
    "$show" --data "$data" --trace "$work/$name.trace" &
    pid=$!
    wait_window || fail "$name: no window appeared"
    wait_frames "$work/$name.trace" 10 || fail "$name: only $(wc -l <"$work/$name.trace") frames drawn in 60 s"
    case $how in
    escape) press Escape ;;
    sigterm) kill -TERM $pid ;;
    esac
    wait_exit $pid || fail "$name: still running 60 s after $how"
    pid=
    [ "$status" -eq 0 ] || fail "$name: exit status $status"
    echo "ok: $name (frames drawn, then ended by $how)"
}

run_case escape escape
run_case sigterm sigterm

# --loop: from tick 10,990 on, the show must come round to its start again. The trace shows it
# going back from its last ticks to its first; frames of the last eleven ticks themselves may
# not be drawn at all on a busy machine, which can pass them all between two frames.
"$show" --data "$data" --start 10990 --loop --trace "$work/loop.trace" &
pid=$!
looped() {
    looped=$(awk 'NR > 1 && previous >= 10900 && $2 < 1000 { print; exit } { previous = $2 }' \
        "$work/loop.trace" 2>/dev/null)
    [ -n "$looped" ]
}
wait_for 60 looped || fail "loop: the show did not start again after its last tick (last traced: $(last_tick "$work/loop.trace"))"
kill -TERM $pid
wait_exit $pid || fail "loop: still running 60 s after SIGTERM"
pid=
[ "$status" -eq 0 ] || fail "loop: exit status $status"
echo "ok: loop (after tick 11000 the show came back to: $looped)"
echo "3 passed, 0 failed"
