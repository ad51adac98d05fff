// Which faces of a run of equal boxes another box of the run covers. Boxes of one run
// share their corner offsets (one "block size"), so they sit on the lattice spanned by
// their edges; a face whose neighbour across it is present lies inside the solid the
// run makes and can never be seen while nothing cuts that solid open.
#pragma once
#include <cstdint>

// Faces of a box in the order the renderer draws them: the first quad strip's three
// (x = -0.5, z = +0.5, x = +0.5 of the unit cube), then the second's (y = -0.5,
// z = -0.5, y = +0.5).
constexpr int BOX_FACE_XLOW = 0, BOX_FACE_ZHIGH = 1, BOX_FACE_XHIGH = 2, BOX_FACE_YLOW = 3,
              BOX_FACE_ZLOW = 4, BOX_FACE_YHIGH = 5;
// All six faces seen.
constexpr uint8_t BOX_ALL_FACES = 0x3f;

// For each of count centres (three floats each) the faces no other box of the run covers,
// one bit a face (bit BOX_FACE_...), in seen[]. offsets are the eight corner offsets
// every box of the run shares. A box off the lattice of the first box (by more than a
// thousandth of an edge), and every box when the edges span no volume, keeps all six
// faces and covers none. Returns 1, or 0 when memory is short (seen then holds
// BOX_ALL_FACES for every box).
int box_seen_faces(const float *centres, long count, const float offsets[8][3], uint8_t *seen);
