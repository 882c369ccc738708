#!/usr/bin/env bash
# One benchmark report: each figure beside its reference, measured in the same run.
# Usage: bench/report.sh [BUILD_DIR]   (default build/test; builds what it needs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
cmake --build "$build" -j"$(nproc)" --target show show-data decode_bench scenes_bench vector_bench \
    display_bench music_bench picture_bench generated_content >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${xvfb:-}" ] && kill $xvfb 2>/dev/null; [ -n "${xvfb2:-}" ] && kill $xvfb2 2>/dev/null' EXIT
content=$build/content
one_core=(taskset -c 0)

for b in decode_bench scenes_bench vector_bench display_bench music_bench picture_bench; do
    echo "running $b ..." >&2
    "${one_core[@]}" "$build/bench/$b" --benchmark_format=json --benchmark_min_time=0.2 >"$work/$b.json" 2>/dev/null
done

echo "running the whole show offline ..." >&2
/usr/bin/time -f "%U %S %M" -o "$work/offline.time" "${one_core[@]}" "$build/show" --data "$content/data" \
    --module "$content/eek2.mod" --render - >/dev/null 2>&1
/usr/bin/time -f "%U %S %M" -o "$work/silent.time" "${one_core[@]}" "$build/show" --silent --data "$content/data" \
    --render - >/dev/null 2>&1

live=""
if command -v Xvfb >/dev/null; then
    echo "running the live show for 20 s under Xvfb ..." >&2
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    DISPLAY=:$(head -1 "$work/display") SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 "$build/show" --data "$content/data" --module "$content/eek2.mod" \
        --stats 2>"$work/live.txt" &
    pid=$!
    sleep 20
    kill -TERM $pid
    wait $pid || true
    live=$work/live.txt
    # Each look for 20 s, full screen on a 1366x768 screen: sharp keeps 3x (960x720, the
    # renderer scales it), smooth and crt fill 1024x768 through the picture stage on the CPU.
    Xvfb -displayfd 3 -noreset -screen 0 1366x768x24 -nolisten tcp 3>"$work/display2" >/dev/null 2>&1 &
    xvfb2=$!
    for _ in $(seq 100); do [ -s "$work/display2" ] && break; sleep 0.05; done
    # smooth-gl and crt-gl: with --gl any, on the display's GL even where the CPU emulates it.
    for run in sharp smooth crt smooth-gl crt-gl; do
        look=${run%-gl} gl=gpu
        [ "$run" != "$look" ] && gl=any
        echo "running the live show for 20 s full screen at 1366x768, look $look, --gl $gl ..." >&2
        DISPLAY=:$(head -1 "$work/display2") SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 "$build/show" --data "$content/data" \
            --module "$content/eek2.mod" --fullscreen --look "$look" --gl $gl --stats 2>"$work/live-$run.txt" &
        pid=$!
        sleep 20
        kill -TERM $pid
        wait $pid || true
    done
    kill $xvfb2 2>/dev/null || true
fi

python3 - "$work" "$live" <<'PY'
import json, os, re, statistics, sys
work, live = sys.argv[1], sys.argv[2]
def load(name):
    with open(os.path.join(work, name + ".json")) as f:
        return {b["name"]: b for b in json.load(f)["benchmarks"]}
rows = []
def row(what, figure, reference="", goal=""):
    rows.append((what, figure, reference, goal))

d = load("decode_bench")
for kind in ("HalfResFrames", "FullScreenPicture", "QuarterResFrames"):
    dec, cpy = d.get("BM_Decode" + kind), d.get("BM_Copy" + kind)
    if dec and cpy:
        row("decodeFrame output, " + kind, "%.0f MB/s" % (dec["bytes_per_second"] / 1e6),
            "memcpy %.0f MB/s" % (cpy["bytes_per_second"] / 1e6))
