#!/usr/bin/env bash
# Failures a new user meets end the program with one line on stderr that names the problem, and
# exit status 1 (2 for a bad command line), never a signal's status, and leave no files behind:
# a bad "data" with no display and no sound device, a video extension ffmpeg does not know, a
# failing ffmpeg (whose messages name the user's file, not the temporaries it is made from), a
# sound format the program does not write, a trace that cannot be written (with the reason).
# Away from a terminal a render prints no progress bar; on one, the bar is taken away again
# before the failure's line.
# The sound formats written through ffmpeg are read back.
# Usage: clean_failures_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
tools="ffmpeg ffprobe python3"
. "$(dirname "$0")/../script_session.sh"
# In a sanitizer build, the leak checker's list of suppressions would be lines of its own.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0
passed=0

# expect NAME STATUS LINE_PATTERN -- COMMAND...: runs the command in an empty folder of its own;
# it must end with STATUS, its stderr be one line matching LINE_PATTERN (grep -E), and the
# folder stay empty.
expect() {
    local name=$1 status=$2 pattern=$3
    shift 4
    local dir=$work/$name
    mkdir -p "$dir"
    (cd "$dir" && "$@" 2>"$work/$name.err" >/dev/null)
    local got=$?
    local lines
    lines=$(cat "$work/$name.err")
    [ "$got" = "$status" ] || fail "$name: exit status $got, not $status; stderr: $(cat "$work/$name.err")"
    [ "$(printf '%s\n' "$lines" | wc -l)" = 1 ] || fail "$name: more than one line: $lines"
    printf '%s\n' "$lines" | grep -Eq -- "$pattern" || fail "$name: '$lines' does not match '$pattern'"
    local left
    left=$(ls -A "$dir")
    [ -z "$left" ] || fail "$name: left files behind: $left"
    echo "ok: $name: $lines"
    passed=$((passed + 1))
}

# A bad "data", live with no display and no sound device (SDL would try ALSA and print its own
# lines), and offline with outputs asked for: the data's line alone, before anything is opened.
mkdir "$work/a-directory"
head -c 100 /dev/zero >"$work/short"
head -c 100 /dev/zero >"$work/unreadable"
chmod 000 "$work/unreadable"
no_devices=(env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=alsa AUDIODEV=no-such-device)
while read -r name file reason; do
    path=$work/$file
    [ "$file" = missing ] && path=$work/no-such-file
    if [ "$name" = unreadable ] && [ -r "$path" ]; then
        echo "ok: unreadable: skipped, this user reads any file"
        continue
    fi
    line="^show: data file \"$path\": $reason"
    expect "live-data-$name" 1 "$line" -- "${no_devices[@]}" "$show" --data "$path" --module "$module"
    expect "offline-data-$name" 1 "$line" -- "$show" --data "$path" --module "$module" --render out.mp4 \
        --audio out.wav --trace trace.txt
done <<'CASES'
missing missing not found$
directory a-directory is a directory$
short short too short \(100 bytes; the index needs at least [0-9]+\)$
unreadable unreadable Permission denied$
CASES

part=(--data "$data" --module "$module" --start 10300 --end 10310)
# Video names ffmpeg has no format for: told before the show runs.
expect render-unknown-extension 1 '^show: out\.foo: .*\.foo.*\.mp4' -- "$show" "${part[@]}" --render out.foo
expect render-no-extension 1 '^show: out: .*extension.*\.mp4' -- "$show" "${part[@]}" --render out
# ffmpeg itself fails: a GIF takes no sound, so adding it fails; ffmpeg's last line is told.
expect render-gif 1 '^show: ffmpeg failed to add the sound to out\.gif: .+' -- "$show" "${part[@]}" --render out.gif
# An ffmpeg that stops taking frames (as on a full disk) is a failed write, not SIGPIPE (141);
# ffmpeg's last line is told, with the temporaries it names told as the user's file.
mkdir "$work/fake"
cat >"$work/fake/ffmpeg" <<EOF
#!/bin/sh
# Fails as FAIL says: "encode" when it would encode frames from its standard input, "mux" when
# it would put the sound to the video.
for a in "\$@"; do out=\$a; done
case "\$FAIL \$*" in
"encode "*" -i - "*)
    echo "an earlier complaint" >&2
    echo "[libx264 @ 0x55d0] Error closing file \$out: No space left on device" >&2
    exit 1 ;;
