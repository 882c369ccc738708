#!/usr/bin/env bash
# The checks that unit tests miss, run by CI after the test suite (see .ci/run):
#   style    the layout of every C++ file (clang-format 14, .clang-format), shellcheck on every
#            shell script (.shellcheckrc), ESLint on the page's and the browser tests' JavaScript
#            (tools/lint, pinned in its package-lock.json)
#   layers   includes between the folders of src/ and the folders' libraries point down the
#            layers only (scripts/check-layers.py names each wrong one)
#   asan     a Clang build with -Werror under ASan+UBSan (the whole tree, as GCC builds it for
#            ./run-tests): the test suite and a whole offline show with sound
#   tsan     a TSan build: the live back end in Xvfb for 20 s with sound (the show's thread, the
#            keyframes' and the audio callback's), then paused, stepped and resumed, then seeking
#            paused and playing, then previews
#   lanes    the mixer built four frames wide (SSE2) and one frame at a time, as on processors
#            without AVX2 or without x86's lanes: the tests labelled mixer (the card's, music and
#            golden renders)
#   fuzz     every libFuzzer target for 60 s from its seed corpus; crash files fail the run
#   arm64    a cross build for aarch64 (without SDL): the unit tests and golden renders under
#            qemu-user, with the same golden digests as on x86-64
#   s390x    the same for s390x, a big-endian processor
#   windows  a Windows x86-64 build with mingw-w64 (static: one .exe each), run in wine64: the
#            content, renders, pictures, sound, subtitles and traces byte for byte the native
#            build's (./run-tests' build/test), the test suite (with show.exe's GUI subsystem,
#            icon and version, also shown by wrestool), and the window under Xvfb
#            (the offline picture; Ctrl+C through the console control handler, with --stats)
#   package  the release archives (scripts/package.sh build/release): the .deb installed with
#            dpkg, `show --version` and a short render from an empty directory, its libretro
#            core started in RetroArch with no content (the installed show), removed again;
#            the Windows archive unpacked and rendering in wine from there, the same bytes
# Usage: scripts/ci-checks.sh [style] [layers] [asan] [tsan] [lanes] [fuzz] [arm64] [s390x]
#        [windows] [package] (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
stages=${*:-style layers asan tsan lanes fuzz arm64 s390x windows package}
content=$root/build/test/content
suppressions=$root/scripts/lsan.supp

configure() { # configure PRESET ARGS...: a build of CMakePresets.json, in build/PRESET
    (cd "$root" && cmake --preset "$@" >/dev/null)
}

with_xvfb() { # with_xvfb COMMAND...: runs it with a private X display
    local file
    file=$(mktemp)
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
    local xvfb=$!
    # Up to a minute for a display that takes clients: the machine may be busy.
    for _ in $(seq 600); do [ -s "$file" ] && break; sleep 0.1; done
    [ -s "$file" ] && DISPLAY=:$(head -1 "$file") xdpyinfo >/dev/null 2>&1 ||
        { echo "with_xvfb: Xvfb gave no display that takes clients" >&2; kill $xvfb 2>/dev/null; rm -f "$file"; return 1; }
    local status=0
    DISPLAY=:$(head -1 "$file") SDL_VIDEODRIVER=x11 "$@" || status=$?
    rm -f "$file"
    kill $xvfb 2>/dev/null || true
    return $status
}

. "$root/scripts/install-missing.sh"

cross() { # cross ARCH TRIPLE: a cross build without SDL, its tests run under qemu-user
    local arch=$1 triple=$2
    local build=$root/build/$arch libs=$root/build/cross-libs/$arch
    install_missing "g++-$triple" qemu-user
    # Debian's packages of the libraries for that processor, unpacked into a tree of their own
    # rather than installed beside the host's: an installed multiarch library must have exactly
    # the host's version, which the archives of another processor do not always carry.
    if [ ! -e "$libs/.unpacked" ]; then
        dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
        apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null
        local debs
        debs=$(mktemp -d)
        chown _apt "$debs" 2>/dev/null || true # apt's downloader runs as _apt where it exists
        (cd "$debs" && apt-get download -qq libpng16-16:"$arch" libpng-dev:"$arch" zlib1g:"$arch" \
            zlib1g-dev:"$arch" libgtest-dev:"$arch" libgmock-dev:"$arch" libxmp4:"$arch" \
            libxmp-dev:"$arch")
        rm -rf "$libs"
        mkdir -p "$libs"
        local deb link
        for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$libs"; done
        rm -rf "$debs"
        # One library folder, as on a merged /usr, with links that stay inside the tree.
        if [ -d "$libs/lib/$triple" ]; then
            cp -a "$libs/lib/$triple/." "$libs/usr/lib/$triple/"
        fi
        find "$libs" -type l -lname '/*' | while read -r link; do
            ln -sfn "$(basename "$(readlink "$link")")" "$link"
        done
        touch "$libs/.unpacked"
    fi
    # The preset is named after the processor (aarch64, s390x), and builds in build/ARCH.
    configure "${triple%%-*}" -B "$build" -DSHOW_CROSS_LIBS="$libs"
    cmake --build "$build" -j"$jobs"
    # The build generated the content on that processor: it must be the bytes x86-64 makes.
    if [ -f "$root/build/test/content/data" ]; then
        cmp "$root/build/test/content/data" "$build/content/data"
        cmp "$root/build/test/content/eek2.mod" "$build/content/eek2.mod"
        echo "content generated on $arch: the same bytes as on x86-64"
    fi
    # Left out under emulation, where each takes minutes: the slow tests, which render the whole
    # show again and again to compare runs with each other (seeking, repeated runs, the live core
    # on a simulated clock and its screens, previews, the storyboard, keyframes, captions against
    # every picture, the libretro core's frames against the offline run's), and the content
    # kit's, which generate the content anew in each test (compared whole above). The golden
    # renders compare this processor's pictures and sound with x86-64's.
    (cd "$build" && ctest --output-on-failure -j"$jobs" -LE slow)
}

