#!/usr/bin/env bash
# An error that stops a show started from the desktop menu (--desktop) is shown in a message box
# as well as on standard error, and the program ends with status 1 once the box is closed;
# started from a terminal (no --desktop) the same error ends it at once, with no box to close.
# Usage: error_box_test.sh PATH_TO_SHOW DATA MODULE
set -u
show=$1 module=$3
x_tools="xwininfo xprop"
. "$(dirname "$0")/x_session.sh"
missing=$work/no-such-data
line="show: data file \"$missing\": not found"

"$show" --data "$missing" --module "$module" 2>"$work/terminal" &
pid=$!
wait_exit $pid || fail "from a terminal: still running 60 s after the error"
pid=
[ "$status" -eq 1 ] || fail "from a terminal: exit status $status"
[ "$(tr -d '\r' <"$work/terminal")" = "$line" ] || fail "from a terminal it said: $(cat "$work/terminal")"
echo "ok: from a terminal, the one line and status 1 with no box to close"

"$show" --desktop --data "$missing" --module "$module" 2>"$work/menu" &
pid=$!
# SDL names the box in UTF-8 only, which xdotool's search does not read: the dialog is found in
# the window tree instead.
box_up() {
    box=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "show": .*/\1/p' | head -1)
    [ -n "$box" ] && xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG
}
wait_for 60 box_up || fail "no message box named show; the program said: $(cat "$work/menu")"
window=$box
[ "$(tr -d '\r' <"$work/menu")" = "$line" ] || fail "with the box up, stderr says: $(cat "$work/menu")"
kill -0 $pid 2>/dev/null || fail "the program did not wait for the box to be closed"
press Return
wait_exit $pid || fail "still running 60 s after Return in the box"
pid=
[ "$status" -eq 1 ] || fail "from the menu: exit status $status"
echo "ok: from the menu, a message box and the line on stderr; status 1 once closed"
echo "2 passed, 0 failed"
