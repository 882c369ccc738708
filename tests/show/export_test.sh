#!/usr/bin/env bash
# Video export through ffmpeg: ffprobe reads the file back: the mode's exact frame rate, the
# frame count, the duration of the part of the show asked for, and an audio stream as long as
# the video. Usage: export_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
for tool in ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
passed=0
for ext in mp4 webm; do
    out=$work/part.$ext
    # Ticks 10,300 to 10,420 of scene 48: 120 ticks, 1.938 s.
    "$show" --data "$data" --module "$module" --start 10300 --end 10420 --render "$out" 2>"$work/err" ||
        fail "$ext: render failed: $(cat "$work/err")"
    rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$out")
    if [ "$ext" = mp4 ]; then
        [ "$rate" = 125875/2108 ] || fail "$ext: frame rate $rate"
    else
        # Matroska keeps times in milliseconds: the rate is exact only to that grain.
        python3 -c "import sys; n,d=map(int,'$rate'.split('/')); sys.exit(abs(n/d-125875/2108) > 0.01)" ||
            fail "$ext: frame rate $rate"
    fi
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out")
    # 120 ticks of 16.153 ms at 16.747 ms a frame: 115.7, so 116 or 117 retraces.
    [ "$frames" -ge 115 ] && [ "$frames" -le 118 ] || fail "$ext: $frames frames"
    vdur=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$out")
    [ "$vdur" = N/A ] && vdur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
    adur=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$out")
    [ -n "$adur" ] || fail "$ext: no audio stream"
    [ "$adur" = N/A ] && adur=$vdur
    python3 - "$frames" "$vdur" "$adur" <<'PY' || fail "$ext: durations video $vdur, audio $adur for $frames frames"
import sys
frames, video, audio = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
frame = 2108 / 125875
assert abs(video - frames * frame) <= frame, (video, frames * frame)
assert abs(audio - video) <= 2 * frame + 0.03, (audio, video)   # within two frames and one audio packet
PY
    echo "ok: $ext: $rate fps, $frames frames, video $vdur s, audio $adur s"
    passed=$((passed + 1))
done
PATH=/nonexistent "$show" --data "$data" --start 10300 --end 10310 --render "$work/x.mp4" 2>"$work/err" &&
    fail "a render without ffmpeg succeeded"
grep -q "ffmpeg is needed" "$work/err" || fail "no clear error without ffmpeg: $(cat "$work/err")"
echo "ok: a clear error without ffmpeg"
echo "$((passed + 1)) passed, 0 failed"
