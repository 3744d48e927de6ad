#!/usr/bin/env bash
# Builds both libraries and installs the plug-in (libraries, class file, help file) as one
# folder, Zelvor/, into SuperCollider's user Extensions folder, or under the prefix given as
# the first argument (created if missing). Then renders a short demo through scsynth
# (build/demo/zelvor-demo.wav) and draws the pictures in docs/ from the same renders.
#
#   ./scripts/install.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

if [ $# -ge 1 ]; then
    prefix_args=(-DCMAKE_INSTALL_PREFIX="$(realpath -m "$1")")
else
    # forget a prefix from an earlier run: the default is the user's Extensions folder
    prefix_args=(-UCMAKE_INSTALL_PREFIX)
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${prefix_args[@]}"
cmake --build build -j "$(nproc)"
cmake --install build

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/CMakeCache.txt)
echo "installed: $prefix/Zelvor"

# the demo plays the unit from the folder just installed
bash scripts/demo/render.sh --plugins "$prefix/Zelvor" build
