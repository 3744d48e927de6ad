#!/usr/bin/env bash
# Real-time benchmark: a JACK server with its dummy driver (no sound card needed) and a
# real-time scsynth on it, as users run the plug-in; K instances of each case of the
# non-real-time benchmark play one case at a time, several rounds in shuffled order, and
# the server's own average CPU load is read while each plays. Prints per case the median
# load in per cent of a core, the load less the empty graph's, and that as a share of
# Pulse's; a case during which JACK reports more than one period in twenty missed is
# marked as an overrun. Not part of the test suite; the machine's other work shows in the
# loads.
#
#   scripts/bench-realtime.sh [BUILD_DIR] [CASE ...]      (default: build-bench, every case)
#
# Environment: ZR_K instances per case (300), ZR_SECONDS read per case (3), ZR_ROUNDS (3),
# ZR_RATE (48000), ZR_BLOCK (64, JACK's period and the server's block), ZELVOR_PLUGIN (a
# Zelvor_scsynth.so to time instead of the one built here).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-bench}
shift || true

K=${ZR_K:-300} S=${ZR_SECONDS:-3} R=${ZR_ROUNDS:-3}
rate=${ZR_RATE:-48000}
block=${ZR_BLOCK:-64}

./scripts/install-deps.sh realtime
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Zelvor_scsynth >/dev/null
plugin=${ZELVOR_PLUGIN:-$build/Zelvor_scsynth.so}

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/plugins"
cp "$plugin" "$work/plugins/Zelvor_scsynth.so"

# A JACK server of our own, by name, so that one the user runs is left alone.
export JACK_DEFAULT_SERVER="zelvor-bench-$$"
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$block" >"$work/jackd.log" 2>&1 &
pids+=($!)
port=$((20000 + $$ % 20000))
for _ in $(seq 50); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done

# two outputs, no inputs: the cases write to bus 2, which then is private; -D 0: not the
# user's synthdefs folder (scsynth reports an error where it is missing)
scsynth -u "$port" -o 2 -i 0 -z "$block" -D 0 -U "$work/plugins:/usr/lib/SuperCollider/plugins" >"$work/scsynth.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q "server ready" "$work/scsynth.log" && break
    sleep 0.1
done
if ! grep -q "server ready" "$work/scsynth.log" || grep -q -E "ERROR|FAILURE" "$work/scsynth.log"; then
    cat "$work/jackd.log" "$work/scsynth.log" >&2
    echo "bench-realtime: the server did not start" >&2
    exit 1
fi

ZR_JACK_LOG="$work/jackd.log" ZR_RATE="$rate" ZR_BLOCK="$block" /usr/bin/python3 "$root/bench/server/realtime.py" "$port" "$K" "$S" "$R" "$@"
