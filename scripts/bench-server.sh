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
mkdir -p "$work/plugins"
cp "$plugin" "$work/plugins/Zelvor_scsynth.so"
cp "$build/bench/clock-plugin/ZelvorBenchClock.so" "$work/plugins/"

score="$work/score.osc"
/usr/bin/python3 "$root/bench/server/score.py" "$score" "$ZB_K" "$ZB_SECONDS" "$ZB_ROUNDS" >/dev/null

scsynth -N "$score" _ "$work/render.wav" "$rate" WAV float -o 3 -i 0 -z "$block" -D 0 \
    -U "$work/plugins:/usr/lib/SuperCollider/plugins" >"$work/scsynth.log" 2>&1
if grep -q -E "not installed|ERROR|FAILURE" "$work/scsynth.log"; then
    cat "$work/scsynth.log" >&2
    echo "bench-server: the server reported an error" >&2
    exit 1
fi

/usr/bin/python3 "$root/bench/server/analyse.py" "$work/render.wav" "$score.segments" \
    "$ZB_K" "$rate" "$block"
