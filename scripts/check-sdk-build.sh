#!/usr/bin/env bash
# Builds the plug-in against an IDE SDK the way it is built against a real one, taking the
# stand-in's package in a build's output tree for the SDK:
# - the plug-in on its own (src/), configured with -DCMAKE_PREFIX_PATH=<build>/out, and its module
#   built;
# - the whole project against the same SDK, which must leave out the stand-in IDE and still build
#   the plug-in's module.
# Usage: scripts/check-sdk-build.sh [build-dir]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
sdk="$build/out"
plugin_build="$build-plugin"
project_build="$build-sdk"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Builds the module in the build folder $1 and checks that it links the SDK's libraries.
check_module() {
    cmake --build "$1" --target Quorlet --parallel "$jobs"
    local module="$1/out/lib/plugins/libQuorlet.so"
    test -f "$module" || { echo "check-sdk-build: $module was not built" >&2; exit 1; }
    local library
    for library in libCore.so libExtensionSystem.so libUtils.so libPellix.so.16; do
        if ! readelf -d "$module" | grep -q "NEEDED.*\[$library\]"; then
            echo "check-sdk-build: $module does not link $library" >&2
            exit 1
        fi
    done
}

"$root/scripts/build.sh" "$build"

echo "The plug-in on its own against $sdk"
rm -rf "$plugin_build"
cmake -S "$root/src" -B "$plugin_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_PREFIX_PATH="$sdk" >/dev/null
check_module "$plugin_build"

echo "The whole project against $sdk"
rm -rf "$project_build"
mkdir -p "$project_build"
configure_log="$project_build/configure.log"
cmake -S "$root" -B "$project_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_PREFIX_PATH="$sdk" >"$configure_log" 2>&1 || { cat "$configure_log" >&2; exit 1; }
grep -q "building the plug-in against the IDE SDK in $sdk" "$configure_log" \
    || { echo "check-sdk-build: the configuration did not report the SDK" >&2; exit 1; }
if ninja -C "$project_build" -t targets all | grep -q "^out/bin/quorlet-ide:"; then
    echo "check-sdk-build: the stand-in IDE is built against a real SDK" >&2
    exit 1
fi
check_module "$project_build"
echo "check-sdk-build: passed"
