#!/usr/bin/env bash
# Installs, from Debian's packages, what the builds for other platforms and compilers
# need (scripts/test-platforms.sh): the cross compilers for 64- and 32-bit ARM Linux and
# for 64-bit Windows, qemu-user and wine64 to run their tests, GoogleTest's sources to
# build it for them, and GCC 11, the oldest GCC we support.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

packages=(
    cmake googletest
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
    g++-11 clang
)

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
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# qemu-user without its recommended binfmt registration: the tests name the emulator
# themselves, and the machine's kernel stays as it was.
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
