#!/usr/bin/env bash
# Captions in exported videos, read back with ffprobe and ffmpeg: each container has one
# English subtitle stream in its own codec (in .mkv and .webm not marked default, so players
# show it when asked; ffmpeg's mp4 writer always enables one track of each kind), with the cues of
# `--subtitles` for the same part of the show (times counted from the video's first frame); a
# part without a caption has no subtitle stream. Usage: subtitle_export_test.sh SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
tools="ffmpeg ffprobe python3"
. "$(dirname "$0")/../script_session.sh"
passed=0
# Ticks 2,000 to 2,600: pages 3, 4 and 5 (scenes 8, 11 and 13) with the gaps between them.
part=(--start 2000 --end 2600)
"$show" --data "$data" --module "$module" "${part[@]}" --subtitles "$work/part.srt" ||
    fail "--subtitles failed"
for case in mkv:subrip:0 mp4:mov_text:1 webm:webvtt:0; do
    IFS=: read -r ext codec default <<<"$case"
    out=$work/part.$ext
    "$show" --data "$data" --module "$module" "${part[@]}" --scale 1 --render "$out" 2>"$work/err" ||
        fail "$ext: render failed: $(cat "$work/err")"
    streams=$(ffprobe -v error -select_streams s -show_entries \
        stream=codec_name:stream_tags=language:stream_disposition=default -of csv=p=0 "$out")
    [ "$streams" = "$codec,$default,eng" ] ||
        fail "$ext: subtitle streams '$streams', not '$codec,$default,eng'"
    start=$(ffprobe -v error -select_streams v:0 -show_entries stream=start_time -of csv=p=0 "$out")
    # The cues' times as the container has them (pts and duration; mp4 fills the gaps between
    # cues with empty two-byte samples), their texts through ffmpeg.
    ffprobe -v error -select_streams s:0 -show_packets -show_entries packet=pts_time,duration_time,size \
        -of csv=p=0 "$out" >"$work/$ext.times" || fail "$ext: no subtitle packets"
    ffmpeg -v error -y -i "$out" -map 0:s:0 -f srt "$work/$ext.srt" || fail "$ext: no subtitles read back"
    python3 - "$work/part.srt" "$work/$ext.times" "$work/$ext.srt" "$start" <<'PY' || fail "$ext: the stream's cues differ from --subtitles"
import re, sys
def cues(path):
    out = []
    for b in open(path).read().strip().split("\n\n"):
        lines = b.split("\n")
        t = re.findall(r"(\d+):(\d+):(\d+)[,.](\d+)", lines[1])
        s, e = [int(h) * 3600 + int(m) * 60 + int(x) + int(ms) / 1000 for h, m, x, ms in t]
        out.append((s, e, " ".join(lines[2:])))
    return out
want = cues(sys.argv[1])
packets = [list(map(float, l.split(","))) for l in open(sys.argv[2]).read().split()]
times = [(pts, duration) for pts, duration, size in packets if size > 2]
texts = [t for _, _, t in cues(sys.argv[3])]
offset = float(sys.argv[4])
assert len(want) == 3 and len(times) == len(want) and len(texts) == len(want), (want, times, texts)
for (ws, we, wt), (pts, duration), text in zip(want, times, texts):
    assert wt == text, (wt, text)
    # Within 2 ms, counted from the video's first frame (the container may start it late).
    start, end = pts - offset, pts + duration - offset
    assert abs(start - ws) <= 0.002 and abs(end - we) <= 0.002, ((ws, we), (start, end), offset)
PY
    echo "ok: $ext: one English $codec stream (default $default) with the 3 cues of --subtitles"
    passed=$((passed + 1))
done
# Scene 48 alone: no caption, so no subtitle stream.
"$show" --data "$data" --module "$module" --start 10300 --end 10420 --render "$work/none.mkv" 2>"$work/err" ||
    fail "a render without captions failed: $(cat "$work/err")"
[ -z "$(ffprobe -v error -select_streams s -show_entries stream=index -of csv=p=0 "$work/none.mkv")" ] ||
    fail "a part without captions has a subtitle stream"
echo "ok: no subtitle stream where no page is shown"
echo "$((passed + 1)) passed, 0 failed"
