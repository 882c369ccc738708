#!/usr/bin/env bash
# Runs the README's test suite (./run-tests) N times while a CPU load of its own keeps every core
# this process may run on busy (one busy loop per core, as `nproc` counts them, so that under
# `taskset -c 0,1` it is two), then prints how many of the N runs each test failed, and each
# run's time and status. The load stops when the runs end or the hunt is interrupted.
# The suite is built once before the load starts, so that a broken build stops the hunt at once
# and the runs' times are the tests'. With --fresh, each run starts instead from an empty build
# tree, as in a fresh clone: then the build, and the web page's, which ctest runs beside the
# first tests, are part of each run. Logs: build/flake-hunt/run-K.log.
# Usage: scripts/flake-hunt.sh [--fresh] N [CTEST_ARGS...]   (-R web_: among some tests only)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fresh=""
[ "${1:-}" = --fresh ] && { fresh=1; shift; }
runs=${1:-}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [--fresh] N [CTEST_ARGS...]" >&2; exit 2; }
shift
logs=$root/build/flake-hunt
cores=$(nproc)

rm -rf "$logs"
mkdir -p "$logs"
if [ -z "$fresh" ]; then
    "$root/scripts/setup.sh" test >"$logs/build.log" 2>&1 ||
        { cat "$logs/build.log" >&2; echo "flake-hunt: the build failed" >&2; exit 1; }
fi

# Each background job gets a process group of its own, so that an interrupted hunt stops a run
# with every test and server it started, not the suite's ctest alone.
set -m
load=() suite=""
stop() {
    [ -n "$suite" ] && kill -TERM -- "-$suite" 2>/dev/null
    for p in "${load[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    load=() suite=""
}
trap stop EXIT
trap 'echo "flake-hunt: interrupted" >&2; exit 130' INT TERM HUP

for _ in $(seq "$cores"); do
    bash -c 'while :; do :; done' &
    load+=($!)
done
echo "flake-hunt: $runs${fresh:+ fresh} runs of ./run-tests, $cores busy loops beside them (nproc = $cores)"

declare -A failed=()
summary=()
for run in $(seq "$runs"); do
    log=$logs/run-$run.log
    [ -n "$fresh" ] && rm -rf "$root/build/test"
    start=$EPOCHREALTIME
    "$root/run-tests" "$@" </dev/null >"$log" 2>&1 &
    suite=$!
    wait "$suite"
    status=$?
    suite=""
    seconds=$(awk "BEGIN { print $EPOCHREALTIME - $start }")
    # ctest ends with "The following tests FAILED:" and one line per failed test,
    # "<tab>  12 - web_play (Failed)" (or Timeout, SEGFAULT, Not Run, ...).
    names=$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]\{1,\} - \(.*\) ([^()]*)$/\1/p' "$log")
    total=$(sed -n 's/^.* tests passed, [0-9]\{1,\} tests failed out of \([0-9]\{1,\}\)$/\1/p' "$log" | tail -1)
    count=0
    while read -r name; do
        [ -n "$name" ] || continue
        failed[$name]=$((${failed[$name]:-0} + 1))
        count=$((count + 1))
    done <<<"$names"
    if [ -z "$total" ]; then
        line=$(printf 'run %d: %6.1f s, status %d, ctest did not finish (see %s)' "$run" "$seconds" "$status" "$log")
    else
        line=$(printf 'run %d: %6.1f s, status %d, %d of %d tests failed' "$run" "$seconds" "$status" "$count" "$total")
        [ "$count" -gt 0 ] && line+=": ${names//$'\n'/ }"
    fi
    echo "$line"
    summary+=("$line")
done
stop

echo
echo "== failures per test, of $runs runs (load: $cores busy loops)"
if [ ${#failed[@]} -eq 0 ]; then
    echo "no test failed"
else
    for name in "${!failed[@]}"; do
        printf '%3d of %d  %s\n' "${failed[$name]}" "$runs" "$name"
    done | sort -rn
    echo "every other test: 0 of $runs"
fi
echo "== runs"
printf '%s\n' "${summary[@]}"
bad=0
for line in "${summary[@]}"; do
    [[ $line == *", status 0, 0 of "* ]] || bad=$((bad + 1))
done
echo "$bad of $runs runs failed; logs in $logs"
[ "$bad" -eq 0 ]
