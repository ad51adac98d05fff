#!/usr/bin/env bash
# Installs the npm tools the tests run (tests/support/node: the glTF validator) once, at the
# versions tests/support/node/package-lock.json fixes; a second run finds them and does nothing.
# Without npm it says so and leaves them out: the tests that need them then skip.
set -euo pipefail
tools=$(cd "$(dirname "$0")/../tests/support/node" && pwd)
if [ -f "$tools/node_modules/gltf-validator/package.json" ]; then
  echo "setup: test tools present"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "setup: npm not found; the glTF validator is not installed and its tests will skip"
  exit 0
fi
echo "setup: installing the test tools in $tools"
# NOTE: a failed install (no network) does not stop the setup; the tests that need the
# validator then fail and say how to install it.
npm ci --prefix "$tools" --no-audit --no-fund --loglevel=error ||
  echo "setup: the test tools could not be installed (npm ci failed); run $0 again"
