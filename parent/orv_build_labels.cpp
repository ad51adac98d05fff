// One static text at its place.
#include "parent/orv_build_labels.h"

#include <cstring>

#include "generic/protocol/op_codes.h"

// Colour, position, text.
int orv_build_label(orv_ops *ops, const orv_origin *origin, double x, double y, double z,
                    const char *text, int colour) {
    char cut[ORV_TEXT_MAX + 1];
    const char *shown = text != nullptr && *text ? text : "?";
    std::strncpy(cut, shown, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    float l[3];
    orv_origin_local(origin, x, y, z, l);
    int ok = 1;
    if (colour > 0) ok &= orv_op_int(ops, OP_COLOUR_INDEX, colour);
    ok &= orv_op3(ops, OP_STATIC_TEXT_POSITION, l[0], l[1], l[2]);
    ok &= orv_op_text(ops, OP_STATIC_TEXT, cut);
    return ok;
}
