#!/usr/bin/env bash
# Video export through ffmpeg: ffprobe reads the file back: the mode's exact frame rate, the
# frame count, the duration of the part of the show asked for, and an audio stream as long as
# the video; the codec, profile, chroma sampling and size of each format and scale; and the
# first frame, decoded by ffmpeg, against the offline picture.
# Usage: export_test.sh PATH_TO_SHOW DATA MODULE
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
