#!/usr/bin/env bash
# The static libraries a Windows (x86-64) build links, cross-built with Debian's mingw-w64 from
# Debian's own source packages (libpng, libxmp, SDL2) and from libgtest-dev's sources, installed
# into one tree; zlib is libz-mingw-w64-dev's. A tree that is complete is left as it is, so CI
# builds it once; two builds at once take turns. Installs the Debian packages it needs (as root).
# Usage: scripts/windows-libs.sh DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
libs=${1:?usage: $0 DIR}
mkdir -p "$libs"
libs=$(cd "$libs" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
sources="libpng1.6 libxmp libsdl2"
stamp="$libs/.built"
exec 9>"$libs.lock"
flock 9
# The tree is built anew when this script or the toolchain file changes.
wanted=$(cat "$0" "$root/cmake/windows-mingw.cmake" | sha1sum | cut -c1-40)
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && exit 0

. "$root/scripts/install-missing.sh"
install_missing g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libgtest-dev dpkg-dev cmake make

# apt-get source needs deb-src entries: the ones of the mirror the machine already uses.
if ! apt-get source --print-uris -qq libxmp >/dev/null 2>&1; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            >/etc/apt/sources.list.d/show-deb-src.sources
    fi
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/show-deb-src.list
    fi
    apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chown _apt "$work" 2>/dev/null || true # apt's downloader runs as _apt where it exists
# The newest version of each whose files the mirror serves (it can list a version it lacks).
for source in $sources; do
    for version in $(apt-cache showsrc "$source" | sed -n 's/^Version: //p' | sort -Vru); do
        mkdir -p "$work/$source"
        chown _apt "$work/$source" 2>/dev/null || true
        (cd "$work/$source" && apt-get source -qq "$source=$version" >/dev/null 2>&1) && continue 2
        rm -rf "${work:?}/$source"
    done
    echo "no source package of $source could be fetched" >&2
    exit 1
done
rm -rf "${libs:?}"/*

build() { # build SOURCE_DIR ARGS...: configure, build and install one library, static, into $libs
    local src=$1
    shift
    cmake -S "$src" -B "$src/build-windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-mingw.cmake" \
        -DSHOW_WINDOWS_LIBS="$libs" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$libs" \
        -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
    cmake --build "$src/build-windows" -j"$jobs" >/dev/null
    cmake --install "$src/build-windows" >/dev/null
}

build "$(echo "$work"/libpng1.6/libpng1.6-*/)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF
# libxmp's release is built with its configure script.
(cd "$work"/libxmp/libxmp-*/ && ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
    --prefix="$libs" --enable-static --disable-shared --disable-depackers --disable-prowizard \
    >/dev/null && make -j"$jobs" >/dev/null &&
    make install >/dev/null 2>&1)
# Its header declares the functions imported from a DLL unless told the library is static.
sed -i 's/^Cflags: .*/& -DBUILDING_STATIC/' "$libs/lib/pkgconfig/libxmp.pc"
# SDL2 with what the window needs (video, rendering, events, sound, threads, timers): without
# joysticks, haptics, sensors and the like it builds in half the time.
build "$(echo "$work"/libsdl2/libsdl2-*/)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_POWER=OFF -DSDL_SENSOR=OFF \
    -DSDL_LOCALE=OFF -DSDL_MISC=OFF
cp -a /usr/src/googletest "$work/googletest"
build "$work/googletest" -Dgtest_force_shared_crt=ON
echo "$wanted" >"$stamp"
echo "Windows libraries in $libs"
