#!/usr/bin/env bash
# The builds for other platforms and compilers, each in a build folder of its own, with
# their tests run by ctest:
#   aarch64   64-bit ARM Linux, cross-compiled: the unit tests under qemu-aarch64, the
#             linkage checks and the package tests that only look at the packages
#   armhf     32-bit ARM Linux (hard float), the same under qemu-arm
#   mingw     64-bit Windows (mingw-w64), the same under wine64
#   gcc11     GCC 11, the oldest GCC we support: every test (servers, sclang, packages)
#   clang     clang: every test
#   nehalem   x86-64 without AVX2 (qemu-x86_64 -cpu Nehalem), Release and Debug trees: the
#             unit and reference tests (ctest -L unit), every test program under the
#             emulator, so the library must choose its baseline copy and run it alone;
#             and the linkage checks, which see the weak symbols an unoptimised build emits
# scripts/test-platforms.sh [name...] runs the ones named (default: all), after
# scripts/install-cross-deps.sh. ZELVOR_JOBS sets the parallel jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${ZELVOR_JOBS:-$(nproc)}
platforms=("$@")
if [ ${#platforms[@]} -eq 0 ]; then
    platforms=(aarch64 armhf mingw gcc11 clang nehalem)
fi

# build.without_gtest configures a plain tree with the default compiler, as the main
# build's tests do already: nothing of this platform's, and left out here.
common_excluded='^build\.without_gtest$'

# build_and_test NAME EXCLUDED CMAKE_ARGS...: EXCLUDED, a regular expression of tests
# not to run besides common_excluded ('' for none).
build_and_test() {
    local name=$1 excluded=$2
    shift 2
    local start=$SECONDS
    echo "=== $name: build"
    cmake -S . -B "build-$name" -DCMAKE_BUILD_TYPE=Release -DZELVOR_TESTS=ON "$@"
    cmake --build "build-$name" -j "$jobs"
    echo "=== $name: tests"
    ctest --test-dir "build-$name" --output-on-failure -j "$jobs" -E "$common_excluded${excluded:+|$excluded}"
    echo "=== $name: done in $((SECONDS - start)) s"
}

# nehalem_tests TYPE: a tree of that build type whose test programs run under qemu-x86_64
# as a processor without AVX2 or FMA; its unit and reference tests, and its linkage checks.
nehalem_tests() {
    local type=$1 dir=build-nehalem-${1,,}
    local start=$SECONDS
    echo "=== nehalem ($type): build"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DZELVOR_TESTS=ON \
        "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v qemu-x86_64);-cpu;Nehalem"
    cmake --build "$dir" -j "$jobs"
    echo "=== nehalem ($type): tests"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L 'unit|linkage'
    echo "=== nehalem ($type): done in $((SECONDS - start)) s"
}

for p in "${platforms[@]}"; do
    case $p in
    aarch64 | armhf)
        triple=$([ "$p" = aarch64 ] && echo aarch64-linux-gnu || echo arm-linux-gnueabihf)
        build_and_test "$p" '' -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$triple.cmake
        ;;
    mingw)
        build_and_test "$p" '' -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
        ;;
    gcc11)
        build_and_test "$p" '' -DCMAKE_CXX_COMPILER=g++-11
        ;;
    clang)
        build_and_test "$p" '' -DCMAKE_CXX_COMPILER=clang++
        ;;
    nehalem)
        nehalem_tests Release
        nehalem_tests Debug
        ;;
    *)
        echo "unknown platform: $p (aarch64, armhf, mingw, gcc11, clang, nehalem)" >&2
        exit 2
        ;;
    esac
done
