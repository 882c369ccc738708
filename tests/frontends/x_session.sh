# shellcheck shell=bash
# Sourced by the window tests: a private X display (Xvfb), and the keyboard and window helpers.
# Set x_tools to the further commands a test needs; it is skipped when one is missing.
# Sets DISPLAY, the dummy audio driver, a work folder (also XDG_CONFIG_HOME); cleans both up on exit. A display that
# cannot be set up fails the test there, saying so. The deadlines are for a busy two-core
# machine: each is a limit on waiting for a state that stays once reached, never a pause.
tools="Xvfb xdotool xdpyinfo ${x_tools:-}"
. "$(dirname "${BASH_SOURCE[0]}")/../script_session.sh"

# wait_for SECONDS COMMAND...: until the command succeeds (polled ten times a second); fails
# (status 1) after SECONDS.
wait_for() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# Xvfb picks a free display number itself and writes it to the file once it takes clients, so
# that tests running in parallel never meet on one display. -noreset: by default the server
# resets when its last client leaves, and a show started at that moment cannot connect.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb ${openbox:-} 2>/dev/null; [ -n "${pid:-}" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
xvfb_up() { [ -s "$work/display" ] || { kill -0 $xvfb 2>/dev/null || fail "Xvfb ended: $(tail -3 "$work/xvfb.log")"; false; }; }
wait_for 60 xvfb_up || fail "Xvfb did not give a display in 60 s"
DISPLAY=:$(head -1 "$work/display")
export DISPLAY SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
# The viewer's remembered settings (and the desktop's folders) are the test's own.
export XDG_CONFIG_HOME=$work
wait_for 60 xdpyinfo >/dev/null 2>&1 || fail "the X display $DISPLAY takes no clients: $(xdpyinfo 2>&1 | head -2)"

# start_openbox: (x_tools must name openbox and xprop) a window manager on the display, once it has taken over the screen. A window
# mapped while it is still doing so may never be shown (and SDL waits for that), so the show
# starts only after openbox has announced itself on the root window.
start_openbox() {
    XDG_CONFIG_HOME=$work XDG_CACHE_HOME=$work openbox >"$work/openbox.log" 2>&1 &
    openbox=$!
    # shellcheck disable=SC2317 # called through wait_for
    wm_up() {
        kill -0 "$openbox" 2>/dev/null || fail "openbox ended: $(tail -3 "$work/openbox.log")"
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
    }
    wait_for 60 wm_up || fail "openbox did not take over the screen in 60 s"
}

# wait_window: sets $window to the show's window once it is there (60 s at most).
wait_window() {
    window=""
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name '^show$' 2>/dev/null | head -1)
        [ -n "$window" ] && return 0
        if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo "the show ended (status $?) before its window appeared"
            return 1
        fi
        sleep 0.1
    done
    echo "no window named show after 60 s; windows on the display:"
    xdotool search --name . getwindowname %@ 2>/dev/null | head -5
    [ -n "${pid:-}" ] && ps -o pid,stat,etime,cmd -p "$pid"
    return 1
}

# screenshot FILE: the show's window as a picture. A window that has gone is looked for again,
# so that a show that has ended says so. import itself is given a deadline: handed a window
# that has gone, it waits for a click to pick another one, which on this display never comes.
screenshot() {
    local try
    for try in 1 2 3; do
        timeout 30 import -window "$window" "$1" 2>"$work/import.log" && return 0
        [ $try -lt 3 ] && { wait_window || return 1; }
    done
    echo "no screenshot of window $window: $(tail -1 "$work/import.log")"
    return 1
}

# press KEY: held for a tenth of a second, as a person presses it (the show looks at the
# keyboard once a frame).
press() {
    xdotool windowfocus "$window" && xdotool keydown "$1" && sleep 0.1 && xdotool keyup "$1" ||
        fail "cannot press $1 in the show's window $window"
}

# last_tick TRACE: the tick of the last frame the trace holds.
last_tick() { tail -1 "$1" 2>/dev/null | cut -d' ' -f2; }

# wait_tick TRACE TICK: until the show's trace reaches that tick (60 s at most: slow builds take
# a while to seek there). Sets $tick to the last tick traced.
wait_tick() {
    # shellcheck disable=SC2317 # called through wait_for
    reached() { tick=$(last_tick "$1"); [ -n "$tick" ] && [ "$tick" -ge "$2" ]; }
    wait_for 60 reached "$1" "$2"
}

# wait_frames TRACE N: until the trace holds N frames (60 s at most).
wait_frames() {
    # shellcheck disable=SC2317 # called through wait_for
    drawn() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
    wait_for 60 drawn "$1" "$2"
}

# wait_exit PID: until that process has ended (60 s at most); sets $status to its exit status.
wait_exit() {
    # shellcheck disable=SC2317 # called through wait_for
    ended() { ! kill -0 "$1" 2>/dev/null; }
    wait_for 60 ended "$1" || return 1
    wait "$1"
    # shellcheck disable=SC2034 # read by the tests that source this
    status=$?
}
