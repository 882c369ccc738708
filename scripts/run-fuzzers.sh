#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, in parallel, from seed corpora made of
# the generated content cut into pieces and the tecnoballz modules. Any crash file fails.
# The content is SHOW_CONTENT's (a folder with data and eek2.mod) where it is given, else the
# build's generator makes it.
# Usage: scripts/run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=${2:-60}
work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work"
content=${SHOW_CONTENT:-}
if [ -z "$content" ]; then
    "$build/tools/show-data" generate "$work/content" >/dev/null
    content=$work/content
fi

seed() { # seed NAME: the corpus folder of a target
    local dir=$work/corpus-$1
    mkdir -p "$dir"
    case $1 in
    decode*)
        # Compressed images cut out of the generated data at their own offsets.
        python3 - "$content/data" "$dir" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
for i, start in enumerate(range(0, len(data) - 4096, len(data) // 64)):
    open(f"{sys.argv[2]}/piece{i}", "wb").write(data[start:start + 4096])
PY
        ;;
    data*)
        head -c 4096 "$content/data" >"$dir/head"
        head -c 3243360 "$content/data" >"$dir/short" 2>/dev/null || true
        ;;
    module*)
        cp "$content/eek2.mod" "$dir/"
        for m in /usr/share/games/tecnoballz/musics/*; do [ -f "$m" ] && cp "$m" "$dir/"; done
        ;;
    ultrasnd*)
        printf 'ULTRASND=220,1,1,11,5\0\0' >"$dir/default"
        printf 'PATH=C:\\\0ULTRASND=240,3,3,2,2\0\0' >"$dir/second"
        ;;
    esac
    echo "$dir"
}

pids=()
names=()
for target in "$build"/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$(seed "$name")
    mkdir -p "$work/$name"
    (cd "$work/$name" && "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
        "$corpus" >"$work/$name.log" 2>&1) &
    pids+=($!)
    names+=("$name")
done
[ ${#names[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz"; exit 1; }
failed=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "FAIL: ${names[$i]} (see $work/${names[$i]}.log)"
        tail -30 "$work/${names[$i]}.log"
        failed=1
    fi
    if ls "$work/${names[$i]}"/crash-* "$work/${names[$i]}"/leak-* "$work/${names[$i]}"/timeout-* >/dev/null 2>&1; then
        echo "FAIL: ${names[$i]} left crash files:"
        ls "$work/${names[$i]}"
        failed=1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/${names[$i]}.log" | grep -o '[0-9]*$' || echo "?")
    echo "${names[$i]}: $runs runs in ${seconds} s"
done
exit $failed