windows() { # the Windows build under wine, against the native one in build/test
    local build=$root/build/windows native=${SHOW_NATIVE_BUILD:-$root/build/test}
    local wine=/usr/lib/wine/wine64
    [ -x "$native/show" ] || { echo "windows: no native build in $native (run ./run-tests)" >&2; return 1; }
    install_missing xvfb xdotool imagemagick icoutils
    "$root/scripts/build-windows.sh"
    export WINEPREFIX=$root/build/wine WINEDEBUG=-all
    # Nothing but the system's own DLLs: the C++ runtime, SDL2, libpng and zlib are inside.
    local exe
    for exe in "$build/show.exe" "$build/tools/show-data.exe" "$build/show_libretro.dll"; do
        if x86_64-w64-mingw32-objdump -p "$exe" | grep -iE 'DLL Name: (lib|sdl|zlib)'; then
            echo "$exe needs the DLLs above" >&2
            return 1
        fi
    done
    echo "show.exe, show-data.exe and show_libretro.dll need no DLL of their own"
    # (Whole outputs, not pipes into grep -q, whose early exit fails the writer under pipefail.)
    local header resources
    header=$(x86_64-w64-mingw32-objdump -p "$build/show.exe")
    grep -q 'Subsystem.*(Windows GUI)' <<<"$header" ||
        { echo "show.exe is not of the GUI subsystem" >&2; return 1; }
    resources=$(wrestool -l "$build/show.exe")
    grep -q 'type=group_icon' <<<"$resources" && grep -q 'type=version' <<<"$resources" ||
        { echo "show.exe has no icon or no version resource: $resources" >&2; return 1; }
    echo "show.exe: GUI subsystem, with its icon and version resources"
    cmp "$native/content/data" "$build/content/data"
    cmp "$native/content/eek2.mod" "$build/content/eek2.mod"
    echo "content generated on Windows: the same bytes as on Linux"
    # The same runs of both builds, each in a folder of its own, give the same files.
    local runs=$build/compare
    rm -rf "$runs"
    mkdir -p "$runs/native" "$runs/windows"
    local inputs=(--data "$native/content/data" --module "$native/content/eek2.mod") args n=0
    while read -r args; do
        n=$((n + 1))
        # shellcheck disable=SC2086 # each line is one run's words
        (cd "$runs/native" && "$native/show" "${inputs[@]}" $args >"stdout-$n")
        # shellcheck disable=SC2086
        (cd "$runs/windows" && "$wine" "$build/show.exe" "${inputs[@]}" $args >"stdout-$n")
    done <<RUNS
--end 600 --render ticks600.y4m --trace trace600.txt --music-trace music600.txt
--end 100 --render -
--audio show.wav
--frames . --at 741,3200,3750,5442,7300,10400
--subtitles show.srt
--subtitles show.vtt --start 2000 --end 2500
RUNS
    diff -r "$runs/native" "$runs/windows"
    [ "$(head -c 9 "$runs/windows/stdout-2")" = YUV4MPEG2 ] # --render - wrote the video there
    echo "renders under wine: the same bytes as native ($(find "$runs/windows" -mindepth 1 -maxdepth 1 | wc -l) files)"
    # At most four at once: with thirteen, wine once failed to start a test's program at all
    # (0.01 s, no output; the test passed alone every time). The cause is not known yet.
    (cd "$build" && ctest --output-on-failure -j"$((jobs < 4 ? jobs : 4))")
    # show.exe is a GUI program: the tests that started it started wine's desktop process too,
    # without a display, and it would serve the window below; a new session starts its own.
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    # The window: the script starts "show", here the Windows one in wine.
    printf '#!/bin/sh\nexec env -u SDL_VIDEODRIVER %s %s "$@"\n' "$wine" "$build/show.exe" \
        >"$build/show-in-wine"
    chmod +x "$build/show-in-wine"
    # Each with a deadline of its own (ctest gives the others theirs), and afterwards no wine
    # process of this prefix is left to hold the output open.
    local status=0
    timeout -k 10 600 "$root/tests/frontends/window_compare_test.sh" "$build/show-in-wine" \
        "$native/content/data" "$native/content/eek2.mod" - || status=$?
    [ $status -ne 0 ] ||
        timeout -k 10 600 "$root/tests/frontends/interrupt_test.sh" "$build/show-in-wine" \
            "$native/content/data" "$native/content/eek2.mod" || status=$?
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    [ $status -ne 124 ] || echo "windows: a window test did not end within 600 s" >&2
    return $status
}

