#!/usr/bin/env bash
# Installs what is missing, builds orv, and shows the demo scene of an open pit: in a
# window on $DISPLAY, or, without a display, as the picture demo.png in the current
# folder (the viewer then runs on an X server of its own).
#   scripts/demo.sh [orvdemo options]   the window, or demo.png
#   scripts/demo.sh --record FILE       the scene as a recording: build/orv -r FILE shows it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" build --target orv orvlist orvdemo orvshot
if [ "${1:-}" = "--record" ]; then
  if [ $# -lt 2 ]; then
    echo "usage: scripts/demo.sh --record FILE" >&2
    exit 2
  fi
  file=$2
  shift 2
  "$root/build/orvdemo" --record "$file" "$@" >/dev/null
  echo "demo: wrote the demo scene as the recording $file"
  echo "demo: play it with: $root/build/orv -r $file"
  echo "demo: or turn it into a picture anywhere: $root/build/orvshot $file --output demo.png"
  exit 0
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/orvdemo" "$@"
fi
picture="$PWD/demo.png"
"$root/build/orvdemo" --output "$picture" "$@" >/dev/null
echo "demo: no display, so the demo scene was drawn as a picture, in memory"
echo "demo: to turn the scene with the mouse, run scripts/demo.sh where there is a display"
echo "      (a desktop session, or ssh -X), or record it here and play it there:"
echo "      scripts/demo.sh --record demo.orv, then build/orv -r demo.orv"
echo "demo: the picture (800x600 unless --size says otherwise):"
echo "$picture"
