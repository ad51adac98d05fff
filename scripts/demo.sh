#!/usr/bin/env bash
# Installs what is missing, builds orv, and opens the viewer with a demo scene.
# Without a display it runs under an X server of its own for a few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target orv orvlist orvdemo
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/orvdemo" "$@"
fi
echo "demo: no DISPLAY, running under Xvfb for 5 seconds"
exec "$root/scripts/with-xvfb.sh" "$root/build/orvdemo" --seconds 5 "$@"
