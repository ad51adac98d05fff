// Strips as lines or as one run of segments.
#include "parent/orv_build_lines.h"

#include "generic/protocol/op_codes.h"

namespace {

// A vector entry for true point k.
int vertex(orv_ops *ops, const orv_origin *origin, const double *xyz, size_t k) {
    float l[3];
    orv_origin_local(origin, xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2], l);
    return orv_op3(ops, OP_VECTOR, l[0], l[1], l[2]);
}

} // namespace

// Lines: colour, begin, points, end per strip. Segments: one run, each segment's two ends.
int orv_build_lines(orv_ops *ops, const orv_origin *origin, const orv_lines *lines) {
    int ok = 1;
    if (lines->kind == ORV_LINE_STRIPS) {
        for (size_t s = 0; s < lines->strips; s++) {
            size_t from = lines->starts[s], to = lines->starts[s + 1];
            if (to < from + 2) continue;
            ok &= orv_op_int(ops, OP_COLOUR_INDEX, lines->colours[s]);
            ok &= orv_op(ops, OP_BEGIN_LINE);
            for (size_t k = from; k < to; k++)
                ok &= vertex(ops, origin, lines->xyz, k);
            ok &= orv_op(ops, OP_END_LINE);
        }
        return ok;
    }
    int colour = -1;
    ok &= orv_op(ops, OP_BEGIN_SEGMENTS);
    for (size_t s = 0; s < lines->strips; s++) {
        size_t from = lines->starts[s], to = lines->starts[s + 1];
        if (to < from + 2) continue;
        if (lines->colours[s] != colour) {
            colour = lines->colours[s];
            ok &= orv_op_int(ops, OP_COLOUR_INDEX, colour);
        }
        for (size_t k = from; k + 1 < to; k++) {
            ok &= vertex(ops, origin, lines->xyz, k);
            ok &= vertex(ops, origin, lines->xyz, k + 1);
        }
    }
    ok &= orv_op(ops, OP_END_SEGMENTS);
    return ok;
}
