#!/usr/bin/env bash
# The checks that unit tests miss, run by CI after the test suite (see .ci/run):
#   clang    a Clang build with -Werror
#   asan     an ASan+UBSan build: the test suite and a whole offline show with sound
#   tsan     a TSan build: the live back end in Xvfb for 20 s with sound, timer and audio threads,
#            then paused, stepped and resumed, then seeking paused and playing
#   lanes    the mixer built four frames wide (SSE2) and one frame at a time, as on processors
#            without AVX2 or without x86's lanes: the card's, music and golden tests
#   fuzz     every libFuzzer target for 60 s from its seed corpus; crash files fail the run
# Usage: scripts/ci-checks.sh [clang] [asan] [tsan] [lanes] [fuzz]   (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
stages=${*:-clang asan tsan lanes fuzz}
content=$root/build/test/content
suppressions=$root/scripts/lsan.supp

configure() { # configure DIR ARGS...: a Clang build without benchmarks
    local dir=$1
    shift
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOW_WERROR=ON \
        -DSHOW_BENCH=OFF "$@" >/dev/null
}

with_xvfb() { # with_xvfb COMMAND...: runs it with a private X display
    local file
    file=$(mktemp)
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
    local xvfb=$!
    for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.05; done
    local status=0
    DISPLAY=:$(head -1 "$file") SDL_VIDEODRIVER=x11 "$@" || status=$?
    rm -f "$file"
    kill $xvfb 2>/dev/null || true
    return $status
}

for stage in $stages; do
    echo "== $stage"
    case $stage in
    clang)
        configure "$root/build/clang"
        cmake --build "$root/build/clang" -j"$jobs"
        ;;
    asan)
        configure "$root/build/asan" -DSHOW_SANITIZE=address,undefined
        cmake --build "$root/build/asan" -j"$jobs"
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$suppressions
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        (cd "$root/build/asan" && ctest --output-on-failure -j"$jobs")
        "$root/build/asan/show" --data "$root/build/asan/content/data" \
            --module "$root/build/asan/content/eek2.mod" --audio "$root/build/asan/show.wav"
        echo "whole offline show with sound under ASan+UBSan: ok"
        ;;
    tsan)
        configure "$root/build/tsan" -DSHOW_SANITIZE=thread -DSHOW_TESTS=OFF
        cmake --build "$root/build/tsan" -j"$jobs" --target show show-data
        "$root/build/tsan/tools/show-data" generate "$root/build/tsan/content" >/dev/null
        export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
        live() {
            SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=/dev/null \
                "$root/build/tsan/show" --data "$root/build/tsan/content/data" \
                --module "$root/build/tsan/content/eek2.mod" &
            local pid=$!
            sleep 20
            kill -TERM $pid
            wait $pid
        }
        with_xvfb live
        echo "20 s of live show with sound under TSan: ok"
        # Pausing, stepping and resuming hand the clock between the window's, the timer's and
        # the sound's threads.
        "$root/tests/show/pause_step_test.sh" "$root/build/tsan/show" \
            "$root/build/tsan/content/data" "$root/build/tsan/content/eek2.mod"
        echo "pause, step and resume under TSan: ok"
        # Seeks take the machine from the timer's and the sound's threads and give it back.
        "$root/tests/show/seek_window_test.sh" "$root/build/tsan/show" \
            "$root/build/tsan/content/data" "$root/build/tsan/content/eek2.mod"
        echo "seeking under TSan: ok"
        ;;
    lanes)
        for lanes in 4 1; do
            configure "$root/build/lanes$lanes" -DSHOW_MIXER_LANES=$lanes
            cmake --build "$root/build/lanes$lanes" -j"$jobs" --target card_tests music_tests golden_tests
            for test in platform/card_tests music/music_tests golden/golden_tests; do
                "$root/build/lanes$lanes/tests/$test" --gtest_brief=1
            done
            echo "mixer $lanes frame(s) wide gives the same sound: ok"
        done
        ;;
    fuzz)
        configure "$root/build/fuzz" -DSHOW_FUZZ=ON -DSHOW_TESTS=OFF
        cmake --build "$root/build/fuzz" -j"$jobs"
        "$root/scripts/run-fuzzers.sh" "$root/build/fuzz" 60
        ;;
    *)
        echo "unknown stage $stage" >&2
        exit 2
        ;;
    esac
done
