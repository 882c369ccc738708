#!/usr/bin/env bash
# The viewer's keys in the real window under a window manager (Xvfb with openbox), as a viewer
# uses them: --start takes a time; 9, M and 0 change the level of the sound the device is given
# (--stats reports it against the show's own), each with its message on screen; Escape in full
# screen leaves full screen and the show plays on; a pause keeps its sign in the picture's
# corner after the bar has hidden; a click on the hidden bar seeks; S saves to the desktop's pictures folder and says so; Q ends;
# the volume is remembered for the next run, and --volume wins over it.
# Usage: viewer_window_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare convert openbox xprop"
. "$(dirname "$0")/x_session.sh"
start_openbox

geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }'; }
wait_geometry() {
    sized() { [ "$(geometry)" = "$1" ]; }
    wait_for 60 sized "$1"
}
# on_screen TEXT [N]: until stderr has said N times (default 1) that TEXT is on screen.
on_screen() {
    said() { [ "$(grep -cxF "show: on screen: $1" "$work/err")" -ge "${2:-1}" ]; }
    wait_for 60 said "$@" || fail "\"$1\" never came on screen (${2:-1} times); stderr: $(tail -5 "$work/err")"
}
frames() { wc -l <"$work/trace"; }
mkdir -p "$work/pictures"
echo 'XDG_PICTURES_DIR="'"$work"'/pictures"' >"$work/user-dirs.dirs"

cd "$work" || exit 1
stills() { grep -c '^show: paused at tick ' "$work/err"; }
# wait_still N: until the show has stood still N times; sets $still to the tick it stands at.
wait_still() {
    stood() { [ "$(stills)" -ge "$1" ]; }
    wait_for 60 stood "$1" || fail "the show did not stand still a ${1}th time in 60 s"
    still=$(grep '^show: paused at tick ' "$work/err" | sed -n "${1}p" | awk '{ print $5 }')
}
"$show" --data "$data" --module "$module" --start 1:00 --paused --scale 2 --trace "$work/trace" \
    --stats 2>"$work/err" &
pid=$!
wait_window || fail "no window"
wait_still 1
# 60.0 s of the timer's 61.9 ticks a second is tick 3,714.4: the show starts at 3,715, and its
# first frame shows that tick or the next it draws.
[ "$still" -ge 3715 ] && [ "$still" -le 3717 ] || fail "--start 1:00 opened at tick $still, not 3715"
echo "ok: --start 1:00 opened at tick $still"
press space
wait_frames "$work/trace" $(($(frames) + 30)) || fail "Space did not play on"

for key in 9 9 9; do press $key; done
on_screen "Volume 70%"
press m
on_screen "Muted"
press m
on_screen "Volume 70%" 2
press 0
on_screen "Volume 80%"
# More of the binding table, each with its message: KEY (xdotool's name, or wheelN for the
# wheel's button N over the picture) and the message it puts on screen (a pattern).
said_count() { grep -cE "^show: on screen: $1\$" "$work/err"; }
for case in "j|[0-9]:[0-9]{2}\.[0-9].*" "l|[0-9]:[0-9]{2}\.[0-9].*" "Prior|[0-9]:[0-9]{2}\.[0-9].*" \
    "minus|Volume 70%" "equal|Volume 80%" "KP_Subtract|Volume 70%" "KP_Add|Volume 80%" \
    "wheel5|Volume 75%" "wheel4|Volume 80%" "c|Captions on" "c|Captions off"; do
    key=${case%%|*} message=${case#*|}
    before=$(said_count "$message")
    case $key in
    wheel*) xdotool mousemove --window "$window" 320 200 click --window "$window" "${key#wheel}" ;;
    *) press "$key" ;;
    esac
    more_said() { [ "$(said_count "$message")" -gt "$before" ]; }
    wait_for 60 more_said || fail "$key: no \"$message\" on screen; stderr: $(tail -3 "$work/err")"
