#!/usr/bin/env bash
# Builds both libraries and installs the plug-in (libraries, class file, help file) into
# SuperCollider's user Extensions folder, or under the prefix given as the first argument.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

prefix_args=()
if [ $# -ge 1 ]; then prefix_args=(-DCMAKE_INSTALL_PREFIX="$1"); fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${prefix_args[@]}"
cmake --build build -j "$(nproc)"
cmake --install build
