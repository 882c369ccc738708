#!/usr/bin/env bash
# Installs the Debian packages a command needs (when missing, as root), then configures and
# builds. Usage: scripts/setup.sh play|web|test
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-play}

play_packages="g++ cmake make pkg-config libsdl2-dev libpng-dev zlib1g-dev"
test_packages="$play_packages libgtest-dev libgmock-dev libbenchmark-dev ffmpeg xvfb xauth xdotool
  imagemagick x11-apps x11-utils openbox libx11-dev tecnoballz-data libxmp-dev libopenmpt-dev clang
  libclang-rt-14-dev python3 time chromium emscripten appstream desktop-file-utils retroarch
  retroarch-dev dbus-daemon firefox-esr webkit2gtk-driver pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio"
case $what in
play) packages=$play_packages ;;
web) packages="$play_packages emscripten nodejs python3" ;;
test) packages=$test_packages ;;
*) echo "usage: $0 play|web|test" >&2; exit 2 ;;
esac

missing=()
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "setup: installing ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null
        apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "setup: these Debian packages are missing: ${missing[*]}" >&2
        echo "setup: install them (sudo apt-get install ${missing[*]}) and run this again" >&2
        exit 1
    fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$what" != test ]; then
    build=$root/build/play
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSHOW_TESTS=OFF -DSHOW_BENCH=OFF >/dev/null
    cmake --build "$build" -j"$jobs" --target show show-data >/dev/null
else
    build=$root/build/test
    werror=OFF
    [ "${CI:-}" = true ] && werror=ON
    (cd "$root" && cmake --preset release -DSHOW_WERROR=$werror >/dev/null)
    cmake --build "$build" -j"$jobs"
    # The browser tests drive Debian's chromium through playwright-core and firefox-esr through
    # puppeteer-core (WebKitGTK through its own WebKitWebDriver), and audit the page with
    # axe-core, all pinned in the lock file.
    if [ ! -d "$root/tests/browser/node_modules/playwright-core" ] ||
       [ ! -d "$root/tests/browser/node_modules/puppeteer-core" ] ||
       [ ! -d "$root/tests/browser/node_modules/axe-core" ]; then
        (cd "$root/tests/browser" && npm ci --no-audit --no-fund >/dev/null)
    fi
fi
