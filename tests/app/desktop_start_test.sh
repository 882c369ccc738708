#!/usr/bin/env bash
# The desktop entry's command, as the menu runs it (in the home folder), plays the content
# installed with the program whatever the home folder holds: a "data" folder, a "data" file that
# is not the show's pictures, an "eek2.mod" that is no module. The program is installed as
# cmake --install lays it out (bin/show, DATADIR/show/data and eek2.mod); the show is rendered
# offline so that no display is needed.
# Usage: desktop_start_test.sh PATH_TO_SHOW DATA MODULE DESKTOP_FILE DATADIR
set -u
show=$1 data=$2 module=$3 entry=$4 datadir=$5
. "$(dirname "$0")/../script_session.sh"
prefix=$work/prefix
mkdir -p "$prefix/bin" "$prefix/$datadir/show"
cp "$show" "$prefix/bin/show"
cp "$data" "$module" "$prefix/$datadir/show/"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "${exec_line%% *}" = show ] || fail "the entry's Exec does not start show: $exec_line"
read -r -a words <<<"${exec_line#show}"
passed=0
for home in "data folder" "data file" "eek2.mod file"; do
    dir="$work/home-${home// /-}"
    mkdir -p "$dir"
    case $home in
    "data folder") mkdir "$dir/data" ;;
    "data file") echo "my notes" >"$dir/data" ;;
    "eek2.mod file") head -c 3000 /dev/urandom >"$dir/eek2.mod" ;;
    esac
    (cd "$dir" && "$prefix/bin/show" "${words[@]}" --frames out --at 100 2>"$work/errors")
    status=$?
    [ $status -eq 0 ] || fail "a $home in the home folder: status $status, $(cat "$work/errors")"
    [ ! -s "$work/errors" ] || fail "a $home in the home folder: it said $(cat "$work/errors")"
    [ -s "$dir/out/tick-00100.png" ] || fail "a $home in the home folder: no picture"
    echo "ok: the entry's command with a $home in the home folder plays the installed content"
    passed=$((passed + 1))
done
# What the entry's option changes: started without it, the home folder's "data" is read.
(cd "$work/home-data-folder" && "$prefix/bin/show" --frames out2 --at 100 2>"$work/errors")
[ $? -eq 1 ] && grep -q 'data file "data": is a directory' "$work/errors" ||
    fail "without the entry's option the home folder's data folder was not read: $(cat "$work/errors")"
echo "ok: without it, the home folder's own data folder is read (and refused)"
echo "$((passed + 1)) passed, 0 failed"
