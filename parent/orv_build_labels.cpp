// One static text at its place.
#include "parent/orv_build_labels.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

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

// Greedy in order, with the kept anchors in a grid of cells as wide as the widest label,
// so each label is checked against the kept ones of its own and the eight cells around.
size_t orv_labels_apart(const double *xyz, const double *width, size_t count, char *keep) {
    double cell = 0;
    for (size_t k = 0; k < count; k++)
        if (width[k] > cell) cell = width[k];
    if (!(cell > 0) || !std::isfinite(cell)) cell = 1;
    std::map<std::pair<long, long>, std::vector<size_t>> grid;
    size_t kept = 0;
    for (size_t k = 0; k < count; k++) {
        const double x = xyz[3 * k], y = xyz[3 * k + 1];
        const long cx = (long)std::floor(x / cell), cy = (long)std::floor(y / cell);
        bool clear = true;
        for (long i = cx - 1; clear && i <= cx + 1; i++)
            for (long j = cy - 1; clear && j <= cy + 1; j++) {
                auto found = grid.find({i, j});
                if (found == grid.end()) continue;
                for (size_t other : found->second) {
                    const double dx = x - xyz[3 * other], dy = y - xyz[3 * other + 1];
                    const double room = std::fmax(width[k], width[other]);
                    if (dx * dx + dy * dy < room * room) {
                        clear = false;
                        break;
                    }
                }
            }
        keep[k] = clear ? 1 : 0;
        if (!clear) continue;
        grid[{cx, cy}].push_back(k);
        kept++;
    }
    return kept;
}
