#!/usr/bin/env bash
# Makes docs/demo.png, the picture the README shows: the demo scene at 800x600, drawn in
# memory (no X server) whatever display the caller has, so it comes out the same anywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" build --target orv orvdemo >/dev/null
mkdir -p "$root/docs"
env -u DISPLAY "$root/build/orvdemo" --output "$root/docs/demo.png" --size 800x600
