#!/usr/bin/env bash
# Configures and builds orv in a build folder; every script that builds comes here:
#   scripts/build.sh [folder] [cmake options...] [--target TARGET...]
# The folder is taken from the top of the tree unless it is absolute (default build);
# the options go to the configure step, the targets (all when none) to the build.
# At most six jobs unless ORV_BUILD_JOBS says otherwise: the machine may be shared.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-build}
shift || true
case $folder in
/*) ;;
*) folder=$root/$folder ;;
esac
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then
    shift
    targets=("$@")
    [ ${#targets[@]} -gt 0 ] || { echo "scripts/build.sh: --target names no target" >&2; exit 2; }
    break
  fi
  options+=("$1")
  shift
done
cmake -S "$root" -B "$folder" "${options[@]}" >/dev/null
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
build=(cmake --build "$folder" -j"${ORV_BUILD_JOBS:-$jobs}")
[ ${#targets[@]} -eq 0 ] || build+=(--target "${targets[@]}")
"${build[@]}"
