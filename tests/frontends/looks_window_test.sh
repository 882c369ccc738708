#!/usr/bin/env bash
# The window's picture through the picture stage, as a person resizes the window and picks the
# looks: at 1100x700 the picture fills the height (933x700, no whole multiple fills nine
# tenths), at 200x150 it is the whole picture reduced, V cycles the looks (crt at 1280x960,
# drawn with OpenGL, is the offline crt frame within 2 of 255 on average and 24 at most, at
# scenes of five kinds; where no GL context can be had, the CPU's exactly), W keeps whole
# multiples.
# Usage: looks_window_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 data=$2 module=$3
x_tools="import compare identify convert"
. "$(dirname "$0")/x_session.sh"
passed=0
mae="" mean="" most="" differing=""

# near A B: the two pictures within a mean difference of 2 and a largest of 24 (of 255) per
# channel, as the GPU's looks are to the CPU's; sets $mean and $most.
near() {
    mean=$(compare -metric MAE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    most=$(compare -metric PAE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    mean=$(python3 -c "print(round(float('$mean') * 255, 3))") || return 1
    most=$(python3 -c "print(round(float('$most') * 255))") || return 1
    python3 -c "import sys; sys.exit(not ($mean <= 2 and $most <= 24))"
}

# Scene 48 holds one still picture from tick 10,238 to 10,854; the window opens paused there.
"$show" --data "$data" --module "$module" --frames "$work/one" --at 10400 || fail "offline render"
"$show" --data "$data" --module "$module" --frames "$work/crt" --at 10400 --look crt ||
    fail "offline crt render"
"$show" --data "$data" --module "$module" --start 10400 --paused --gl any --trace "$work/trace" 2>"$work/err" &
pid=$!
wait_window || fail "no window"
wait_tick "$work/trace" 10400 || fail "the show did not reach tick 10400"

# shows W H X Y PW PH LIMIT: the window is W x H, and its PW x PH box at X,Y, scaled to 320x240,
# is the offline picture within a mean difference of LIMIT (0..1), black around it.
shows() {
    screenshot "$work/window.png" || fail "no screenshot"
    [ "$(identify -format '%wx%h' "$work/window.png")" = "$1x$2" ] || return 1
    convert "$work/window.png" -crop "$5x$6+$3+$4" +repage -resize '320x240!' "$work/box.png"
    mae=$(compare -metric MAE "$work/box.png" "$work/one/tick-10400.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    python3 -c "import sys; sys.exit(not float('$mae') <= $7)" || return 1
    # Nothing but black beside the box (where there is room for any).
    if [ "$3" -gt 0 ]; then
        left=$(convert "$work/window.png" -crop "$3x$2+0+0" +repage -format '%[fx:maxima]' info:)
        [ "$left" = 0 ] || return 1
    fi
    return 0
}
xdotool windowsize "$window" 1100 700 || fail "cannot resize the window"
wait_for 30 shows 1100 700 83 0 933 700 0.02 ||
    fail "at 1100x700 the picture is not 933x700 filling the height (mean difference $mae)"
echo "ok: 1100x700 shows the picture at 933x700, the window's whole height"
passed=$((passed + 1))

xdotool windowsize "$window" 200 150 || fail "cannot resize the window"
wait_for 30 shows 200 150 0 0 200 150 0.05 ||
    fail "at 200x150 the window does not show the whole picture (mean difference $mae)"
echo "ok: 200x150 shows the whole picture"
passed=$((passed + 1))

# W: whole multiples only: 2x in 1100x700, centred.
xdotool windowsize "$window" 1100 700
press w
wait_for 30 grep -q "show: look sharp, whole multiples only" "$work/err" || fail "W said nothing"
wait_for 30 shows 1100 700 230 110 640 480 0.01 ||
    fail "with W the picture is not 640x480 in the middle of 1100x700 (mean difference $mae)"
echo "ok: W keeps whole multiples (640x480 in 1100x700)"
passed=$((passed + 1))
press w

# V twice: crt, at 4x in a 1280x960 window the offline crt frame itself.
# Moved to the corner first: the screen (1280x1024) holds it there whole.
xdotool windowmove "$window" 0 0 && xdotool windowsize "$window" 1280 960 ||
    fail "cannot resize the window"
press v
wait_for 30 grep -q "show: look smooth$" "$work/err" || fail "V did not pick smooth"
press v
wait_for 30 grep -q "show: look crt$" "$work/err" || fail "V did not pick crt"
crt_same() {
    screenshot "$work/window.png" || fail "no screenshot"
    [ "$(identify -format '%wx%h' "$work/window.png")" = 1280x960 ] || return 1
    near "$work/window.png" "$work/crt/tick-10400.png"
}
wait_for 30 crt_same || fail "the window's crt picture is not the offline one (mean $mean, largest $most of 255)"
grep -q "show: the looks drawn with OpenGL" "$work/err" ||
    fail "the window did not draw the looks with OpenGL: $(grep 'looks drawn' "$work/err")"
echo "ok: V cycles to crt, which at 1280x960 is the offline crt frame (OpenGL: mean $mean, largest $most of 255)"
passed=$((passed + 1))

press Escape
wait_exit $pid || fail "still running 60 s after Escape"
[ "$status" -eq 0 ] || fail "exit status $status after Escape"

# Opened in crt at one moment of each other kind of scene (a half-resolution animation, a
# smoothed one, a text page over a picture, an object scene): the offline crt frame, at the same
# display clock.
"$show" --data "$data" --module "$module" --frames "$work/kinds" --at 7300,5442,741,3200 \
    --look crt --display-rate 60 || fail "offline crt renders"
for at in 7300 5442 741 3200; do
    "$show" --data "$data" --module "$module" --start $at --paused --gl any --look crt --display-rate 60 \
        --trace "$work/trace-$at" 2>"$work/err-$at" &
    pid=$!
    wait_window || fail "no window at tick $at"
    wait_tick "$work/trace-$at" $at || fail "the show did not reach tick $at"
    xdotool windowmove "$window" 0 0 && xdotool windowsize "$window" 1280 960 ||
        fail "cannot resize the window"
    kind_same() {
        screenshot "$work/window.png" || fail "no screenshot"
        [ "$(identify -format '%wx%h' "$work/window.png")" = 1280x960 ] || return 1
        near "$work/window.png" "$work/kinds/tick-$(printf %05d "$at").png"
    }
    wait_for 30 kind_same ||
        fail "at tick $at the window's crt picture is not the offline one (mean $mean, largest $most of 255)"
    grep -q "show: the looks drawn with OpenGL" "$work/err-$at" || fail "at tick $at no OpenGL"
    press Escape
    wait_exit $pid || fail "still running 60 s after Escape"
    echo "ok: crt at tick $at in the window is the offline crt frame (OpenGL: mean $mean, largest $most of 255)"
    passed=$((passed + 1))
done
# Where no GL context can be had (SDL finds no GL library), the CPU draws the looks: the
# offline crt frame exactly.
SDL_OPENGL_LIBRARY=$work/no-libGL.so "$show" --data "$data" --module "$module" --start 10400 \
    --paused --gl any --look crt --trace "$work/trace-cpu" 2>"$work/err-cpu" &
pid=$!
wait_window || fail "no window without GL"
wait_tick "$work/trace-cpu" 10400 || fail "the show did not reach tick 10400 without GL: $(cat "$work/err-cpu")"
xdotool windowmove "$window" 0 0 && xdotool windowsize "$window" 1280 960 ||
    fail "cannot resize the window"
cpu_same() {
    screenshot "$work/window.png" || fail "no screenshot"
    [ "$(identify -format '%wx%h' "$work/window.png")" = 1280x960 ] || return 1
    differing=$(compare -metric AE "$work/window.png" "$work/crt/tick-10400.png" null: 2>&1)
    [ "$differing" = 0 ]
}
wait_for 30 cpu_same || fail "without GL the window's crt picture differs in $differing pixels"
grep -q "show: the looks drawn on the CPU (no OpenGL" "$work/err-cpu" ||
    fail "without GL: $(grep 'looks drawn' "$work/err-cpu")"
press Escape
wait_exit $pid || fail "still running 60 s after Escape"
echo "ok: without GL the CPU draws crt, the offline crt frame (0 pixels differ)"
passed=$((passed + 1))
# By default an emulated GL (Mesa's llvmpipe under Xvfb) is left alone: its shaders cost more of
# the CPU than the picture stage.
"$show" --data "$data" --module "$module" --start 10400 --paused --look crt \
    --trace "$work/trace-default" 2>"$work/err-default" &
pid=$!
wait_window || fail "no window with the default --gl"
wait_for 30 grep -q "show: the looks drawn" "$work/err-default" || fail "no word of the looks' drawing"
grep -q "show: the looks drawn on the CPU (.*runs on the CPU; --gl any takes it)" "$work/err-default" ||
    fail "with the default --gl: $(grep 'looks drawn' "$work/err-default")"
press Escape
wait_exit $pid || fail "still running 60 s after Escape"
echo "ok: by default the emulated GL is left alone: $(grep -o 'drawn on the CPU.*' "$work/err-default")"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
