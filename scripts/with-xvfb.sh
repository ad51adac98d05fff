#!/usr/bin/env bash
# Runs a command with DISPLAY set to an X server of its own (Xvfb), started on a free
# display number and stopped afterwards; the command's exit status is returned.
# NOTE: the server is started by orv-xvfb, the build's helper made from the same code as
# the picture sessions' and the window tests' servers (-displayfd: the server picks the
# number itself, so scripts started side by side never share one server). ORV_XVFB names
# the helper; otherwise the one in build/ is used.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
helper=${ORV_XVFB:-$root/build/orv-xvfb}
if [ ! -x "$helper" ]; then
  echo "with-xvfb.sh: $helper is not built: run scripts/build.sh (or set ORV_XVFB)" >&2
  exit 1
fi
exec "$helper" -- "$@"
