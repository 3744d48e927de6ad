#!/usr/bin/env bash
# A/B of two Zelvor_scsynth.so builds in the real server: the score of
# scripts/bench-server.sh rendered by two scsynth processes at the same time, one per
# library, each pinned to a core of its own (the cores swapped every render), so that
# the machine's drift, which moves separate renders by tens of per cent on a shared
# machine, falls on both alike. Prints, per Zelvor case, the median over the renders of
# each library's ratio to SinOsc and of the paired change. Not part of the test suite.
#
#   scripts/bench-ab.sh OLD.so NEW.so [RENDERS (20)] [CORE_A (2)] [CORE_B (3)]
#
# Environment as for bench-server.sh: ZB_K (200), ZB_SECONDS (2), ZB_ROUNDS (7).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
old=$(realpath "$1")
new=$(realpath "$2")
renders=${3:-20}
cores=("${4:-2}" "${5:-3}")
build=build-bench
K=${ZB_K:-200} S=${ZB_SECONDS:-2} R=${ZB_ROUNDS:-7}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 6 --target ZelvorBenchClock >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/bench/server/score.py" "$work/score.osc" "$K" "$S" "$R" >/dev/null
for side in a b; do
    mkdir -p "$work/$side/plugins" "$work/$side/tables"
    cp "$build/bench/clock-plugin/ZelvorBenchClock.so" "$work/$side/plugins/"
done
cp "$old" "$work/a/plugins/Zelvor_scsynth.so"
cp "$new" "$work/b/plugins/Zelvor_scsynth.so"

for r in $(seq 1 "$renders"); do
    pids=()
    for side in a b; do
        if [ "$side" = a ]; then k=$((r % 2)); else k=$(((r + 1) % 2)); fi
        core=${cores[$k]}
        taskset -c "$core" scsynth -N "$work/score.osc" _ "$work/$side/render.wav" 48000 WAV float -o 3 -i 0 -z 64 \
            -D 0 -U "$work/$side/plugins:/usr/lib/SuperCollider/plugins" >"$work/$side/scsynth.log" 2>&1 &
        pids+=($!)
    done
    wait "${pids[@]}"
    for side in a b; do
        if grep -q -E "not installed|ERROR|FAILURE" "$work/$side/scsynth.log"; then
            cat "$work/$side/scsynth.log" >&2
            echo "bench-ab: the server reported an error" >&2
            exit 1
        fi
        /usr/bin/python3 "$root/bench/server/analyse.py" "$work/$side/render.wav" "$work/score.osc.segments" "$K" 48000 64 \
            >"$work/$side/tables/$r.txt"
    done
done

/usr/bin/python3 "$root/bench/server/ab.py" "$work/a/tables" "$work/b/tables" "$(basename "$old")" "$(basename "$new")"
