#!/usr/bin/env bash
# The builds for other platforms and compilers, each in a build folder of its own, with
# their tests run by ctest:
#   aarch64   64-bit ARM Linux, cross-compiled: the unit tests and a minute of fuzzing
#             (fuzz.run) under qemu-aarch64, the linkage checks and the package tests
#             that only look at the packages
#   armhf     32-bit ARM Linux (hard float), the same under qemu-arm
#   mingw     64-bit Windows (mingw-w64), the same under wine64
#   gcc11     GCC 11, the oldest GCC we support: every test (servers, sclang, packages)
#   clang     clang: every test
#   nehalem   x86-64 without AVX2 (qemu-x86_64 -cpu Nehalem), Release and Debug trees: the
#             unit and reference tests (ctest -L unit), every test program under the
#             emulator, so the library must choose its baseline copy and run it alone;
#             the linkage checks, which see the weak symbols an unoptimised build emits;
#             and, in the Release tree, a minute of fuzzing that baseline copy
#   plain     the sources as MSVC sees them (ZELVOR_PLAIN: no vector extensions, no
#             second copy), built by the default compiler: the unit and reference
#             tests, the linkage checks and the fuzzing, so that form keeps its bits
# scripts/test-platforms.sh [name...] runs the ones named (default: all), after
# scripts/install-cross-deps.sh. ZELVOR_JOBS sets the parallel jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${ZELVOR_JOBS:-$(nproc)}
platforms=("$@")
if [ ${#platforms[@]} -eq 0 ]; then
    platforms=(aarch64 armhf mingw gcc11 clang nehalem plain)
fi

# build.without_gtest configures a plain tree with the default compiler, as the main
# build's tests do already: nothing of this platform's, and left out here.
common_excluded='^build\.without_gtest$'

# build_and_test NAME TYPE SELECT CMAKE_ARGS...: a tree build-NAME of build type TYPE, and
# the tests that SELECT picks (ctest's options, in one word each; for every test but
# common_excluded, "-E $common_excluded").
build_and_test() {
    local name=$1 type=$2 select=$3
    shift 3
    local start=$SECONDS
    echo "=== $name: build"
    cmake -S . -B "build-$name" -DCMAKE_BUILD_TYPE="$type" -DZELVOR_TESTS=ON "$@"
    cmake --build "build-$name" -j "$jobs"
    echo "=== $name: tests"
    # shellcheck disable=SC2086 # SELECT is split into its options
    ctest --test-dir "build-$name" --output-on-failure -j "$jobs" $select
    echo "=== $name: done in $((SECONDS - start)) s"
}

all="-E $common_excluded"
# A processor without AVX2 or FMA: every test program under qemu-x86_64; the unit and
# reference tests, and the linkage checks.
nehalem=("-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v qemu-x86_64 || echo qemu-x86_64);-cpu;Nehalem")

for p in "${platforms[@]}"; do
    case $p in
    aarch64 | armhf)
        triple=$([ "$p" = aarch64 ] && echo aarch64-linux-gnu || echo arm-linux-gnueabihf)
        build_and_test "$p" Release "$all" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$triple.cmake
        ;;
    mingw)
        build_and_test "$p" Release "$all" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
        ;;
    gcc11)
        build_and_test "$p" Release "$all" -DCMAKE_CXX_COMPILER=g++-11
        ;;
    clang)
        build_and_test "$p" Release "$all" -DCMAKE_CXX_COMPILER=clang++
        ;;
    nehalem)
        build_and_test nehalem-release Release "-L unit|linkage|fuzz" "${nehalem[@]}"
        build_and_test nehalem-debug Debug "-L unit|linkage" "${nehalem[@]}"
        ;;
    plain)
        build_and_test plain Release "-L unit|linkage|fuzz" -DZELVOR_PLAIN=ON
        ;;
    *)
        echo "unknown platform: $p (aarch64, armhf, mingw, gcc11, clang, nehalem, plain)" >&2
        exit 2
        ;;
    esac
done
