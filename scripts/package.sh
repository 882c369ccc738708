#!/usr/bin/env bash
# The release archives, in DIR:
#   show_VERSION_ARCH.deb      the Debian package (cmake --install into /usr), checked by lintian
#                              (its report in DIR/lintian.txt; an error fails the script)
#   show-VERSION-win64.zip     show.exe, show-data.exe, the libretro core show_libretro.dll with
#                              its info file, the content and README.txt
#   show-VERSION-web.zip       the static web site (scripts/build-web.sh), with storyboard.png,
#                              the screenshot the AppStream metainfo names
# VERSION is the CMake project's. Builds into build/package (native), build/windows (shared
# with the CI stage) and SHOW_WEB_BUILD (default build/web-wasm). Installs the Debian packages
# it needs (as root).
# Usage: scripts/package.sh DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
. "$root/scripts/install-missing.sh"
install_missing g++ cmake make pkg-config libsdl2-dev libpng-dev zlib1g-dev dpkg-dev lintian zip \
    emscripten retroarch-dev libretro-core-info appstream desktop-file-utils
version=$(sed -n 's/^project(show VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)

# The Debian package, from the install rules, with Debian's places for games.
build=$root/build/package
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSHOW_TESTS=OFF -DSHOW_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games \
    >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
stage=$build/deb
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" >/dev/null
# The libretro core goes where Debian's libretro cores go, its info file beside theirs (where
# libretro-core-info puts its own); cmake --install has put them there.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
core=$stage/usr/lib/$multiarch/libretro/show_libretro.so
# (The whole list read, not grep -m1, whose early exit fails dpkg with SIGPIPE under pipefail.)
infos=$(dpkg -L libretro-core-info | grep '/info/[^/]*\.info$')
coreinfo=$(dirname "${infos%%$'\n'*}")
[ -f "$core" ] && [ -f "$stage$coreinfo/show_libretro.info" ] ||
    { echo "package: no libretro core in $core, or no info file in $coreinfo" >&2; exit 1; }
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage"/usr/games/* "$core"
chmod 644 "$core"
gzip -9n "$stage"/usr/share/man/man6/*.6
doc=$stage/usr/share/doc/show
mkdir -p "$doc"
cp "$root/dist/copyright" "$doc/copyright"
{
    echo "show ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version: see the README of the repository."
    echo
    echo " -- The show's developers <show@example.org>  $(date -R -d "@$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)")"
} | gzip -9n >"$doc/changelog.gz"
# The libraries the programs link, as Debian names their packages.
shlibs=$(mktemp -d)
trap 'rm -rf "$shlibs"' EXIT
mkdir -p "$shlibs/debian"
printf 'Source: show\n\nPackage: show\nArchitecture: any\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "$stage/usr/games/show" "$stage/usr/games/show-data" "$core" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: show
Version: $version
Architecture: $arch
Maintainer: The show's developers <show@example.org>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Suggests: ffmpeg, retroarch
Section: games
Priority: optional
Description: 1990s MS-DOS real-time audiovisual show, re-created
 A native re-creation of an MS-DOS demo of the 1990s: 49 scenes over about
 178 seconds of animations, pictures, Finnish text pages, shaded 3D letters
 and a translucent ribbon, with a ProTracker module played on a wavetable
 sound card. It plays in a window (SDL2), with seeking, pausing and English
 captions, and renders offline into videos (through ffmpeg), PNG pictures,
 sound files and subtitles, byte for byte the same on every run. A libretro
 core of it plays in RetroArch and other libretro front ends, with their save
 states, rewind and run-ahead.
CONTROL
# What the software centres and the menus read of it: no error, no warning.
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml >"$out/appstream.txt" 2>&1 ||
    { cat "$out/appstream.txt" >&2; exit 1; }
! grep -E '^[EW]: ' "$out/appstream.txt" >&2 || exit 1
desktop-file-validate "$stage"/usr/share/applications/*.desktop >&2 || exit 1
echo "metainfo: $(tail -1 "$out/appstream.txt"); desktop entry: desktop-file-validate passes"
(cd "$stage" && find usr -type f -exec md5sum {} + | sort -k2 >DEBIAN/md5sums)
deb=$out/show_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
status=0
lintian --info "$deb" >"$out/lintian.txt" 2>&1 || status=$?
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; lintian: $(grep -c '^E:' "$out/lintian.txt" || true) errors, $(grep -c '^W:' "$out/lintian.txt" || true) warnings"
[ $status -eq 0 ] || { cat "$out/lintian.txt" >&2; exit 1; }

# Windows: the programs (one file each) and the content in one folder.
"$root/scripts/build-windows.sh" >/dev/null
win=$build/show-$version-win64
rm -rf "$win"
mkdir -p "$win"
cp "$root/build/windows/show.exe" "$root/build/windows/tools/show-data.exe" \
    "$root/build/windows/show_libretro.dll" "$root/build/windows/show_libretro.info" \
    "$root/build/windows/content/data" "$root/build/windows/content/eek2.mod" "$win/"
x86_64-w64-mingw32-strip "$win"/*.exe "$win"/*.dll
# Windows' own line ends, for Notepad.
sed "s/@VERSION@/$version/; s/\$/\r/" "$root/dist/README-windows.txt" >"$win/README.txt"
rm -f "$out/show-$version-win64.zip"
(cd "$build" && zip -q -9 -r -X "$out/show-$version-win64.zip" "show-$version-win64")
echo "show-$version-win64.zip: $(stat -c %s "$out/show-$version-win64.zip") bytes"

# The web site.
web=$build/show-$version-web
rm -rf "$web"
SHOW_DATA=$build/tools/show-data SHOW_PROGRAM=$build/show "$root/scripts/build-web.sh" "$web"
# The software centres' screenshot (the metainfo's, at SHOW_SITE_URL/storyboard.png).
"$build/show" --data "$build/content/data" --module "$build/content/eek2.mod" \
    --storyboard "$web/storyboard.png"
rm -f "$out/show-$version-web.zip"
(cd "$build" && zip -q -9 -r -X "$out/show-$version-web.zip" "show-$version-web")
echo "show-$version-web.zip: $(stat -c %s "$out/show-$version-web.zip") bytes"
