#!/usr/bin/env bash
# Start times of the demo dungeon against a plain start of the same tree, from one run:
#   first   gorvane --demo with a fresh user folder (the kit writes both language trees)
#   second  gorvane --demo again (both trees are reused)
#   plain   gorvane --data on the demo's English tree (no demo work at all)
# Each start runs headless up to the first game update and closes (GV_TEST_QUIT_AFTER_TICKS=1).
# The three kinds are interleaved and each is repeated; medians are reported, with the ratios
# to the plain start. Take figures from a Release build:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DGV_BUILD_TESTS=OFF
#   cmake --build build/bench --target gorvane
#   bench/demo_start.sh build/bench/gorvane 5
set -euo pipefail

program="$(realpath "${1:-build/bench/gorvane}")"
runs="${2:-5}"
work="$(mktemp -d "${TMPDIR:-/tmp}/gv-demo-start.XXXXXX")"
trap 'rm -rf "$work"' EXIT

export SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy GV_TEST_NO_PAUSE=1 GV_TEST_QUIT_AFTER_TICKS=1
unset GV_LANGUAGE DISPLAY WAYLAND_DISPLAY

# Seconds (with nanoseconds) one start takes; the program must end with status 0.
start_time() {
    local home="$1"
    shift
    local begin end
    begin=$(date +%s%N)
    if ! XDG_DATA_HOME="$home" "$program" --skip-intro "$@" >"$work/out.txt" 2>&1; then
        echo "start failed: $*" >&2
        cat "$work/out.txt" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo "$(( (end - begin) / 1000000 ))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The reused trees for the second and plain starts.
start_time "$work/kept" --demo >/dev/null
tree="$work/kept/Gorvane/GRVN00511/demo/en"

: >"$work/first" ; : >"$work/second" ; : >"$work/plain"
for ((i = 0; i < runs; i++)); do
    rm -rf "$work/fresh"
    start_time "$work/fresh" --demo >>"$work/first"
    start_time "$work/kept" --demo >>"$work/second"
    start_time "$work/kept" --data "$tree" >>"$work/plain"
done

first=$(median <"$work/first")
second=$(median <"$work/second")
plain=$(median <"$work/plain")
awk -v f="$first" -v s="$second" -v p="$plain" -v n="$runs" 'BEGIN {
    printf "demo start, median of %d runs (ms): plain %d, second %d, first %d\n", n, p, s, f
    printf "second / plain: %.2f (goal at most 1.2)\n", s / p
    printf "first / plain:  %.2f; first - plain: %.2f s (goal at most 3 s)\n", f / p, (f - p) / 1000
}'
