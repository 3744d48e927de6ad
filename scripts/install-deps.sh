#!/usr/bin/env bash
# Installs, from Debian's packages, what a task needs:
#
#   scripts/install-deps.sh [plugin|demo|test|cross|realtime]    (default: test)
#
#   plugin  building the plug-in: a compiler, CMake and the server's plug-in headers
#   demo    that and what the demo renders and draws with (scsynth, sclang, numpy, matplotlib)
#   test    everything the whole test suite needs (GoogleTest, clang, supernova, lintian,
#           yamllint, ...)
#   cross   the builds for other platforms and compilers (scripts/test-platforms.sh): the
#           cross compilers for 64- and 32-bit ARM Linux and 64-bit Windows, qemu-user and
#           wine64 to run their tests (qemu-user has qemu-x86_64 too, which runs the nehalem
#           stage as a processor without AVX2), GoogleTest's sources to build it for them, GCC 11
#   realtime  the plug-in and the real-time benchmark (scripts/bench-realtime.sh): scsynth
#           and the JACK server, which it runs with its dummy driver
#
# Idempotent: only packages that are missing are installed. As root it runs apt-get; as a
# user it asks sudo for apt-get, or names the packages to install where there is no sudo.
set -euo pipefail

mode=${1:-test}
plugin=(build-essential cmake supercollider-dev)
demo=(supercollider-server supercollider-language python3 python3-numpy python3-matplotlib)
test=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    supercollider-supernova
    pkg-config xvfb lintian yamllint
)
# (qemu-user without its recommended binfmt registration: the tests name the emulator
# themselves, and the machine's kernel stays as it was)
cross=(
    cmake googletest
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
    g++-11 clang
)
realtime=(supercollider-server python3 jackd2)
case "$mode" in
    plugin) packages=("${plugin[@]}") ;;
    demo) packages=("${plugin[@]}" "${demo[@]}") ;;
    test) packages=("${plugin[@]}" "${demo[@]}" "${test[@]}") ;;
    cross) packages=("${cross[@]}") ;;
    realtime) packages=("${plugin[@]}" "${realtime[@]}") ;;
    *) echo "usage: $0 [plugin|demo|test|cross|realtime]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "These Debian packages are missing, and there is no sudo to install them with." >&2
        echo "As root, run:  apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "(sudo is asked only to install these packages)"
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq ||
   ! "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
       --no-install-recommends "${missing[@]}"; then
    echo "Could not install the packages. As root, run:  apt-get install ${missing[*]}" >&2
    exit 1
fi