"mux "*" -c:v copy "*)
    echo "[aist#1:0/pcm_s16le @ 0x55d0] \$8: Invalid data found when processing input" >&2
    exit 1 ;;
esac
exec $(command -v ffmpeg) "\$@"
EOF
chmod +x "$work/fake/ffmpeg"
expect render-ffmpeg-stops 1 '^show: ffmpeg failed to write out\.mp4: Error closing file out\.mp4: No space left on device$' -- \
    env PATH="$work/fake:$PATH" FAIL=encode "$show" "${part[@]}" --render out.mp4
expect render-ffmpeg-mux-fails 1 '^show: ffmpeg failed to add the sound to out\.mp4: out\.mp4: Invalid data found when processing input$' -- \
    env PATH="$work/fake:$PATH" FAIL=mux "$show" "${part[@]}" --render out.mp4
# A video or sound file in a folder that is not there: the file asked for is named, not the
# temporary its sound is gathered in beside it.
expect render-no-folder 1 '^show: no-folder/out\.mp4: No such file or directory$' -- \
    "$show" "${part[@]}" --render no-folder/out.mp4
expect audio-no-folder 1 '^show: no-folder/out\.flac: No such file or directory$' -- \
    "$show" "${part[@]}" --audio no-folder/out.flac
# Sound formats: .wav, or encoded by ffmpeg; anything else is a bad command line.
expect audio-unknown-format 2 '^show: --audio writes \.wav, \.mp3, \.flac, \.ogg or \.opus files' -- \
    "$show" "${part[@]}" --audio out.aiff
# Traces that cannot be written, offline and (below) live.
full='^show: /dev/full: cannot write the trace: No space left on device$'
expect trace-full 1 "$full" -- "$show" "${part[@]}" --audio out.wav --trace /dev/full
expect music-trace-full 1 "$full" -- "$show" "${part[@]}" --audio out.wav --music-trace /dev/full
expect render-trace-full 1 "$full" -- "$show" --data "$data" --module "$module" --trace /dev/full \
    --render a.y4m --end 300

# On a terminal (script gives the program one) a render shows its progress bar and takes it
# away again: what stays on the terminal's last line is the render's end, or the failure's line.
if command -v script >/dev/null; then
    # What a terminal shows on its last line: a carriage return starts the line again.
    last_line() { tr -d '\n' <"$1" | tr '\r' '\n' | sed 's/ *$//' | grep -v '^$' | tail -1; }
    # on_terminal NAME STATUS LINE_PATTERN -- ARGS...: a render to out.y4m with ARGS.
    on_terminal() {
        local name=$1 status=$2 pattern=$3 got line
        shift 4
        mkdir "$work/$name"
        (cd "$work/$name" && script -qec "$(printf '%q ' "$show" "${part[@]}" --render out.y4m "$@")" \
            /dev/null </dev/null >"$work/$name.tty")
        got=$?
        [ "$got" = "$status" ] || fail "$name: exit status $got, not $status; the terminal: $(cat -v "$work/$name.tty")"
        grep -q 'rendering \[' "$work/$name.tty" || fail "$name: no progress bar on a terminal"
        line=$(last_line "$work/$name.tty")
        printf '%s\n' "$line" | grep -Eq -- "$pattern" || fail "$name: the terminal's last line is '$line', not '$pattern'"
        echo "ok: $name: on a terminal the bar, then '$line'"
        passed=$((passed + 1))
    }
    on_terminal tty-render 0 '^rendered [0-9]+ frames to out\.y4m$' --
    on_terminal tty-trace-full 1 "$full" -- --trace /dev/full
