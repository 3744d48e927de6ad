#!/usr/bin/env bash
# Builds both libraries (without the tests) and installs the plug-in (libraries, class file,
# help page, LICENSE, README) as one folder, Zelvor/, into your SuperCollider user
# Extensions folder, or under the prefix given as the first argument (created if missing).
# Then renders a short demo through scsynth (build/demo/zelvor-demo.wav) and draws the
# pictures in docs/ from the same renders.
#
#   ./scripts/install.sh [PREFIX]
#
# Run it as yourself, not with sudo: it asks sudo only to install the Debian packages that
# building and the demo need (scripts/install-deps.sh demo), so that the plug-in lands in
# your own Extensions folder. As root (a container, CI) it installs into root's.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ] && [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    echo "install.sh: run it as $SUDO_USER, without sudo: it asks for sudo itself, only to install" >&2
    echo "the Debian packages it needs. Under sudo the plug-in would go into root's Extensions" >&2
    echo "folder, where $SUDO_USER's SuperCollider does not look. (To install elsewhere on" >&2
    echo "purpose, give the prefix: sudo ./scripts/install.sh /usr/share/SuperCollider/Extensions)" >&2
    exit 1
fi

bash scripts/install-deps.sh demo

if [ $# -ge 1 ]; then
    prefix_args=(-DCMAKE_INSTALL_PREFIX="$(realpath -m "$1")")
else
    # forget a prefix from an earlier run: the default is the user's Extensions folder
    prefix_args=(-UCMAKE_INSTALL_PREFIX)
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZELVOR_TESTS=OFF "${prefix_args[@]}"
cmake --build build -j "$(nproc)" --target Zelvor_scsynth Zelvor_supernova
cmake --install build

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/CMakeCache.txt)
echo "installed: $prefix/Zelvor"

# the demo plays the unit from the folder just installed
bash scripts/demo/render.sh --plugins "$prefix/Zelvor" build