done
echo "ok: J, L, Page Up, -, +, the keypad's - and +, the wheel and C each said so on screen"
# The sound since the last change reaches the device at the volume's level.
wait_frames "$work/trace" $(($(frames) + 60)) || fail "the show did not play on"
echo "ok: 9, M and 0 each said so on screen"

press F11
wait_geometry 1280x1024 || fail "F11: the window is $(geometry), not the whole screen"
press Escape
wait_geometry 640x480 || fail "Escape in full screen: the window is $(geometry), not 640x480 again"
wait_frames "$work/trace" $(($(frames) + 30)) || fail "the show did not play on after Escape"
kill -0 $pid 2>/dev/null || fail "Escape in full screen ended the show"
echo "ok: Escape in full screen leaves full screen, and the show plays on"

press space
wait_still 2
on_screen "the paused sign"
tick=$(last_tick "$work/trace")
"$show" --data "$data" --module "$module" --frames "$work" --at "$tick" >/dev/null 2>&1 || fail "offline render"
offline=$work/tick-$(printf %05d "$tick").png
convert "$offline" -crop 320x40+0+200 +repage "$work/o-foot.png"
convert "$offline" -crop 40x20+280+0 +repage "$work/o-corner.png"
# Once the bar has hidden (the picture's foot is the offline one), the corner still holds the sign.
sign_alone() {
    screenshot "$work/paused.png" || return 1
    convert "$work/paused.png" -sample 320x240 "$work/paused-small.png"
    convert "$work/paused-small.png" -crop 320x40+0+200 +repage "$work/w-foot.png"
    convert "$work/paused-small.png" -crop 40x20+280+0 +repage "$work/w-corner.png"
    [ "$(compare -metric AE "$work/w-foot.png" "$work/o-foot.png" null: 2>&1)" = 0 ] || return 1
    corner=$(compare -metric AE "$work/w-corner.png" "$work/o-corner.png" null: 2>&1)
    [ "$corner" != 0 ]
}
wait_for 30 sign_alone || fail "paused with the bar gone, the corner shows no sign ($corner pixels differ)"
echo "ok: paused, the sign stays in the corner after the bar has hidden ($corner pixels)"

# A click where the hidden bar lies seeks there at once, the bar coming up with it: the track
# runs from x = 8 to 632 of the 640-pixel window, so x = 320 is tick 312 * 11001 / 624.
xdotool mousemove --window "$window" 320 460 click --window "$window" 1
wait_still 3
[ "$still" -ge 5500 ] && [ "$still" -le 5502 ] || fail "a click on the hidden bar landed at tick $still, not 5500"
tick=$still
echo "ok: a click on the hidden bar seeks (to tick $tick)"

press s
shot=$work/pictures/show-tick-$(printf %05d "$tick").png
on_screen "Screenshot saved: $shot"
[ -s "$shot" ] || fail "S said it saved $shot, which is not there"
echo "ok: S saved $(basename "$shot") in the pictures folder and said so"

press q
wait_exit $pid || fail "still running 60 s after Q"
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Q"
grep -q '^sound level: volume 80%; heard at 80% of the show' "$work/err" ||
    fail "--stats did not report the sound heard at 80%: $(grep '^sound level' "$work/err")"
grep '^messages: ' "$work/err"
echo "ok: Q ended the show; $(grep '^sound level' "$work/err")"

# The next run starts at the volume kept, unless --volume says otherwise.
for run in "80 " "50 --volume 50"; do
    want=${run%% *} extra=${run#* }
    # shellcheck disable=SC2086 # extra: nothing, or --volume and its value
    "$show" --data "$data" --module "$module" --start 10300 --paused --scale 1 --stats $extra \
        2>"$work/err" &
    pid=$!
    wait_window || fail "no window"
    wait_still 1
    press q
    wait_exit $pid || fail "still running 60 s after Q"
    pid=
    grep -q "^sound level: volume $want%" "$work/err" ||
        fail "started with ${extra:-no option}: $(grep '^sound level' "$work/err"), not volume $want%"
done
echo "ok: the volume is kept for the next run, and --volume wins"
echo "9 passed, 0 failed"
