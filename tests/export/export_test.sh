#!/usr/bin/env bash
# Video export through ffmpeg: ffprobe reads the file back: the display clock's exact frame
# rate (the mode's, or one asked for), the frame count, evenly spaced frames, the duration of
# the part of the show asked for, and an audio stream as long as the video; the codec, profile, chroma sampling and size of each format and scale; and the
# first frame, decoded by ffmpeg, against the offline picture.
# Usage: export_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
tools="ffmpeg ffprobe"
. "$(dirname "$0")/../script_session.sh"
passed=0
# At the registers' rate (59.71 Hz, the default) and at a display clock of 60 Hz: a frame for
# every retrace, at the display clock's exact rate, none repeated or dropped (every frame's
# time one frame period after the one before).
while read -r ext display num den; do
    out=$work/part-$display.$ext
    args=()
    [ "$display" = registers ] || args=(--display-rate "$display")
    # Ticks 10,300 to 10,420 of scene 48: 120 ticks, 1.938 s.
    "$show" --data "$data" --module "$module" --start 10300 --end 10420 "${args[@]}" --render "$out" \
        2>"$work/err" || fail "$ext at $display: render failed: $(cat "$work/err")"
    rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$out")
    if [ "$ext" = mp4 ]; then
        [ "$rate" = "$num/$den" ] || fail "$ext at $display: frame rate $rate"
        average=$(ffprobe -v error -select_streams v:0 -show_entries stream=avg_frame_rate -of csv=p=0 "$out")
        [ "$average" = "$num/$den" ] || fail "$ext at $display: average frame rate $average"
    else
        # Matroska keeps times in milliseconds: the rate is exact only to that grain.
        python3 -c "import sys; n,d=map(int,'$rate'.split('/')); sys.exit(abs(n/d-$num/$den) > 0.01)" ||
            fail "$ext at $display: frame rate $rate"
    fi
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out")
    # 120 ticks of 16.153 ms: 1.938 s, at 16.747 ms a frame 115.7 frames, at 16.667 ms 116.3;
    # the retraces where the start and the end fall may add one each.
    [ "$frames" -ge 115 ] && [ "$frames" -le 118 ] || fail "$ext at $display: $frames frames"
    ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 "$out" >"$work/times" ||
        fail "$ext at $display: cannot read the frames' times"
    vdur=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$out")
    [ "$vdur" = N/A ] && vdur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
    adur=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$out")
    [ -n "$adur" ] || fail "$ext at $display: no audio stream"
    [ "$adur" = N/A ] && adur=$vdur
    python3 - "$frames" "$vdur" "$adur" "$num" "$den" "$work/times" "$ext" <<'PY' ||
import sys
frames, video, audio = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
frame = int(sys.argv[5]) / int(sys.argv[4])
assert abs(video - frames * frame) <= frame, (video, frames * frame)
assert abs(audio - video) <= 2 * frame + 0.03, (audio, video)   # within two frames and one audio packet
times = sorted(float(t.strip().strip(',')) for t in open(sys.argv[6]) if t.strip())
assert len(times) == frames, (len(times), frames)
steps = [b - a for a, b in zip(times, times[1:])]
# Each time rounded to Matroska's millisecond: a step within a millisecond of the period.
grain = 0.0011 if sys.argv[7] == "webm" else 0.000001
assert all(abs(s - frame) <= grain for s in steps), [s for s in steps if abs(s - frame) > grain][:5]
PY
        fail "$ext at $display: durations video $vdur, audio $adur for $frames frames, or uneven frames"
    echo "ok: $ext at $display: $rate fps, $frames frames one period apart, video $vdur s, audio $adur s"
    passed=$((passed + 1))
done <<'CASES'
mp4 registers 125875 2108
webm registers 125875 2108
mp4 60 60 1
webm 60 60 1
CASES
# Formats: H.264 is 4:2:0 (High profile) at even scales, 1280x960 unless asked otherwise, and
# 4:4:4 at odd ones; .webm is VP9 4:4:4. Ticks 10,300 to 10,310: ten frames or so.
while read -r name scale codec profile pix_fmt size; do
    out=$work/format-$name
    args=()
    [ "$scale" = - ] || args=(--scale "$scale")
    "$show" --data "$data" --module "$module" --start 10300 --end 10310 "${args[@]}" --render "$out" \
        2>"$work/err" || fail "$name: render failed: $(cat "$work/err")"
    got=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile,pix_fmt,width,height \
        -of default=nw=1:nk=1 "$out" | tr '\n' ' ')
    want="$codec ${profile//_/ } ${size%x*} ${size#*x} $pix_fmt "
    [ "$got" = "$want" ] || fail "$name at scale $scale: codec, profile, size, pix_fmt are '$got', not '$want'"
    echo "ok: $name at scale $scale: $got"
    passed=$((passed + 1))
done <<'CASES'
default.mp4 - h264 High yuv420p 1280x960
default.mkv - h264 High yuv420p 1280x960
scale-2.mp4 2 h264 High yuv420p 640x480
scale-1.mp4 1 h264 High_4:4:4_Predictive yuv444p 320x240
scale-3.mkv 3 h264 High_4:4:4_Predictive yuv444p 960x720
default.webm - vp9 Profile_1 yuv444p 320x240
scale-2.webm 2 vp9 Profile_1 yuv444p 640x480
CASES

# ffmpeg's own decoder: the first frame of the default .mp4 is the offline picture of its start
# tick at the centre of every picture pixel, within the codec's error (the browser test does the
# same in chromium).
"$show" --data "$data" --module "$module" --frames "$work" --at 10300 2>"$work/err" ||
    fail "offline picture: $(cat "$work/err")"
ffmpeg -v error -i "$work/tick-10300.png" -f rawvideo -pix_fmt rgb24 "$work/picture.rgb" &&
    ffmpeg -v error -i "$work/format-default.mp4" -frames:v 1 -sws_flags neighbor+accurate_rnd+full_chroma_int \
        -f rawvideo -pix_fmt rgb24 "$work/frame.rgb" ||
    fail "cannot decode the picture or the video"
python3 - "$work/picture.rgb" "$work/frame.rgb" <<'PY' || fail "the first frame of the .mp4 is not the picture of tick 10300"
import sys
picture, frame = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
assert len(picture) == 320 * 240 * 3 and len(frame) == 1280 * 960 * 3, (len(picture), len(frame))
worst = total = 0
for y in range(240):
    for x in range(320):
        for c in range(3):
            d = abs(picture[(y * 320 + x) * 3 + c] - frame[((4 * y + 1) * 1280 + 4 * x + 1) * 3 + c])
            worst, total = max(worst, d), total + d
mean = total / (320 * 240 * 3)
# As in the browser test: seen here at most 4, mean 0.47.
assert worst <= 10 and mean <= 1, (worst, mean)
print("ok: .mp4 frame 0 against the picture of tick 10300: at most %d, mean %.2f" % (worst, mean))
PY
passed=$((passed + 1))

PATH=/nonexistent "$show" --data "$data" --start 10300 --end 10310 --render "$work/x.mp4" 2>"$work/err" &&
    fail "a render without ffmpeg succeeded"
grep -q "ffmpeg is needed" "$work/err" || fail "no clear error without ffmpeg: $(cat "$work/err")"
echo "ok: a clear error without ffmpeg"
echo "$((passed + 1)) passed, 0 failed"
