#!/usr/bin/env bash
# Runs a command with DISPLAY set to an X server of its own (Xvfb), started on a free
# display number and stopped afterwards; the command's exit status is returned.
set -euo pipefail
number=99
while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do
  number=$((number + 1))
done
Xvfb ":${number}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${number}" ] && break
  sleep 0.05
done
export DISPLAY=":${number}"
"$@"
