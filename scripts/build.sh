#!/usr/bin/env bash
# Configures and builds orv in a build folder: scripts/build.sh [folder] [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-build}
shift || true
cmake -S "$root" -B "$root/$folder" "$@" >/dev/null
# At most six jobs: the machine may be shared.
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
cmake --build "$root/$folder" -j"$jobs"
