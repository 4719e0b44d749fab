#!/usr/bin/env bash
# Shows the plug-in at work: serves examples/ as a GitLab group on loopback, starts the
# stand-in IDE with the plug-in on a fresh settings folder, waits until every sample is
# installed, prints the Welcome screen's list and saves two screenshots.
#
# Usage: scripts/demo.sh [--gui] [--build DIR] [--out DIR] [--timeout SECONDS] [--fault SPEC]...
#   --build DIR   build folder holding out/bin/quorlet-ide (default: <repo>/build)
#   --out DIR     the one folder the demo writes to, wiped first (default: <build>/demo-run)
#   --gui         open the real windows instead of running headless
#   --timeout S   how long to wait for the installation (default: 120)
#   --fault SPEC  a fault for example-server to inject, repeatable, e.g. 'hang:/repository/archive'
#                 (<build>/out/bin/example-server --help lists them)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
out=""
gui=0
timeout=120
faults=()

while [ $# -gt 0 ]; do
    case "$1" in
        --gui) gui=1 ;;
        --build) build="$2"; shift ;;
        --out) out="$2"; shift ;;
        --timeout) timeout="$2"; shift ;;
        --fault) faults+=(--fault "$2"); shift ;;
        -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "demo.sh: unknown argument: $1" >&2; exit 2 ;;
    esac
    shift
done

build="$(cd "$build" && pwd)"
out="${out:-$build/demo-run}"
ide="$build/out/bin/quorlet-ide"
server="$build/out/bin/example-server"
for program in "$ide" "$server"; do
    if [ ! -x "$program" ]; then
        echo "demo.sh: $program is missing; build first (scripts/build.sh $build)" >&2
        exit 1
    fi
done
if [ ! -e "$build/out/lib/plugins/libQuorlet.so" ]; then
    echo "demo.sh: the plug-in $build/out/lib/plugins/libQuorlet.so is missing; build first" >&2
    exit 1
fi

# Everything the programs write goes below $out.
case "$out" in
    ""|"/") echo "demo.sh: refusing to use '$out' as output folder" >&2; exit 2 ;;
esac
rm -rf "$out"
mkdir -p "$out"/{settings/QtProject,config,data,cache,home,tmp,runtime}
chmod 700 "$out/runtime"
out="$(cd "$out" && pwd)"
export HOME="$out/home"
export XDG_CONFIG_HOME="$out/config"
export XDG_DATA_HOME="$out/data"
export XDG_CACHE_HOME="$out/cache"
export XDG_RUNTIME_DIR="$out/runtime"
export TMPDIR="$out/tmp"

server_pid=""
stop_server() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

"$server" --root "$root/examples" --group kiv/examples "${faults[@]}" >"$out/server.log" 2>&1 &
server_pid=$!

group_url=""
for _ in $(seq 1 100); do
    group_url="$(grep -o -m1 'http://127\.0\.0\.1:[0-9]*/[^ )]*' "$out/server.log" || true)"
    [ -n "$group_url" ] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
        echo "demo.sh: example-server did not start:" >&2
        cat "$out/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$group_url" ]; then
    echo "demo.sh: example-server printed no address" >&2
    exit 1
fi
echo "Example server: $group_url (serving $root/examples)"
for (( i = 1; i < ${#faults[@]}; i += 2 )); do
    echo "Injected fault: ${faults[$i]}"
done

# The repository, and its placeholder entry for the Welcome screen that the plug-in rewrites.
settings="$out/settings"
cat >"$settings/QtProject/quorlet-ide.ini" <<EOF
[Help]
InstalledExamples="kiv-examples|placeholder|placeholder"

[Quorlet]
Repositories="kiv-examples|$group_url|"
EOF
echo "Settings: $settings/QtProject/quorlet-ide.ini"

if [ "$gui" -eq 1 ]; then
    echo "Starting quorlet-ide; the samples appear on the Welcome screen as they are installed."
    "$ide" -settingspath "$settings" -logging "kiv.quorlet.plugin*.debug=true" \
        2> >(tee "$out/ide.log" >&2)
    exit 0
fi

count="$(find "$root/examples" -mindepth 1 -maxdepth 1 -type d | wc -l)"
echo "Installing $count examples (at most ${timeout}s)..."
if ! "$ide" -settingspath "$settings" -platform offscreen -logging "kiv.quorlet.plugin*.debug=true" \
        --wait-examples "$count" --timeout "$timeout" 2>"$out/install.log"; then
    echo "demo.sh: the examples were not installed in time; the log is $out/install.log" >&2
    tail -n 20 "$out/install.log" >&2
    exit 1
fi

welcome="$out/welcome.png"
options="$out/options.png"
"$ide" -settingspath "$settings" -platform offscreen --list-examples \
    --screenshot "$welcome" --screenshot-options "$options" >"$out/examples.tsv" 2>"$out/list.log"

echo
echo "Welcome screen examples (set, name, projectPath, imageUrl, fileToOpen, tags):"
cat "$out/examples.tsv"
echo
echo "Installed below: $XDG_DATA_HOME"
echo "Screenshot of the Welcome screen: $welcome"
echo "Screenshot of the options page:   $options"
