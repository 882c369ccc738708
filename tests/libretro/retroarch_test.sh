#!/usr/bin/env bash
# Debian's RetroArch plays the core under Xvfb: after 600 frames its screenshot (the core's own
# picture: video_gpu_screenshot off) is the offline picture of frame 600 of the registers'
# display clock, pixel for pixel. With rewind and one frame of run-ahead on, RetroArch saves a
# state every frame and loads it into a second instance of the core, which runs a frame ahead
# and shows it: the screenshot is then the offline picture of frame 601 (the core's info file
# tells RetroArch its states are deterministic: without it both stay off, which fails the test).
# With no-content last, RetroArch starts the core with no content (Start Core), as a user does
# with an installed core: it must play the show installed with it (DATA and MODULE name those
# files, for the offline picture); the states are left to the build tree's test.
# Usage: retroarch_test.sh CORE OFFLINE_PICTURE DATA MODULE [no-content]
set -u
core=$1 offline_picture=$2 data=$3 module=$4
content=("$data")
[ "${5:-}" = no-content ] && content=()
x_tools="retroarch dbus-run-session compare identify convert"
. "$(dirname "$0")/../frontends/x_session.sh"
# The info file beside the core: the build tree's, or the one installed beside Debian's.
info=$(dirname "$core")/show_libretro.info
[ -f "$info" ] || info=/usr/share/libretro/info/show_libretro.info

for frame in 600 601; do
    "$offline_picture" "$data" "$module" $frame "$work/frame-$frame.png" || fail "offline picture"
done
# Which of the two RetroArch showed is told apart only where they differ.
[ "$(compare -metric AE "$work/frame-600.png" "$work/frame-601.png" null: 2>&1)" != 0 ] ||
    fail "the offline frames 600 and 601 are the same picture"
mkdir -p "$work/info" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$info" "$work/info/"

# retroarch_run NAME [CONFIG LINES...]: 600 frames of the core with the content given, and the
# screenshot in $work/NAME.png; its log in $work/NAME.log.
retroarch_run() {
    local name=$1
    shift
    {
        # RetroArch's own screenshot of the core's frame, and nothing that needs a session
        # this display has not got (gamemode, a sound device, a menu, joypads).
        echo 'video_gpu_screenshot = "false"'
        echo 'gamemode_enable = "false"'
        echo 'audio_driver = "null"'
        echo 'audio_enable = "false"'
        echo 'menu_driver = "null"'
        echo 'input_joypad_driver = "null"'
        echo 'video_driver = "gl"'
        echo 'video_vsync = "false"'
        echo 'video_threaded = "false"'
        echo 'pause_nonactive = "false"'
        echo 'config_save_on_exit = "false"'
        echo "libretro_info_path = \"$work/info\""
        echo "libretro_directory = \"$(dirname "$core")\""
        echo "savestate_directory = \"$work/home\""
        echo "savefile_directory = \"$work/home\""
        echo "system_directory = \"$work/home\""
        echo "screenshot_directory = \"$work/home\""
        printf '%s\n' "$@"
    } >"$work/$name.cfg"
    HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_RUNTIME_DIR=$work/run \
        timeout 120 dbus-run-session -- retroarch --verbose --config "$work/$name.cfg" \
        -L "$core" "${content[@]}" --max-frames=600 --max-frames-ss \
        --max-frames-ss-path="$work/$name.png" >"$work/$name.log" 2>&1 ||
        fail "RetroArch ($name) ended with status $?: $(grep -E 'ERROR|\[show\]' "$work/$name.log" | tail -3)"
    [ -s "$work/$name.png" ] || fail "RetroArch ($name) wrote no screenshot"
}

# same_picture NAME FRAME: the screenshot, brought back to 320x240 when RetroArch scaled it by a
# whole factor, against the offline picture of that frame.
same_picture() {
    local geometry width height
    geometry=$(identify -format '%w %h' "$work/$1.png") || fail "no picture in $1.png"
    read -r width height <<<"$geometry"
    [ $((width % 320)) -eq 0 ] && [ $((height % 240)) -eq 0 ] && [ $((width / 320)) -eq $((height / 240)) ] ||
        fail "the $1 screenshot is ${width}x$height, no whole multiple of 320x240"
    convert "$work/$1.png" -sample 320x240 "$work/$1-small.png"
    differing=$(compare -metric AE "$work/$1-small.png" "$work/frame-$2.png" null: 2>&1)
    [ "$differing" = 0 ] || fail "$differing pixels of the $1 screenshot differ from the offline frame $2"
    echo "ok: $1: RetroArch's screenshot (${width}x$height) is the offline picture of frame $2"
}

retroarch_run plain
same_picture plain 600
if [ ${#content[@]} -eq 0 ]; then
    echo "1 passed, 0 failed"
    exit 0
fi

retroarch_run states 'rewind_enable = "true"' 'run_ahead_enabled = "true"' 'run_ahead_frames = "1"'
grep -q 'Initializing rewind buffer' "$work/states.log" || fail "RetroArch did not rewind: $(grep -i rewind "$work/states.log" | tail -1)"
! grep -qi 'Run-Ahead unavailable' "$work/states.log" || fail "$(grep -i 'Run-Ahead unavailable' "$work/states.log" | tail -1)"
grep -qi 'second instance' "$work/states.log" && fail "$(grep -i 'second instance' "$work/states.log" | tail -1)"
same_picture states 601
echo "2 passed, 0 failed"
