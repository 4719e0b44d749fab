#!/usr/bin/env bash
# Builds with optimisation and runs the benchmarks; prints each one's times,
# its ratio to the command-line baseline and its peak memory.
# Usage: scripts/run-benchmarks.sh [build-dir]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"

"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQUORLET_BUILD_TESTS=OFF
bin="$build/out/bin"

echo "== Listing a group of 100 projects and downloading their archives (target: within 1.5x curl)"
"$bin/bench_client" --projects 100 --megabytes 1 --runs 5

echo
echo "== Installing 50 examples of 200 files each (target: within 1.3x curl + tar -xzf)"
"$bin/bench_service" install --examples 50 --files 200 --runs 9

echo
echo "== Registering an example of 20,000 files (target: within 2x one grep -r)"
"$bin/bench_service" register --files 20000 --runs 3

# The same registration in a build that walks and reads through Qt, as Windows and macOS do.
portable="$build-portable"
"$root/scripts/build.sh" "$portable" -DCMAKE_BUILD_TYPE=Release -DQUORLET_BUILD_TESTS=OFF \
    -DQUORLET_PORTABLE_FILES=ON
echo
echo "== Registering an example of 20,000 files through Qt's file calls (target: within 1.5x one grep -r)"
"$portable/out/bin/bench_service" register --files 20000 --runs 3
