#!/usr/bin/env bash
# Fails when the program's shared libraries include GL, GLU, GLUT or any X library:
# no_graphics.sh PROGRAM
set -euo pipefail
libraries=$(ldd "$1")
if echo "$libraries" | grep -Ei 'lib(GL|GLU|GLX|glut|OpenGL|EGL|X11|Xext|Xtst|Xi|xcb)[.-]'; then
  echo "$1 links graphics libraries"
  exit 1
fi
echo "$libraries" | grep -q 'libc\.so' || { echo "ldd listed nothing for $1"; exit 1; }
echo "no graphics library in $1"
