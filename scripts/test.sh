#!/usr/bin/env bash
# Installs what is missing, builds orv twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer), and runs every test of both builds. Each test program
# that needs a window starts an X server of its own (Xvfb), so they run side by side.
# The package tests install each build into a temporary prefix and build an outside
# parent against it; one more checks the format of the changed files. Every test has a
# time limit, so the whole run is bounded.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BENCHMARKS=OFF

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
status=0
for folder in build build-asan; do
  echo "== tests of $folder"
  (cd "$root/$folder" && ctest -j"$jobs" --timeout 300 --output-on-failure) || status=1
done
exit $status
