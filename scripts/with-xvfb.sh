#!/usr/bin/env bash
# Runs a command with DISPLAY set to an X server of its own (Xvfb), started on a free
# display number and stopped afterwards; the command's exit status is returned.
set -euo pipefail
# NOTE: the server picks the number itself (-displayfd) and writes it once it listens,
# so scripts started side by side never share one server.
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 200); do
  [ -s "$number_file" ] && break
  sleep 0.05
done
number=$(head -n 1 "$number_file")
if [ -z "$number" ]; then
  echo "with-xvfb.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":${number}"
"$@"
