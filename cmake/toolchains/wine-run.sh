#!/bin/sh
# Runs a Windows program under wine: wine-run.sh WINE PROGRAM [ARGUMENTS...].
# A prefix of our own (WINEPREFIX, default in the user's cache), quiet, without the .NET
# and HTML engines; the first run creates it under a lock, so that the tests that ctest
# starts side by side do not all set it up at once.
set -e
wine=$1
shift
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/zelvor-wine}"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || "$1" wineboot --init >/dev/null 2>&1' sh "$wine"
fi
exec "$wine" "$@"
