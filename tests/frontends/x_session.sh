# Sourced by the window tests: a private X display (Xvfb), and the keyboard and window helpers.
# Set x_tools to the further commands a test needs; it is skipped when one is missing.
# Sets DISPLAY, the dummy audio driver and a work folder; cleans both up on exit.
for tool in Xvfb xdotool ${x_tools:-}; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
# Xvfb picks a free display number itself and writes it to the file, so that tests running in
# parallel never meet on one display. -noreset: by default the server resets when its last client
# leaves, and a show started at that moment cannot connect.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; [ -n "${pid:-}" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -1 "$work/display") SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11

fail() { echo "FAIL: $*"; exit 1; }

# wait_window: sets $window to the show's window once it is there (30 s at most: the tests
# run beside others that keep every core busy).
wait_window() {
    window=""
    for _ in $(seq 300); do
        window=$(xdotool search --name '^show$' 2>/dev/null | head -1)
        [ -n "$window" ] && return 0
        if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo "the show ended (status $?) before its window appeared"
            return 1
        fi
        sleep 0.1
    done
    echo "no window named show after 30 s; windows on the display:"
    xdotool search --name . getwindowname %@ 2>/dev/null | head -5
    [ -n "${pid:-}" ] && ps -o pid,stat,etime,cmd -p "$pid"
    return 1
}

# press KEY: held for a tenth of a second, as a person presses it (the show looks at the
# keyboard once a frame).
press() {
    xdotool windowfocus "$window"
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
}

# wait_tick TRACE TICK: until the show's trace reaches that tick (30 s at most: slow builds take
# a while to seek there). Sets $tick to the last tick traced.
wait_tick() {
    for _ in $(seq 300); do
        tick=$(tail -1 "$1" 2>/dev/null | cut -d' ' -f2)
        [ -n "$tick" ] && [ "$tick" -ge "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
