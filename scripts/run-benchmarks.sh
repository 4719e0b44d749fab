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
echo "== Installing 50 examples of 200 files each (target: within 1.15x curl + tar -xzf)"
"$bin/bench_service" install --examples 50 --files 200 --runs 9

echo
echo "== Registering an example of 20,000 files (target: within 2x one grep -r)"
"$bin/bench_service" register --files 20000 --runs 3

echo
echo "== Listing a group of 250 projects: search, group listing, 3 pages of 100 (against curl of the same addresses)"
"$bin/bench_client" --list-only --projects 250 --runs 9

echo
echo "== Installing 3,000 small examples (target: within 1.5x curl + tar -xzf; no event-loop stall over 100 ms)"
"$bin/bench_service" install --examples 3000 --files 4 --runs 3

echo
echo "== Updating 50 installed examples of 200 files, nothing changed upstream (target: within 1.5x find -newer)"
"$bin/bench_service" update --examples 50 --files 200 --runs 9

echo
echo "== Update check of 50 examples whose branch endpoint stalls, against the same check with a sound endpoint"
"$bin/bench_service" update --examples 50 --files 200 --runs 3 --stalling-branches

echo
echo "== A merged update of 50 changed examples of 200 files, against the same examples' unmerged update"
"$bin/bench_service" merge --examples 50 --files 200 --runs 5

echo
echo "== Installing 50 examples whose avatars are 4 MiB (target: peak 150 MiB resident)"
"$bin/bench_service" install --examples 50 --files 200 --avatar-megabytes 4 --runs 3

echo
echo "== Installing 20 examples with archives of 200 MB (targets: peak 250 MB resident, within 1.15x curl -o + tar -xzf; no event-loop stall over 100 ms)"
"$bin/bench_service" install --examples 20 --files 4 --megabytes 200 --download-then-unpack --runs 3

echo
echo "== Opening the options page with 3,000 installed examples (target: 200 ms)"
"$bin/bench_service" options --examples 3000 --runs 9

# The same registration in a build that walks and reads through Qt, as Windows and macOS do.
portable="$build-portable"
"$root/scripts/build.sh" "$portable" -DCMAKE_BUILD_TYPE=Release -DQUORLET_BUILD_TESTS=OFF \
    -DQUORLET_PORTABLE_FILES=ON
echo
echo "== Registering an example of 20,000 files through Qt's file calls (target: within 1.5x one grep -r)"
"$portable/out/bin/bench_service" register --files 20000 --runs 3
