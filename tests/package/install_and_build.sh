#!/usr/bin/env bash
# Installs the build into a fresh prefix, then configures and builds the outside parent
# against it with find_package(orv), and runs it against the installed viewer when an X
# display is at hand: install_and_build.sh BUILD_DIR SOURCE_DIR [LINK_FLAGS]
# (LINK_FLAGS: what a sanitized build's libraries need of the program linking them).
set -euo pipefail
build=$1
source=$2
link_flags=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/orv-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/orv bin/orvlist bin/orvdemo include/orv/parent/orv_link.h \
  include/orv/generic/protocol/protocol.h lib/cmake/orv/orv-config.cmake; do
  test -e "$work/prefix/$f" || { echo "not installed: $f"; exit 1; }
done
cmake -S "$source/tests/package/outside_parent" -B "$work/build" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/outside_parent"
if [ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null; then
  cd "$work"
  ORV_XVFB="$build/orv-xvfb" "$source/scripts/with-xvfb.sh" "$work/build/outside_parent" --run
fi