style() ( # the committed files' layout and lint; each tool names what it finds
    install_missing clang-format-14 shellcheck nodejs
    cd "$root"
    local cpp=() shell=() js=(web/*.mjs web/*.js tests/browser/*.mjs scripts/*.mjs) status=0
    mapfile -t cpp < <(git ls-files -- '*.cpp' '*.h' | grep -E '^(src|tools|tests|bench|fuzz|web)/')
    [ ${#cpp[@]} -gt 0 ] || { echo "style: no C++ files found (not a git checkout?)" >&2; return 1; }
    clang-format-14 --dry-run --Werror "${cpp[@]}" || status=1
    echo "clang-format: ${#cpp[@]} C++ files"
    # Shell scripts: those named .sh and those with a shell's #! line.
    mapfile -t shell < <({ git ls-files -- '*.sh'; git grep -lE '^#!/(usr/)?bin/(env )?(ba)?sh' -- ':!*.sh'; } | sort -u)
    shellcheck "${shell[@]}" || status=1
    echo "shellcheck: ${#shell[@]} scripts"
    local lint=$root/tools/lint
    if [ ! -x "$lint/node_modules/.bin/eslint" ] ||
       [ "$lint/package-lock.json" -nt "$lint/node_modules/.package-lock.json" ]; then
        (cd "$lint" && npm ci --no-audit --no-fund >/dev/null)
    fi
    "$lint/node_modules/.bin/eslint" --config "$lint/eslint.config.mjs" "${js[@]}" || status=1
    echo "eslint: ${#js[@]} files"
    return $status
)

package() { # the release archives, installed and run as a user would
    local out=$root/build/release
    # The web page as ./run-tests built it, when it did.
    [ -d "$root/build/test/web-wasm" ] && export SHOW_WEB_BUILD=$root/build/test/web-wasm
    "$root/scripts/package.sh" "$out"
    sed -n '/^[EW]:/p' "$out/lintian.txt"
    local version
    version=$("$root/build/package/show" --version | sed -n "1s/^show \([^ ]*\).*/\1/p")
    if dpkg-query -W -f='${Status}' show 2>/dev/null | grep -q "install ok installed"; then
        echo "package: a package named show is installed already; not replacing it" >&2
        return 1
    fi
    local empty
    empty=$(mktemp -d)
    dpkg -i "$out/show_${version}_$(dpkg --print-architecture).deb" >/dev/null
    local status=0
    # Debian puts games in /usr/games, which root's PATH leaves out.
    (cd "$empty" && export PATH=/usr/games:$PATH && show --version &&
        show --end 300 --render short.y4m 2>/dev/null) || status=$?
    # The installed libretro core, started with no content in Debian's RetroArch, plays the
    # installed show (its picture against the build tree's offline one).
    local core
    core=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libretro/show_libretro.so
    local picture=$root/build/test/tests/libretro/offline_picture
    [ $status -ne 0 ] || [ ! -x "$picture" ] ||
        "$root/tests/libretro/retroarch_test.sh" "$core" "$picture" /usr/share/games/show/data \
            /usr/share/games/show/eek2.mod no-content || status=$?
    dpkg -r show >/dev/null
    [ $status -eq 0 ] || return $status
    [ ! -e /usr/games/show ] || { echo "show is still there after dpkg -r" >&2; return 1; }
    echo "installed .deb: --version and a render from an empty directory, then removed: ok"
    # From the unpacked folder, and from another one: the content beside show.exe is found.
    (cd "$empty" && unzip -q "$out/show-$version-win64.zip" && cd "show-$version-win64" &&
        export WINEPREFIX=$root/build/wine WINEDEBUG=-all &&
        /usr/lib/wine/wine64 show.exe --end 300 --render short.y4m 2>/dev/null &&
        mkdir elsewhere && cd elsewhere &&
        /usr/lib/wine/wine64 ../show.exe --end 300 --render short.y4m 2>/dev/null)
    cmp "$empty/short.y4m" "$empty/show-$version-win64/short.y4m"
    cmp "$empty/short.y4m" "$empty/show-$version-win64/elsewhere/short.y4m"
    echo "unpacked Windows archive in wine, in its folder and another: the .deb's render"
    rm -rf "$empty"
}

for stage in $stages; do
    echo "== $stage"
    stage_began=$SECONDS
    case $stage in
    style)
        style
        ;;
    layers)
        python3 "$root/scripts/check-layers.py" "$root/src"
        ;;
    asan)
        configure asan
        cmake --build "$root/build/asan" -j"$jobs"
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$suppressions
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        # Left out: the tests labelled export, exported videos read back by ffprobe and played
        # by chromium, whose time is the encoder's and the browser's; the show's side of them
        # (the writers, chapters and subtitles, the encoder's pipes and its failures) runs here
        # in the unit tests and in the program's failures (label program).
        (cd "$root/build/asan" && ctest --output-on-failure -j"$jobs" -LE export)
        "$root/build/asan/show" --data "$root/build/asan/content/data" \
            --module "$root/build/asan/content/eek2.mod" --audio "$root/build/asan/show.wav"
        echo "whole offline show with sound under ASan+UBSan: ok"
        ;;
    tsan)
        configure tsan
        # The content of ./run-tests' build where there is one: the generator has one thread,
        # and under TSan it takes about 90 s.
        tsan_data=$content/data tsan_module=$content/eek2.mod
        if [ ! -f "$tsan_data" ] || [ ! -f "$tsan_module" ]; then
            cmake --build "$root/build/tsan" -j"$jobs" --target show-data
            "$root/build/tsan/tools/show-data" generate "$root/build/tsan/content" >/dev/null
            tsan_data=$root/build/tsan/content/data tsan_module=$root/build/tsan/content/eek2.mod
        fi
        cmake --build "$root/build/tsan" -j"$jobs" --target show
        export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
        live() {
            SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=/dev/null \
                "$root/build/tsan/show" --data "$tsan_data" --module "$tsan_module" &
            local pid=$!
            sleep 20
            kill -TERM $pid
            wait $pid
        }
        with_xvfb live
        echo "20 s of live show with sound under TSan: ok"
        # Pausing, stepping and resuming hold and free the sound queue the audio thread reads.
        "$root/tests/frontends/pause_step_test.sh" "$root/build/tsan/show" "$tsan_data" "$tsan_module"
        echo "pause, step and resume under TSan: ok"
        # Seeks read the keyframes the keyframes' thread builds, and empty the sound queue.
        "$root/tests/frontends/seek_window_test.sh" "$root/build/tsan/show" "$tsan_data" "$tsan_module"
        echo "seeking under TSan: ok"
        # Previews are made on a thread of their own, from keyframes another thread builds.
        "$root/tests/frontends/preview_window_test.sh" "$root/build/tsan/show" "$tsan_data" "$tsan_module"
        echo "previews under TSan: ok"
        ;;
    lanes)
        # One build tree, configured again for the other width: Ninja then compiles again only
        # the mixing loops, the one file whose command changes.
        install_missing ninja-build
        for lanes in 4 1; do
            configure lanes -DSHOW_MIXER_LANES=$lanes
            cmake --build "$root/build/lanes" -j"$jobs" --target tests_mixer
            (cd "$root/build/lanes" && ctest --output-on-failure -j"$jobs" -L mixer)
            echo "mixer $lanes frame(s) wide gives the same sound: ok"
        done
        ;;
    arm64)
        cross arm64 aarch64-linux-gnu
        ;;
    s390x)
        cross s390x s390x-linux-gnu
        ;;
    windows)
        windows
        ;;
    package)
        package
        ;;
    fuzz)
        configure fuzz
        # The seeds from ./run-tests' content where there is one: the generator under the
        # sanitizers and libFuzzer's counters takes a minute or more.
        fuzz_targets=fuzzers
        if [ -f "$content/data" ] && [ -f "$content/eek2.mod" ]; then
            export SHOW_CONTENT=$content
        else
            fuzz_targets="fuzzers show-data"
        fi
        # shellcheck disable=SC2086 # the targets are words
        cmake --build "$root/build/fuzz" -j"$jobs" --target $fuzz_targets
        "$root/scripts/run-fuzzers.sh" "$root/build/fuzz" 60
        ;;
    *)
        echo "unknown stage $stage" >&2
        exit 2
        ;;
    esac
    echo "== $stage: $((SECONDS - stage_began)) s"
done
