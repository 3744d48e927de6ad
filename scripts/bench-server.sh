#!/usr/bin/env bash
# Real-server benchmark: one scsynth non-real-time render of K instances of each Zelvor
# case and of the built-in oscillators it competes with, several rounds in shuffled
# order, an empty graph subtracted; prints the median ns per sample per instance and
# the ratio to SinOsc of the same render. Not part of the test suite.
#
#   scripts/bench-server.sh [BUILD_DIR]        (default: build-bench)
#
# Environment: ZB_K instances per case (200), ZB_SECONDS per segment (2), ZB_ROUNDS (7),
# ZB_RATE (48000), ZB_BLOCK (64), ZELVOR_PLUGIN (a Zelvor_scsynth.so to time instead of
# the one built here).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-bench}

export ZB_K=${ZB_K:-200} ZB_SECONDS=${ZB_SECONDS:-2} ZB_ROUNDS=${ZB_ROUNDS:-7}
rate=${ZB_RATE:-48000}
block=${ZB_BLOCK:-64}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Zelvor_scsynth ZelvorBenchClock >/dev/null
plugin=${ZELVOR_PLUGIN:-$build/Zelvor_scsynth.so}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The server sees our two libraries in a folder of their own, then its own plug-ins.
mkdir -p "$work/plugins" "$work/classes"
cp "$plugin" "$work/plugins/Zelvor_scsynth.so"
cp "$build/bench/clock-plugin/ZelvorBenchClock.so" "$work/plugins/"

# The project's class file if it is there, else the benchmark's stand-in.
classes=("$root/bench/server/classes/clock")
if [ -f "$root/sc/Zelvor.sc" ]; then
    classes+=("$root/sc")
else
    classes+=("$root/bench/server/classes/standin")
fi
{
    echo "includePaths:"
    for c in "${classes[@]}"; do echo "  - $c"; done
    echo "excludePaths: []"
    echo "postInlineWarnings: false"
} >"$work/sclang.yaml"

export ZB_SCORE="$work/score.osc"
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox; fi
timeout 300 sclang -l "$work/sclang.yaml" "$root/bench/server/score.scd" >"$work/sclang.log" 2>&1 || true
if [ ! -s "$ZB_SCORE" ]; then
    cat "$work/sclang.log" >&2
    echo "bench-server: sclang wrote no score" >&2
    exit 1
fi

scsynth -N "$ZB_SCORE" _ "$work/render.wav" "$rate" WAV float -o 3 -i 0 -z "$block" -D 0 \
    -U "$work/plugins:/usr/lib/SuperCollider/plugins" >"$work/scsynth.log" 2>&1
if grep -q -E "not installed|ERROR|FAILURE" "$work/scsynth.log"; then
    cat "$work/scsynth.log" >&2
    echo "bench-server: the server reported an error" >&2
    exit 1
fi

/usr/bin/python3 "$root/bench/server/analyse.py" "$work/render.wav" "$ZB_SCORE.segments" \
    "$ZB_K" "$rate" "$block"
