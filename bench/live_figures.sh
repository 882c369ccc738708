#!/usr/bin/env bash
# Figures of live play in the native window under Xvfb (no vsync there: the live core times the
# pictures itself), on the machine as loaded as it is (its load average is printed):
#  1. SECONDS (default 20) from scene 14, where the picture changes at nearly every retrace: the
#     live --trace against the offline --trace at the same display clock, frame by frame, and
#     the live run's --stats (CPU, memory, display pacing, the sound's underruns and how far
#     apart sound and picture reach the viewer);
#  2. 60 s from the start: the --stats again (the sound's underruns over a minute).
# SDL's dummy audio driver stands in for a sound device (it takes a buffer every 10 ms).
# Usage: bench/live_figures.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
seconds=${2:-20}
show=$build/show
content=$build/content
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill $pid 2>/dev/null; [ -n "${xvfb:-}" ] && kill $xvfb 2>/dev/null' EXIT
trap 'exit 1' INT TERM
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
DISPLAY=:$(head -1 "$work/display")
export DISPLAY SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11

# live NAME SECONDS ARGS...: the show in its window for that long, then SIGTERM.
live() {
    local name=$1 length=$2
    shift 2
    "$show" --data "$content/data" --module "$content/eek2.mod" --stats "$@" 2>"$work/$name.stats" &
    pid=$!
    sleep "$length"
    echo "load average at the end of the $name run: $(cut -d' ' -f1-3 /proc/loadavg)"
    kill -TERM $pid
    wait $pid || true
    pid=""
    grep -E '^(show|display|sound):' "$work/$name.stats"
}

echo "== $seconds s from scene 14"
live scene14 "$seconds" --start s14 --trace "$work/live.trace"
rate=$(sed -n 's/^display: \([0-9.]*\) Hz \(locked\)\{0,1\}.*/\1 \2/p' "$work/scene14.stats")
case $rate in
*locked*) display=(--display-rate "${rate%% *}") ;;
*) display=(--display-rate vga) ;;
esac
last=$(tail -1 "$work/live.trace" | cut -d' ' -f2)
"$show" --data "$content/data" --module "$content/eek2.mod" --start s14 --end $((last + 5)) \
    "${display[@]}" --audio "$work/offline.wav" --trace "$work/offline.trace" 2>/dev/null
python3 - "$work/live.trace" "$work/offline.trace" "${display[*]}" <<'PY'
import sys
def frames(path):
    return {int(l.split()[0]): l.split()[1:] for l in open(path) if l.strip()}
live, offline = frames(sys.argv[1]), frames(sys.argv[2])
both = sorted(set(live) & set(offline))
differ = [f for f in both if live[f] != offline[f]]
# The frames before the start tick are the fast-forward's, drawn as fast as the machine goes.
first = min((f for f in both if int(live[f][1]) == 14), default=None)
played = [f for f in both if first is not None and f >= first]
print("live --trace against the offline one at %s: %d frames in both (%d of them played on the "
      "wall clock, from scene 14 on), %d differ%s" % (
    sys.argv[3], len(both), len(played), len(differ),
    "" if not differ else " (first: frame %d, live %s, offline %s)" % (
        differ[0], " ".join(live[differ[0]]), " ".join(offline[differ[0]]))))
PY

echo "== 60 s from the start"
live whole 60
