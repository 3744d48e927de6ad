#!/usr/bin/env bash
# Builds the libFuzzer target in build-fuzz (clang, AddressSanitizer, UBSan) and runs it
# for a bounded time with a fixed seed:
#   scripts/fuzz.sh [seconds (default 600)] [more libFuzzer options, e.g. -seed=7 -jobs=4]
# The seeds in fuzz/corpus are only read; inputs the run finds new are kept in
# build-fuzz/corpus for later runs, and an input that fails a check is written to
# build-fuzz/artifacts/ (replay it with: build-fuzz/fuzz/zelvor_fuzz <file>).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
    -DZELVOR_FUZZ=ON -DZELVOR_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "${ZELVOR_JOBS:-$(nproc)}" --target zelvor_fuzz
mkdir -p build-fuzz/corpus build-fuzz/artifacts
build-fuzz/fuzz/zelvor_fuzz -seed=1 -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/artifacts/ "$@" build-fuzz/corpus fuzz/corpus
