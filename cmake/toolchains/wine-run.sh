#!/bin/sh
# Runs a Windows program under wine: wine-run.sh WINE PROGRAM [ARGUMENTS...].
# A prefix of our own (WINEPREFIX, default in the user's cache), quiet, without the .NET
# and HTML engines. The first run creates the prefix; each run that finds no wine server
# starts one that outlives it by 30 seconds, with wine's own helper processes, their
# output away from the program's (helpers started by the program would hold its output
# open, and ctest waiting, until they exit). Both under a lock, as ctest runs the tests
# side by side.
set -e
wine=$1
shift
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/zelvor-wine}"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver
mkdir -p "$(dirname "$WINEPREFIX")"
flock -o "$WINEPREFIX.lock" sh -c '
    if [ ! -f "$WINEPREFIX/system.reg" ]; then "$1" wineboot --init; fi
    if "$2" -p30; then "$1" cmd /c exit; fi
' sh "$wine" "$server" </dev/null >/dev/null 2>&1
exec "$wine" "$@"
