#!/usr/bin/env bash
# Previews in the real window (Xvfb) while the show plays: the pointer rests on the timeline bar
# at random places, then the show's own --stats figures (from the pointer's move onto a tick to
# its preview on screen) and the live program's peak memory with its keyframes and the
# previews' own show.
# Usage: bench/preview_bench.sh [BUILD_DIR] [PLACES]   (default build/test, 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
places=${2:-60}
cmake --build "$build" -j"$(nproc)" --target show generated_content >/dev/null
. "$root/tests/frontends/x_session.sh"
"$build/show" --data "$build/content/data" --module "$build/content/eek2.mod" --scale 3 --loop \
    --stats 2>"$work/stats.txt" &
pid=$!
wait_window || fail "no window"
sleep 1.5 # the keyframes are built on their own thread meanwhile
for _ in $(seq "$places"); do
    # Onto the picture (the bar comes up), then onto the bar at a random place.
    xdotool mousemove --window "$window" 480 300 mousemove --window "$window" $((8 + RANDOM % 944)) 700
    sleep 0.25
done
kill -TERM $pid
wait $pid || true
pid=
grep -E "^show: first frame|^previews:" "$work/stats.txt"
