#!/usr/bin/env bash
# Builds everything, then runs the demo: the example server with the sample
# examples, and the stand-in IDE with the plug-in installing all of them.
# Usage: scripts/run-demo.sh [--gui] [demo options...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORLET_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" "$build"
exec "$root/scripts/demo.sh" --build "$build" "$@"
