// Block-mode cells: the entries before them, each cell, the end.
#include "parent/orv_build_cells.h"

#include "generic/protocol/op_codes.h"

// Everything zero or absent.
orv_cells orv_cells_none() {
    orv_cells cells;
    cells.centres = nullptr;
    cells.count = 0;
    cells.mode = 0;
    cells.frame = 0;
    cells.sizes = nullptr;
    for (double &s : cells.size)
        s = 0;
    cells.colours = nullptr;
    cells.colour_each = 0;
    cells.colour = 0;
    cells.point_pixels = 0;
    cells.point_pixels_after = 0;
    cells.stride = 0;
    return cells;
}

// A size or colour entry only where it differs from the one before.
int orv_build_cells(orv_ops *ops, const orv_origin *origin, const orv_cells *cells) {
    // Each append's result is and-ed in and nothing returns early, so after a failed append the
    // later entries are still tried and the result stays 0.
    int ok = 1;
    if (cells->point_pixels > 0) ok &= orv_op_int(ops, OP_POINT_SIZE, cells->point_pixels);
    if (cells->colour > 0) ok &= orv_op_int(ops, OP_COLOUR_INDEX, cells->colour);
    ok &= orv_op_int(ops, OP_BLOCK_MODE, cells->mode);
    if (cells->mode == 2 && cells->frame) {
        ok &= orv_op3(ops, OP_VECTOR, 1, 1, 1); // scale
        ok &= orv_op3(ops, OP_VECTOR, 3, 0, 0); // turned about z only
        ok &= orv_op3(ops, OP_VECTOR, 0, 0, 0); // by no angle
    }
    if (cells->sizes == nullptr && cells->size[0] > 0)
        ok &= orv_op3(ops, OP_BLOCK_SIZE, (float)cells->size[0], (float)cells->size[1],
                      (float)cells->size[2]);
    // No real size is negative, so the first cell always differs from this and sends its size.
    double size[3] = {-1, -1, -1};
    // Starts from the colour already sent above: with colour 4 and colours 4, 4, 7, the only entry
    // in the loop comes before the third cell, unless colour_each is set.
    int last = cells->colour > 0 ? cells->colour : -1;
    // The stride counts doubles and serves centres and sizes alike, so with stride 5 cell 2 starts
    // at double 10 of both; colours stay one int per cell.
    const size_t stride = cells->stride > 0 ? cells->stride : 3;
    for (size_t c = 0; c < cells->count; c++) {
        if (cells->sizes != nullptr) {
            const double *s = cells->sizes + stride * c;
            // Compared as doubles, before the narrowing to float, and exactly: any difference in
            // one of the three sends all three again.
            if (s[0] != size[0] || s[1] != size[1] || s[2] != size[2]) {
                ok &= orv_op3(ops, OP_BLOCK_SIZE, (float)s[0], (float)s[1], (float)s[2]);
                size[0] = s[0];
                size[1] = s[1];
                size[2] = s[2];
            }
        }
        if (cells->colours != nullptr && (cells->colour_each || cells->colours[c] != last)) {
            last = cells->colours[c];
            ok &= orv_op_int(ops, OP_COLOUR_INDEX, last);
        }
        const double *p = cells->centres + stride * c;
        float l[3];
        orv_origin_local(origin, p[0], p[1], p[2], l);
        ok &= orv_op3(ops, OP_BLOCK_CENTRE, l[0], l[1], l[2]);
    }
    ok &= orv_op(ops, OP_END_BLOCK_MODE);
    if (cells->point_pixels_after > 0)
        ok &= orv_op_int(ops, OP_POINT_SIZE, cells->point_pixels_after);
    return ok;
}
