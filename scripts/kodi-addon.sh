#!/usr/bin/env bash
# Makes Kodi's game add-on of the libretro core: OUT_DIR/game.libretro.show-VERSION.zip, the
# folder game.libretro.show with the core, the content it plays when started on its own, the
# add-on's files (dist/kodi, addon.xml as the build configured it) and the icon. Kodi installs
# it with Add-ons > Install from zip file. Usage: scripts/kodi-addon.sh BUILD_DIR OUT_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
id=game.libretro.show

for f in "$build/show_libretro.so" "$build/kodi/addon.xml" "$build/content/data" \
    "$build/content/eek2.mod"; do
    if [ ! -f "$f" ]; then
        echo "kodi-addon: $f is missing (build show_libretro_core and generated_content)" >&2
        exit 1
    fi
done
version=$(sed -n 's/^<addon id="'"$id"'" name="[^"]*" version="\([^"]*\)".*/\1/p' \
    "$build/kodi/addon.xml")
if [ -z "$version" ]; then
    echo "kodi-addon: no version in $build/kodi/addon.xml" >&2
    exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir=$stage/$id
mkdir -p "$dir"
cp -r "$root/dist/kodi/resources" "$dir/"
cp "$build/kodi/addon.xml" "$dir/addon.xml"
cp "$root/dist/icons/show-256.png" "$dir/icon.png"
install -m 755 "$build/show_libretro.so" "$dir/show_libretro.so"
cp "$build/content/data" "$build/content/eek2.mod" "$dir/"

zipfile=$out/$id-$version.zip
rm -f "$zipfile"
# Kodi wants the add-on's folder as the archive's one top entry; the files' times are the
# commit's, so that two runs of one tree give the same archive.
stamp=$(git -C "$root" log -1 --format=%cd --date=format:%Y%m%d%H%M.%S 2>/dev/null || true)
[ -n "$stamp" ] && find "$dir" -exec touch -h -t "$stamp" {} +
(cd "$stage" && find "$id" -print | LC_ALL=C sort | zip -q -X -@ "$zipfile")
echo "$zipfile"
