#!/usr/bin/env bash
# Chapters in exported videos: a part of the show rendered to .mp4, .mkv and .webm carries the
# chapters --chapters lists for the same part (start times to the millisecond and titles, in
# order), read back with ffprobe; the last ends with the video. --chapters alone lists the
# whole show's, the first at 0.
# Usage: chapters_export_test.sh SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
tools="ffmpeg ffprobe python3"
. "$(dirname "$0")/../script_session.sh"
passed=0

"$show" --data "$data" --module "$module" --chapters "$work/all.txt" || fail "--chapters failed"
head -1 "$work/all.txt" | grep -qx '00:00:00.000 Animation 1' ||
    fail "the show's first chapter is '$(head -1 "$work/all.txt")'"
grep -qx '00:00:[0-9.]* Programming: Halko' "$work/all.txt" || fail "no chapter for the credits page"
echo "ok: --chapters lists $(wc -l <"$work/all.txt") chapters of the whole show"
passed=$((passed + 1))

# Ticks 2,000 to 2,700: from inside the first ribbon across three text pages and three
# animations.
part=(--start 2000 --end 2700)
"$show" --data "$data" --module "$module" "${part[@]}" --chapters "$work/part.txt" ||
    fail "--chapters of the part failed"
[ "$(wc -l <"$work/part.txt")" -ge 5 ] || fail "the part has only $(wc -l <"$work/part.txt") chapters"
for ext in mp4 mkv webm; do
    out=$work/part.$ext
    "$show" --data "$data" --module "$module" "${part[@]}" --scale 1 --render "$out" 2>"$work/err" ||
        fail "$ext: render failed: $(cat "$work/err")"
    ffprobe -v error -show_chapters -of json "$out" >"$work/$ext.json" || fail "$ext: ffprobe failed"
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
    python3 - "$work/part.txt" "$work/$ext.json" "$duration" <<'PY' || fail "$ext: its chapters differ from --chapters"
import json, sys
listed = []
for line in open(sys.argv[1]):
    stamp, title = line.rstrip("\n").split(" ", 1)
    h, m, s = stamp.split(":")
    listed.append((round((int(h) * 3600 + int(m) * 60 + float(s)) * 1000), title))
found = [(round(float(c["start_time"]) * 1000), c["tags"]["title"])
         for c in json.load(open(sys.argv[2]))["chapters"]]
assert found == listed, (found, listed)
last = json.load(open(sys.argv[2]))["chapters"][-1]
frame = 2108 / 125875
assert abs(float(last["end_time"]) - float(sys.argv[3])) <= 2 * frame + 0.03, (last, sys.argv[3])
PY
    echo "ok: $ext: the $(wc -l <"$work/part.txt") chapters of --chapters, the last ending with the video"
    passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
