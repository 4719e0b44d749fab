#!/usr/bin/env bash
# Builds everything and runs all test suites with CTest on the offscreen platform.
# Usage: scripts/run-tests.sh [build-dir] [extra cmake arguments...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true

"$root/scripts/build.sh" "$build" "$@"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600 || status=$?
if [ "$status" -ne 0 ]; then
    # The failed checks, each with its place, after the long outputs of the failed suites.
    echo "== Failed checks"
    grep -h -A2 -E '^(FAIL!|XPASS)' "$build/Testing/Temporary/LastTest.log" || true
fi
exit "$status"
