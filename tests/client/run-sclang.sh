#!/usr/bin/env bash
# Runs one suite of the sclang tests headless, against the project's own class file.
#
#   run-sclang.sh <TestClass>
#
# Environment (set by CTest): ZELVOR_SOURCE_DIR, ZELVOR_BUILD_DIR, ZELVOR_SCSYNTH_LIB,
# ZELVOR_SUPERNOVA_LIB, ZELVOR_CMAKE, ZELVOR_VERSION; for a package, ZELVOR_PACKAGE_ZIP or
# ZELVOR_PACKAGE_DEB.
#
# sclang gets a temporary HOME and XDG folders, so neither the user's Extensions folder nor
# their settings are read or written, and a config file whose include path is the project's
# sc/ folder (plus the test classes). With a package, the class comes from the package
# instead: the zip unpacked into the temporary user's Extensions folder, or the .deb
# extracted into a throwaway root whose system Extensions folder is included. The class
# library must compile without any error or warning; the suite's own line
# "N passed, N failed" decides the rest.
set -euo pipefail

suite=$1

for tool in sclang:supercollider-language scsynth:supercollider-server supernova:supercollider-supernova; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "${tool%%:*} not found: install the Debian package ${tool#*:} (scripts/install-deps.sh does)" >&2
        exit 1
    fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelvor-client.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/run" "$tmp/work"
chmod 700 "$tmp/run"

export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config"
export XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
export QT_QPA_PLATFORM=offscreen
unset SC_PLUGIN_PATH  # the servers load plug-ins only from the folders the tests name
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox; fi

# The server's own plug-ins (Out, SinOsc, ...) next to scsynth: Debian puts them in
# <prefix>/lib/SuperCollider/plugins.
scsynth_prefix=$(dirname "$(dirname "$(readlink -f "$(command -v scsynth)")")")
export ZELVOR_SC_PLUGIN_DIR="$scsynth_prefix/lib/SuperCollider/plugins"
if [ ! -d "$ZELVOR_SC_PLUGIN_DIR" ]; then
    echo "SuperCollider's plug-in folder not found at $ZELVOR_SC_PLUGIN_DIR" >&2
    exit 1
fi
export ZELVOR_TEST_DIR="$tmp/work" ZELVOR_TEST_SUITE="$suite" ZELVOR_SCLANG_LOG="$tmp/log"

class_dir=$ZELVOR_SOURCE_DIR/sc
if [ -n "${ZELVOR_PACKAGE_ZIP:-}" ]; then
    export ZELVOR_PACKAGE_KIND=zip ZELVOR_PACKAGE_EXTENSIONS="$XDG_DATA_HOME/SuperCollider/Extensions"
    mkdir -p "$ZELVOR_PACKAGE_EXTENSIONS"
    (cd "$ZELVOR_PACKAGE_EXTENSIONS" && "$ZELVOR_CMAKE" -E tar xf "$ZELVOR_PACKAGE_ZIP")
    class_dir=""  # sclang finds it in the user's Extensions folder, as it would for a user
elif [ -n "${ZELVOR_PACKAGE_DEB:-}" ]; then
    export ZELVOR_PACKAGE_KIND=deb ZELVOR_PACKAGE_EXTENSIONS="$tmp/root/usr/share/SuperCollider/Extensions"
    dpkg-deb -x "$ZELVOR_PACKAGE_DEB" "$tmp/root"
    class_dir=$ZELVOR_PACKAGE_EXTENSIONS
fi

cat > "$tmp/sclang_conf.yaml" <<YAML
includePaths:
${class_dir:+  - $class_dir}
  - $ZELVOR_SOURCE_DIR/tests/client/sclang
excludePaths: []
postInlineWarnings: true
YAML

# sclang does not exit when its class library fails to compile: watch for that and stop it.
timeout 150 sclang -l "$tmp/sclang_conf.yaml" "$ZELVOR_SOURCE_DIR/tests/client/run.scd" >"$tmp/log" 2>&1 </dev/null &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
    if grep -q 'Library has not been compiled successfully' "$tmp/log"; then
        kill "$pid" 2>/dev/null || true
        break
    fi
    sleep 0.2
done
status=0
wait "$pid" || status=$?
cat "$tmp/log"

fail=0
# Everything sclang says while it compiles the class library, up to "compile done".
compile_log=$(sed -n '/compiling class library/,/compile done/p' "$tmp/log")
if ! grep -q 'compile done' <<<"$compile_log"; then
    echo "FAIL: the class library did not compile" >&2
    fail=1
fi
if grep -Ei '^\s*(error|warning|exception)|parse error|syntax error|duplicate|zelvor\.sc' <<<"$compile_log" >&2; then
    echo "FAIL: the class library compiled with the messages above" >&2
    fail=1
fi
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$tmp/log" | tail -n 1 || true)
if [ -z "$summary" ]; then
    echo "FAIL: $suite gave no result line (sclang exit status $status)" >&2
    fail=1
elif [ "$status" -ne 0 ] || ! grep -q ' 0 failed$' <<<"$summary"; then
    echo "FAIL: $suite: $summary (sclang exit status $status)" >&2
    fail=1
fi
exit $fail
