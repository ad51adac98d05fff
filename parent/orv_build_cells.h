// Cells built as op entries: screen-sized points (block mode 0) or lit boxes (block
// mode 2), at true centres sent relative to a local origin, each in one colour index.
#pragma once
#include <cstddef>

#include "orv_link.h"
#include "orv_origin.h"

struct orv_cells {
    const double *centres;  // count x 3, true coordinates
    size_t count;           // cells
    int mode;               // block mode: 0 points, 2 lit boxes
    int frame;              // mode 2: the unit scale and the turn by no angle after the mode
    const double *sizes;    // count x 3 per cell (a size entry where it changes), or nullptr
    double size[3];         // one size sent before the cells when sizes is nullptr and size[0] > 0
    const int *colours;     // count colour indices, or nullptr
    int colour_each;        // a colour entry before every cell (0: only where it changes)
    int colour;             // colour index sent before the cells (0: none)
    int point_pixels;       // point size sent before the cells (0: none)
    int point_pixels_after; // point size sent after them (0: none)
    size_t stride;          // doubles from one cell's centre (and size) to the next's (0: 3)
};

// A record with nothing set: no cells, mode 0, no frame, no sizes, colours or point
// sizes, packed arrays.
orv_cells orv_cells_none();

// Appends [point size] [colour] block mode [scale and turn] [size], then per cell its
// size where it changes, its colour (where it changes, or always with colour_each) and
// its centre, and the end of the block mode [point size after]. 1 when every entry was appended.
int orv_build_cells(orv_ops *ops, const orv_origin *origin, const orv_cells *cells);
