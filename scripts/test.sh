#!/usr/bin/env bash
# Installs what is missing, builds orv twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer), and runs every test of both builds. Each test program
# that needs a window starts an X server of its own (Xvfb), so they run side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BENCHMARKS=OFF

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

jobs=$(nproc)
status=0
for folder in build build-asan; do
  echo "== tests of $folder"
  (cd "$root/$folder" && ctest -j"$jobs" --output-on-failure) || status=1
done
exit $status
