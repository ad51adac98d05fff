#!/usr/bin/env bash
# Configures and builds orv in a build folder: scripts/build.sh [folder] [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-build}
shift || true
cmake -S "$root" -B "$root/$folder" "$@" >/dev/null
cmake --build "$root/$folder" -j"$(nproc)"
