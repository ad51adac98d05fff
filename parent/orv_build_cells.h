// Cells built as op entries: screen-sized points (block mode 0) or lit boxes (block
// mode 2), at true centres sent relative to a local origin, each in one colour index.
#pragma once
#include <cstddef>

#include "parent/orv_link.h"
#include "parent/orv_origin.h"

struct orv_cells {
    const double *centres; // count x 3, true coordinates
    size_t count;
    int mode;               // block mode: 0 points, 2 lit boxes (unit scale, turned by no angle)
    const double *sizes;    // count x 3 per cell (a size entry where it changes), or nullptr
    double size[3];         // one size sent before the cells when sizes is nullptr and size[0] > 0
    const int *colours;     // count colour indices (an entry where it changes), or nullptr
    int colour;             // colour index sent before the cells (0: none)
    int point_pixels;       // point size sent before the cells (0: none)
    int point_pixels_after; // point size sent after them (0: none)
};

// A record with nothing set: no cells, mode 0, no sizes, colours or point sizes.
orv_cells orv_cells_none();

// Appends [point size] [colour] block mode [scale and turn] [size], then per cell its
// size and colour where they change and its centre, and the end of the block mode
// [point size after]. 1 when every entry was appended.
int orv_build_cells(orv_ops *ops, const orv_origin *origin, const orv_cells *cells);
