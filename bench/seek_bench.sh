#!/usr/bin/env bash
# Live seeking in the real window (Xvfb): clicks on the timeline bar at random places, then the
# show's own --stats figures (from the viewer's input to the new picture on screen), and the
# live program's peak memory with all its keyframes.
# Usage: bench/seek_bench.sh [BUILD_DIR] [SEEKS]   (default build/test, 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
seeks=${2:-60}
cmake --build "$build" -j"$(nproc)" --target show generated_content >/dev/null
. "$root/tests/frontends/x_session.sh"
"$build/show" --data "$build/content/data" --module "$build/content/eek2.mod" --scale 3 \
    --stats 2>"$work/stats.txt" &
pid=$!
wait_window || fail "no window"
sleep 1.5 # the keyframes are built on their own thread meanwhile
for _ in $(seq "$seeks"); do
    x=$((8 + RANDOM % 944))
    xdotool mousemove --window "$window" "$x" 700 click --window "$window" 1
    sleep 0.25
done
kill -TERM $pid
wait $pid || true
pid=
grep -E "^show: first frame|^seeks:" "$work/stats.txt"