else
    echo "ok: renders on a terminal: skipped, script is not installed"
fi
# Away from a terminal, a render that succeeds says so in one line at its end, and nothing before.
(cd "$work" && "$show" "${part[@]}" --render quiet.y4m 2>"$work/quiet.err") || fail "render to quiet.y4m"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$work/quiet.y4m")
[ "$(cat "$work/quiet.err")" = "rendered $frames frames to quiet.y4m" ] ||
    fail "a render's stderr away from a terminal: $(cat "$work/quiet.err")"
echo "ok: away from a terminal, a render prints one line at its end: $(cat "$work/quiet.err")"
passed=$((passed + 1))

# The encoded sound is the show's sound: FLAC decodes to the very samples of the WAV; the lossy
# formats are of their codec, 48 kHz stereo, and decode to as many samples as the WAV holds,
# give or take one codec frame (1,152 samples of MP3).
"$show" "${part[@]}" --audio "$work/sound.wav" 2>/dev/null || fail "no WAV"
ffmpeg -v error -i "$work/sound.wav" -f s16le - >"$work/wav.pcm" || fail "cannot decode the WAV"
wav_samples=$(($(wc -c <"$work/wav.pcm") / 4))
[ "$wav_samples" -gt 7000 ] || fail "the WAV holds only $wav_samples samples"
while read -r ext codec; do
    out=$work/sound.$ext
    "$show" "${part[@]}" --audio "$out" 2>"$work/err" || fail "$ext: $(cat "$work/err")"
    got=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels \
        -of default=nw=1:nk=1 "$out" | tr '\n' ' ')
    [ "$got" = "$codec 48000 2 " ] || fail "$ext: codec, rate, channels are '$got'"
    ffmpeg -nostdin -v error -i "$out" -f s16le -ar 48000 - >"$work/$ext.pcm" || fail "cannot decode the $ext"
    samples=$(($(wc -c <"$work/$ext.pcm") / 4))
    [ $((samples - wav_samples)) -le 1152 ] && [ $((wav_samples - samples)) -le 1152 ] ||
        fail "$ext: $samples samples, the WAV $wav_samples"
    if [ "$ext" = flac ]; then
        cmp -s "$work/wav.pcm" "$work/flac.pcm" || fail "flac: the samples are not the WAV's"
    fi
    echo "ok: --audio sound.$ext: $got, $samples samples (the WAV: $wav_samples)"
    passed=$((passed + 1))
done <<'CASES'
mp3 mp3
flac flac
ogg vorbis
opus opus
CASES
left=("$work"/*.sound.wav)
[ ! -e "${left[0]}" ] || fail "temporary sound files left: $(ls "$work")"

# Live, in a real window: the show ends by itself 20 ticks after its start, then tells of the
# trace it could not write.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    trap - EXIT
    outer=$work
    . "$(dirname "$0")/../frontends/x_session.sh"
    trap 'kill $xvfb 2>/dev/null; rm -rf "$work" "$outer"' EXIT
    for which in --trace --music-trace; do
        "$show" --data "$data" --module "$module" --start 10980 "$which" /dev/full 2>"$work/err" >/dev/null
        status=$?
        [ $status = 1 ] || fail "live $which /dev/full: exit status $status; stderr: $(cat "$work/err")"
        [ "$(wc -l <"$work/err")" = 1 ] && grep -Eq "$full" "$work/err" ||
            fail "live $which /dev/full: stderr: $(cat "$work/err")"
        echo "ok: live $which /dev/full: $(cat "$work/err")"
        passed=$((passed + 1))
    done
else
    echo "ok: live traces: skipped, Xvfb or xdotool is not installed"
fi
echo "$passed passed, 0 failed"
