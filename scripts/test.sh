#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds both libraries, the tests and the
# packages, and runs them with CTest (ZELVOR_JOBS sets the parallel jobs, default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

jobs=${ZELVOR_JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZELVOR_TESTS=ON
cmake --build build -j "$jobs"
# The packages are built by the test package.build (cpack), which the package tests need.
ctest --test-dir build --output-on-failure -j "$jobs"

# The unit tests again with AddressSanitizer and UBSan. Left out: the server, client and
# package tests (a server cannot load sanitized libraries), the build checks (they build
# plain trees of their own), and the check that the release libraries need only libc and
# libm (sanitized ones need the sanitizer runtimes too).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DZELVOR_SANITIZE=ON -DZELVOR_TESTS=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'server|client|package|build' \
    -E '^(server\.|Linkage\.NeedsOnlyLibcAndLibm$)'

# A minute of fuzzing with a fixed seed (scripts/fuzz.sh SECONDS for a longer run).
bash scripts/fuzz.sh 60

# The soak: over a thousand random instances for a minute of audio in scsynth, and in
# supernova with one DSP thread and with four.
/usr/bin/python3 tests/soak/soak.py --build build

# --- Other platforms and compilers ------------------------------------------------------
# 64- and 32-bit ARM Linux and 64-bit Windows, cross-compiled, their unit tests under
# qemu-user and wine64; GCC 11 (the oldest supported) and clang, every test; x86-64 without
# AVX2 (qemu-x86_64 -cpu Nehalem), Release and Debug, the unit and reference tests.
bash scripts/install-cross-deps.sh
ZELVOR_JOBS=$jobs bash scripts/test-platforms.sh
