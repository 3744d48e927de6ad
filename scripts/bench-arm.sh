#!/usr/bin/env bash
# Instructions per sample per instance on ARM: Debian's own arm64 and armhf scsynth,
# unpacked (nothing of theirs is installed), render under qemu-user the cases of
# bench/server/score.py, one render per case, and a qemu plug-in (bench/arm/icount.c)
# counts every instruction the server runs. A case's count less its empty graph's, over
# instances x samples, is what one instance costs a sample; beside it the ratio to SinOsc
# and Pulse counted the same way. Counts are not time, but on one architecture they are
# steady to the instruction: one render is enough. Not part of the test suite.
#
#   scripts/bench-arm.sh [arm64|armhf ...]       (default: both)
#
# Environment: ZB_K instances (50), ZB_SECONDS per render (1), ZB_RATE (48000), ZB_BLOCK
# (64), ZB_ONLY (a comma list of Zelvor cases to keep), ZELVOR_JOBS renders at a time (6),
# ZELVOR_PLUGIN_ARM64 / ZELVOR_PLUGIN_ARMHF (a Zelvor_scsynth.so to count instead of the
# one built here in build-aarch64 / build-armhf), ZB_BUILD (build-arm-bench: the unpacked
# servers, the plug-in and the renders' logs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(arm64 armhf)
k=${ZB_K:-50} seconds=${ZB_SECONDS:-1} rate=${ZB_RATE:-48000} block=${ZB_BLOCK:-64}
jobs=${ZELVOR_JOBS:-6}
build=$root/${ZB_BUILD:-build-arm-bench}
mkdir -p "$build"

bash scripts/install-deps.sh cross
command -v gcc >/dev/null || bash scripts/install-deps.sh plugin

# unpack ARCH: Debian's scsynth of ARCH and the libraries it needs, in $build/root-ARCH.
unpack() {
    local arch=$1 dir=$build/root-$1
    [ -x "$dir/usr/bin/scsynth" ] && return 0
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
        "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    fi
    apt-cache show "libscsynth1:$arch" >/dev/null 2>&1 ||
        "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    local pk
    pk=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances "libscsynth1:$arch" "supercollider-server:$arch" |
         grep -E "^[a-z].*:$arch\$" | sort -u | grep -v elogind)
    local debs
    debs=$(mktemp -d)
    chmod a+rwx "$debs" # apt's own user downloads into it
    (cd "$debs" && apt-get download $pk "libselinux1:$arch" "libpcre2-8-0:$arch" "libudev1:$arch" >/dev/null)
    mkdir -p "$dir.part"
    for f in "$debs"/*.deb; do dpkg-deb -x "$f" "$dir.part"; done
    rm -rf "$debs" "$dir"
    mv "$dir.part" "$dir"
}

icount=$build/libicount.so
if [ ! -e "$icount" ] || [ bench/arm/icount.c -nt "$icount" ]; then
    gcc -O2 -shared -fPIC -o "$icount" bench/arm/icount.c
fi

# library ARCH: our library of ARCH, built in its cross build folder unless given.
library() {
    local arch=$1 triple tree given
    if [ "$arch" = arm64 ]; then triple=aarch64-linux-gnu tree=build-aarch64 given=${ZELVOR_PLUGIN_ARM64:-}
    else triple=arm-linux-gnueabihf tree=build-armhf given=${ZELVOR_PLUGIN_ARMHF:-}; fi
    if [ -n "$given" ]; then echo "$given"; return; fi
    [ -e "$tree/CMakeCache.txt" ] ||
        cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$triple.cmake >/dev/null
    cmake --build "$tree" -j "$jobs" --target Zelvor_scsynth >/dev/null
    echo "$root/$tree/Zelvor_scsynth.so"
}

mapfile -t cases < <(/usr/bin/python3 bench/arm/count.py cases)
tables=()
for arch in "${archs[@]}"; do
    case $arch in
    arm64) qemu=qemu-aarch64 multiarch=aarch64-linux-gnu ;;
    armhf) qemu=qemu-arm multiarch=arm-linux-gnueabihf ;;
    *) echo "unknown architecture: $arch (arm64, armhf)" >&2; exit 2 ;;
    esac
    unpack "$arch"
    dir=$build/root-$arch
    out=$build/$arch
    rm -rf "$out" && mkdir -p "$out/plugins"
    cp "$(library "$arch")" "$out/plugins/Zelvor_scsynth.so"
    export qemu dir out multiarch icount k seconds rate block root
    printf '%s\n' "${cases[@]}" | xargs -P "$jobs" -I{} bash -c '
        set -eu
        name=$1
        /usr/bin/python3 "$root/bench/arm/count.py" score "$name" "$k" "$seconds" "$out/$name.osc"
        "$qemu" -L "$dir" -E LD_LIBRARY_PATH="$dir/usr/lib/$multiarch:$dir/lib/$multiarch" \
            -d plugin -plugin "$icount" -D "$out/$name.count" \
            "$dir/usr/bin/scsynth" -N "$out/$name.osc" _ "$out/$name.wav" "$rate" WAV float \
            -o 1 -i 0 -z "$block" -D 0 -U "$out/plugins:$dir/usr/lib/SuperCollider/plugins" \
            >"$out/$name.log" 2>&1
        if grep -q -E "not installed|ERROR|FAILURE" "$out/$name.log"; then
            cat "$out/$name.log" >&2; echo "bench-arm: $name: the server reported an error" >&2; exit 1
        fi
        rm -f "$out/$name.wav"
        echo "$name $(sed -n "s/^icount //p" "$out/$name.count")" >"$out/$name.result"
    ' _ {}
    for name in "${cases[@]}"; do cat "$out/$name.result"; done >"$out/counts"
    tables+=("$arch=$out/counts")
done

frames=$(/usr/bin/python3 -c "import math; print(math.ceil($seconds * $rate / $block) * $block)")
/usr/bin/python3 bench/arm/count.py table "$k" "$frames" "${tables[@]}"
