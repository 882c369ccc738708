#!/usr/bin/env bash
# What the desktop reads of the installed program (cmake --install into a folder of its own):
# the AppStream metainfo passes appstreamcli's validation with no error and no warning and
# names the installed desktop entry and the project's version; the desktop entry passes
# desktop-file-validate and has a Name, a Comment, TryExec, StartupWMClass and Keywords; the
# icons are in the hicolor theme at each size, each of its own size.
# Usage: desktop_files_test.sh BUILD_DIR VERSION
set -u
build=$1 version=$2
tools="appstreamcli desktop-file-validate"
. "$(dirname "$0")/../script_session.sh"
DESTDIR=$work/root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    fail "cmake --install: $(tail -3 "$work/install.log")"
share=$work/root/usr/share
passed=0
metainfo=$(ls "$share"/metainfo/*.metainfo.xml 2>/dev/null)
[ "$(echo "$metainfo" | wc -w)" -eq 1 ] || fail "not one metainfo file: $metainfo"
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream")"
# Errors (E), warnings (W) and, with --pedantic, infos (I) and pedantic notes (P) are lines
# of their own before the summary.
! grep -E '^[EWIP]: ' "$work/appstream" || fail "appstreamcli has more to say"
echo "ok: appstreamcli validate: $(tail -1 "$work/appstream")"
passed=$((passed + 1))
id=$(basename "$metainfo" .metainfo.xml)
entry=$share/applications/$id.desktop
[ -f "$entry" ] || fail "no desktop entry $id.desktop beside the metainfo of $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo launches another desktop entry"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" ||
    fail "no release $version in the metainfo"
grep -q '<screenshot type="default">' "$metainfo" || fail "no screenshot"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "no content rating"
echo "ok: the metainfo launches $id.desktop, has release $version, a screenshot and a rating"
passed=$((passed + 1))
desktop-file-validate "$entry" >"$work/desktop" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop")"
[ ! -s "$work/desktop" ] || fail "desktop-file-validate says: $(cat "$work/desktop")"
for key in Name Comment TryExec StartupWMClass Keywords Icon; do
    grep -q "^$key=." "$entry" || fail "the desktop entry has no $key"
done
[ "$(sed -n 's/^Name=//p' "$entry")" != show ] || fail "the menu's name is the program's file name"
echo "ok: desktop-file-validate passes; Name, Comment, TryExec, StartupWMClass, Keywords, Icon"
passed=$((passed + 1))
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48 64 128 256 512; do
    png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "no $size px icon"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x$size" ] || fail "the $size px icon is $dims"
done
echo "ok: hicolor icons at 16, 32, 48, 64, 128, 256 and 512 px"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
