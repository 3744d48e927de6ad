#!/usr/bin/env bash
# Renders the demo through the real server and draws the pictures.
#
#   scripts/demo/render.sh [--plugins DIR] [BUILD_DIR]
#
# BUILD_DIR (default: build) must hold the built libraries; the renders and the demo WAV go
# to BUILD_DIR/demo, the pictures to docs/. With --plugins, scsynth loads Zelvor from DIR
# (an installed Zelvor/ folder); otherwise from a copy of the two freshly built libraries.
# sclang writes the scores with the project's class file (sc/), under a temporary HOME, and
# scsynth renders them offline (-N).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

plugins=""
if [ "${1:-}" = "--plugins" ]; then plugins=$2; shift 2; fi
build=$(cd "${1:-build}" && pwd)
out="$build/demo"
python=/usr/bin/python3

need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "demo: $1 not found: install the Debian package $2 (sudo apt-get install $2)" >&2
        exit 1
    fi
}
need scsynth supercollider-server
need sclang supercollider-language
if [ ! -x "$python" ]; then
    echo "demo: $python not found: install the Debian package python3 (sudo apt-get install python3)" >&2
    exit 1
fi
for module in numpy:python3-numpy matplotlib:python3-matplotlib; do
    if ! "$python" -c "import ${module%%:*}" 2>/dev/null; then
        echo "demo: the Python module ${module%%:*} is missing: install the Debian package ${module#*:}" \
             "(sudo apt-get install ${module#*:})" >&2
        exit 1
    fi
done

scsynth_prefix=$(dirname "$(dirname "$(readlink -f "$(command -v scsynth)")")")
system_plugins="$scsynth_prefix/lib/SuperCollider/plugins"
if [ ! -d "$system_plugins" ]; then
    echo "demo: SuperCollider's own plug-ins are not in $system_plugins:" \
         "install the Debian package supercollider-server" >&2
    exit 1
fi

unset SC_PLUGIN_PATH  # scsynth loads plug-ins only from the folders named below
rm -rf "$out"
mkdir -p "$out"
if [ -z "$plugins" ]; then
    # only our two libraries: scsynth scans its plug-in folders recursively
    plugins="$out/plugins"
    mkdir -p "$plugins"
    cp "$build"/Zelvor_scsynth.so "$build"/Zelvor_supernova.so "$plugins"/
fi
plugins=$(cd "$plugins" && pwd)

# sclang with a temporary HOME: the user's Extensions folder (where Zelvor may be installed
# already) and settings stay out of it; the class comes from sc/.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelvor-demo.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
cat > "$tmp/sclang_conf.yaml" <<YAML
includePaths:
  - $root/sc
excludePaths:
  - $plugins
YAML
echo "demo: writing the scores"
HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen \
QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox ZELVOR_DEMO_DIR="$out" \
    timeout 120 sclang -l "$tmp/sclang_conf.yaml" scripts/demo/scores.scd </dev/null >"$out/sclang.log" 2>&1 || true
if [ ! -s "$out/renders.json" ]; then
    cat "$out/sclang.log" >&2
    echo "demo: sclang did not write the scores (log: $out/sclang.log)" >&2
    exit 1
fi

# one scsynth run per score; the manifest gives each its length, channels and format
"$python" - "$out" <<'PY' > "$out/renders.txt"
import json, sys
for r in json.load(open(sys.argv[1] + "/renders.json")):
    print(r["name"], r["channels"], r["sampleRate"], r["sampleFormat"])
PY
while read -r name channels rate format; do
    echo "demo: scsynth renders $name.wav"
    scsynth -N "$out/$name.osc" _ "$out/$name.wav" "$rate" WAV "$format" -o "$channels" -D 0 \
        -U "$system_plugins:$plugins" >"$out/$name.log" 2>&1 || true
    if grep -Eiq 'error|exception|not installed|not found|failure' "$out/$name.log" || [ ! -s "$out/$name.wav" ]; then
        cat "$out/$name.log" >&2
        echo "demo: scsynth failed to render $name (log: $out/$name.log)" >&2
        exit 1
    fi
done < "$out/renders.txt"

echo "demo: drawing the pictures"
"$python" scripts/demo/pictures.py "$out" docs
echo "demo: listen to $out/zelvor-demo.wav; pictures in docs/"
