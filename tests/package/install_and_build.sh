#!/usr/bin/env bash
# Installs the build into a fresh prefix, compiles each installed header on its own
# (beside an outside project's headers of the same names), configures and builds the
# outside parent against it with find_package(orv), checks that it links no graphics
# library, and runs it against the installed viewer when an X display is at hand:
# install_and_build.sh BUILD_DIR SOURCE_DIR [LINK_FLAGS]
# (LINK_FLAGS: what a sanitized build's libraries need of the program linking them).
set -euo pipefail
build=$1
source=$2
link_flags=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/orv-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/orv bin/orvlist bin/orvdemo include/orv/parent/orv_link.h \
  include/orv/generic/protocol/protocol.h include/orv/plumbing/channel.h \
  lib/cmake/orv/orv-config.cmake; do
  test -e "$work/prefix/$f" || { echo "not installed: $f"; exit 1; }
done
outside="$source/tests/package/outside_parent"
# NOTE: the outside project's folders come first on the include path; a header of the
# package that names another by its path in the tree ("parent/...") would take the
# outside project's one, which stops the compiler.
headers=0
while IFS= read -r header; do
  echo "#include <$header>" |
    "${CXX:-c++}" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$outside" \
      -I"$work/prefix/include" -x c++ - ||
    { echo "the installed <$header> does not compile on its own"; exit 1; }
  headers=$((headers + 1))
done < <(cd "$work/prefix/include" && find orv -name '*.h' | sort)
[ "$headers" -gt 0 ] || { echo "no header installed"; exit 1; }
echo "$headers installed headers compile on their own"
cmake -S "$outside" -B "$work/build" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/outside_parent"
"$source/tests/package/no_graphics.sh" "$work/build/outside_parent"
if [ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null; then
  cd "$work"
  ORV_XVFB="$build/orv-xvfb" "$source/scripts/with-xvfb.sh" "$work/build/outside_parent" --run
fi
