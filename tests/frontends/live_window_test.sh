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
    local pid=$!
    wait_window || { kill $pid; fail "$name: no window appeared"; }
    sleep 1.5
    local frames
    frames=$(wc -l <"$work/$name.trace")
    # Frames are drawn and shown (how many depends on the machine's load; about 90 here).
    [ "$frames" -ge 2 ] || { kill $pid; fail "$name: only $frames frames drawn in 1.5 s"; }
    case $how in
    escape) press Escape ;;
    sigterm) kill -TERM $pid ;;
    esac
    local waited=0
    while kill -0 $pid 2>/dev/null && [ $waited -lt 20 ]; do sleep 0.1; waited=$((waited + 1)); done
    kill -0 $pid 2>/dev/null && { kill -9 $pid; fail "$name: still running 2 s after $how"; }
    wait $pid
    local status=$?
    [ $status -eq 0 ] || fail "$name: exit status $status"
    echo "ok: $name ($frames frames in 1.5 s, ended in $((waited * 100)) ms)"
}

run_case escape escape
run_case sigterm sigterm

# --loop: from tick 10,990 on, the show must come round to its start again.
"$show" --data "$data" --start 10990 --loop --trace "$work/loop.trace" &
pid=$!
looped=""
for _ in $(seq 100); do
    sleep 0.1
    looped=$(awk '$2 >= 10990 { late = 1 } late && $2 < 100 { print; exit }' "$work/loop.trace")
    [ -n "$looped" ] && break
done
kill -TERM $pid
wait $pid
status=$?
[ -n "$looped" ] || fail "loop: the show did not start again after its last tick"
[ $status -eq 0 ] || fail "loop: exit status $status"
echo "ok: loop (after tick 11000 the show came back to: $looped)"
echo "3 passed, 0 failed"
