// Legend columns: swatches and their value ranges.
#include "parent/orv_legend.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "generic/protocol/op_codes.h"
#include "parent/orv_format.h"

namespace {

// Size in pixels of a legend swatch.
constexpr int SWATCH_PIXELS = 14;

// An edge of a band of its own width (a quantile, a cut-off): three significant figures
// (whole numbers from 1000 up), without trailing zeros.
void edge_text(double value, char *out, int size) {
    int decimals = value == 0 ? 0 : 2 - (int)std::floor(std::log10(std::fabs(value)));
    decimals = decimals < 0 ? 0 : decimals > 6 ? 6 : decimals;
    orv_format_value(value, std::pow(10.0, -decimals), out, size);
    char *dot = std::strchr(out, '.');
    if (!dot) return;
    char *end = out + std::strlen(out);
    while (end > dot + 1 && end[-1] == '0')
        *--end = 0;
    if (end == dot + 1) *dot = 0;
}

} // namespace

// The legend with value ranges.
int orv_legend_ops(orv_ops *ops, const orv_ramp *ramp, const char *title, const float anchor[3],
                   const float step[3], int text_colour) {
    return orv_legend_named_ops(ops, ramp, nullptr, nullptr, title, anchor, step, text_colour);
}

// Swatches as big points in block mode 0, then the texts beside them.
int orv_legend_named_ops(orv_ops *ops, const orv_ramp *ramp, const char *const *names,
                         const int *colours, const char *title, const float anchor[3],
                         const float step[3], int text_colour) {
    int ok = 1;
    ok &= orv_op_int(ops, OP_POINT_SIZE, SWATCH_PIXELS);
    ok &= orv_op_int(ops, OP_BLOCK_MODE, 0);
    for (int row = 0; row < ramp->steps; row++) {
        int band = ramp->steps - 1 - row;
        ok &= orv_op_int(ops, OP_COLOUR_INDEX,
                         colours ? colours[band] : orv_ramp_band_colour(ramp, band));
        ok &= orv_op3(ops, OP_BLOCK_CENTRE, anchor[0] + row * step[0], anchor[1] + row * step[1],
                      anchor[2] + row * step[2]);
    }
    ok &= orv_op(ops, OP_END_BLOCK_MODE);
    ok &= orv_op_int(ops, OP_POINT_SIZE, 1);
    ok &= orv_op_int(ops, OP_COLOUR_INDEX, text_colour);
    double width = (ramp->high - ramp->low) / ramp->steps;
    for (int row = 0; row < ramp->steps; row++) {
        int band = ramp->steps - 1 - row;
        double lo, hi;
        orv_ramp_band_range(ramp, band, &lo, &hi);
        char low_text[32], high_text[32], line[80];
        if (ramp->edged) {
            edge_text(lo, low_text, sizeof low_text);
            edge_text(hi, high_text, sizeof high_text);
        } else {
            orv_format_value(lo, width, low_text, sizeof low_text);
            orv_format_value(hi, width, high_text, sizeof high_text);
        }
        // NOTE: the text starts at the swatch's centre; the leading blanks move it
        // past the swatch's right half, whatever the scale of the scene.
        if (names)
            std::snprintf(line, sizeof line, "     %.60s", names[band]);
        else if (lo == hi)
            std::snprintf(line, sizeof line, "     %s", low_text); // a constant: one value
        else
            std::snprintf(line, sizeof line, "     %s - %s", low_text, high_text);
        ok &= orv_op3(ops, OP_STATIC_TEXT_POSITION, anchor[0] + row * step[0],
                      anchor[1] + row * step[1], anchor[2] + row * step[2]);
        ok &= orv_op_text(ops, OP_STATIC_TEXT, line);
    }
    if (title && *title) {
        ok &= orv_op3(ops, OP_STATIC_TEXT_POSITION, anchor[0] - step[0], anchor[1] - step[1],
                      anchor[2] - step[2]);
        ok &= orv_op_text(ops, OP_STATIC_TEXT, title);
    }
    if (ramp->made) {
        // How the bands were made, in the row below the lowest swatch.
        const int row = ramp->steps;
        ok &= orv_op3(ops, OP_STATIC_TEXT_POSITION, anchor[0] + row * step[0],
                      anchor[1] + row * step[1], anchor[2] + row * step[2]);
        ok &= orv_op_text(ops, OP_STATIC_TEXT, ramp->made);
    }
    return ok;
}
