// Boxes in true coordinates and the round local origin near their middle.
#include "parent/orv_origin.h"

#include <cmath>

namespace {

// Coordinates within this distance of zero need no origin: a float keeps a millimetre
// up to about 16 000.
constexpr double SMALL_COORDINATE = 10000.0;

} // namespace

// No point yet.
void orv_box_init(orv_box *box) {
    for (int k = 0; k < 3; k++) {
        box->min[k] = 0;
        box->max[k] = 0;
    }
    box->empty = 1;
}

// The box grows to hold the point.
void orv_box_add(orv_box *box, double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int k = 0; k < 3; k++) {
        if (box->empty || p[k] < box->min[k]) box->min[k] = p[k];
        if (box->empty || p[k] > box->max[k]) box->max[k] = p[k];
    }
    box->empty = 0;
}

// Per axis, the centre rounded to a power of ten no larger than the box's largest side.
orv_origin orv_origin_choose(const orv_box *box) {
    orv_origin origin = {{0, 0, 0}};
    if (box->empty) return origin;
    bool small = true;
    double span = 0;
    for (int k = 0; k < 3; k++) {
        if (std::fabs(box->min[k]) > SMALL_COORDINATE || std::fabs(box->max[k]) > SMALL_COORDINATE)
            small = false;
        if (box->max[k] - box->min[k] > span) span = box->max[k] - box->min[k];
    }
    if (small) return origin;
    double unit = span > 1 ? std::pow(10.0, std::floor(std::log10(span))) : 1;
    for (int k = 0; k < 3; k++)
        origin.offset[k] = std::round((box->min[k] + box->max[k]) * 0.5 / unit) * unit;
    return origin;
}

// Subtracted in double precision, then rounded once to float.
void orv_origin_local(const orv_origin *origin, double x, double y, double z, float out[3]) {
    out[0] = (float)(x - origin->offset[0]);
    out[1] = (float)(y - origin->offset[1]);
    out[2] = (float)(z - origin->offset[2]);
}

// The offset added back.
double orv_origin_true(const orv_origin *origin, int axis, float local) {
    return origin->offset[axis] + (double)local;
}
