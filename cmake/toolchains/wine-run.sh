#!/bin/sh
# Runs a Windows program under wine: wine-run.sh WINE PROGRAM [ARGUMENTS...].
# A prefix of our own (WINEPREFIX, default in the user's cache), quiet, without the .NET
# and HTML engines. The first run creates the prefix; each run that finds no wine server
# starts one that outlives it by 30 seconds, with wine's own helper processes, their
# output away from the program's (helpers started by the program would hold its output
# open, and ctest waiting, until they exit). Both under a lock, as ctest runs the tests
# side by side.
#
# Every program we run here writes something before it can fail (GoogleTest names its
# filter first), so a run that fails with no output at all never reached the program:
# wine itself gave up (seen once, in 0.02 s, among hundreds of tests run side by side).
# Such a run is made once more; a program that really fails before writing fails the
# second time too.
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

prepare() {
    flock -o "$WINEPREFIX.lock" sh -c '
        if [ ! -f "$WINEPREFIX/system.reg" ]; then "$1" wineboot --init; fi
        if "$2" -p30; then "$1" cmd /c exit; fi
    ' sh "$wine" "$server" </dev/null >/dev/null 2>&1
}

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# run PROGRAM [ARGUMENTS...]: sets status to wine's exit status.
run() {
    prepare
    status=0
    "$wine" "$@" >"$out" 2>"$err" || status=$?
}

run "$@"
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    echo "wine-run.sh: wine exited with $status before the program wrote anything;" \
        "running it once more" >&2
    run "$@"
fi
cat "$out"
cat "$err" >&2
exit "$status"