def micros(b):
    return b["cpu_time"] * {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[b["time_unit"]]
s = load("scenes_bench")
for name, b in s.items():
    if not name.startswith("Op/") and not name.startswith("WholeShow"):
        row("one frame: " + name.split("/")[0] + " (" + name.split("/")[-1] + ")", "%.1f us" % micros(b))
v = load("vector_bench")
for name, b in v.items():
    if name.startswith("BM_VectorScene/"):
        row("one frame: vector scene " + name.split("/")[1], "%.1f us" % micros(b))
p = load("display_bench")
row("presentFrame + scan-out to RGB", "%.1f us" % micros(p["presentAndScanOut"]),
    "memcpy of a frame %.1f us" % micros(p["memcpyFrame"]))
row("y4m frame: scan-out + new / held picture", "%.1f / %.1f us" % (
    micros(p["y4mFrame/newPicture"]), micros(p["y4mFrame/heldPicture"])),
    "presentFrame %.1f us" % micros(p["presentFrame"]))

show_seconds = 11001 * 19274 / 1193182
for label, name in (("whole show offline, with sound, to y4m", "offline"), ("whole show offline, silent, to y4m", "silent")):
    user, system, rss = open(os.path.join(work, name + ".time")).read().split()
    cpu = float(user) + float(system)
    row(label + " (one core)", "%.0fx real time" % (show_seconds / cpu), "%.2f s CPU, %.1f MiB peak" % (cpu, int(rss) / 1024), ">= 400x")

m = load("music_bench")
def rates(prefix):
    return [b["audio_s_per_cpu_s"] for n, b in m.items() if n.startswith(prefix + "/") and "audio_s_per_cpu_s" in b]
ours, xmp, mpt = rates("BM_ShowMusic"), rates("BM_Libxmp"), rates("BM_Libopenmpt")
if ours and xmp and mpt:
    mo, mx, mm = statistics.median(ours), statistics.median(xmp), statistics.median(mpt)
    row("music: audio s per CPU s (median, %d modules)" % len(ours), "%.0f" % mo,
        "libxmp %.0f (%.2fx), libopenmpt %.0f (%.2fx)" % (mx, mo / mx, mm, mo / mm), ">= 2x libxmp")

if live:
    text = open(live).read()
    g = re.search(r"first frame on screen ([\d.]+) ms.*?CPU ([\d.]+) s \(([\d.]+)% of one core\); peak memory ([\d.]+) MiB", text)
    if g:
        row("live: time to first frame on screen", g.group(1) + " ms", "", "< 100 ms")
        row("live: CPU over 20 s under Xvfb", g.group(3) + "% of one core", "", "< 10%")
        row("live: peak memory", g.group(4) + " MiB", "", "< 64 MiB")

q = load("picture_bench")
def picture(name):
    b = q.get("onePicture/" + name)
    return "%.2f ms" % (micros(b) / 1000) if b else "?"
row("picture stage, crt at 1280x960 (one core)", picture("crt_1280x960"),
    "sharp %s, smooth %s" % (picture("sharp_1280x960"), picture("smooth_1280x960")))
row("picture stage, 1024x768 (1366x768 filled)", "crt " + picture("crt_1024x768"),
    "smooth %s; sharp 960x720 %s" % (picture("smooth_1024x768"), picture("sharp_960x720")))
if live:
    for run in ("sharp", "smooth", "crt", "smooth-gl", "crt-gl"):
        path = os.path.join(work, "live-%s.txt" % run)
        text = open(path).read() if os.path.exists(path) else ""
        g = re.search(r"CPU ([\d.]+) s \(([\d.]+)% of one core\)", text)
        drawn = re.search(r"the looks drawn (with OpenGL|on the CPU)", text)
        row("live: CPU over 20 s, full screen 1366x768, look " + run.replace("-gl", ", --gl any"),
            (g.group(2) + "% of one core") if g else "?",
            drawn.group(0).replace("the looks drawn ", "drawn ") if drawn else "")

w = [max(len(r[i]) for r in rows) for i in range(4)]
head = ("what", "figure", "reference (same run)", "goal")
print("  ".join(h.ljust(w[i]) for i, h in enumerate(head)))
print("  ".join("-" * w[i] for i in range(4)))
for r in rows:
    print("  ".join(c.ljust(w[i]) for i, c in enumerate(r)))
PY
