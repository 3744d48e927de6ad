#!/usr/bin/env bash
# Installs, from Debian's packages, what the builds for other platforms and compilers need
# (scripts/test-platforms.sh): scripts/install-deps.sh cross.
set -euo pipefail
exec bash "$(dirname "$0")/install-deps.sh" cross
