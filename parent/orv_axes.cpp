// Three axes along edges of the box, their ticks and labels.
#include "parent/orv_axes.h"

#include <cmath>

#include "generic/protocol/op_codes.h"
#include "parent/orv_format.h"

namespace {

// Where each axis runs and which way its ticks and labels stand out.
struct axes_layout {
    int high[3][3];   // per axis, per coordinate: 1 where its edge lies at the box's max
    int tick_axis[3]; // the coordinate its ticks run along
    int tick_out[3];  // +1 when the ticks stand out toward the max side, -1 toward the min
    int skip[3];      // ends without labels (where another axis's labels are): 1 low, 2 high
    int name_end[3];  // the end the axis's name stands beyond: +1 the max end, -1 the min
    double gap;       // the least step between ticks, as a share of the box's largest side
};

// The edges, ticks and labels of the layout.
int axes_ops(orv_ops *ops, const orv_origin *origin, const orv_box *box, int colour,
             const axes_layout &layout) {
    if (box->empty) return 1;
    double span = 0;
    for (int k = 0; k < 3; k++)
        if (box->max[k] - box->min[k] > span) span = box->max[k] - box->min[k];
    if (!(span > 0)) span = 1;
    const double tick = span * 0.02;
    // NOTE: a short axis (the relief of site-wide flat data) keeps the labels of its
    // part away from the corner it shares with another axis's labels.
    const double corner_share = 0.08, short_share = 0.4;
    const char *names[3] = {"X", "Y", "Z"};
    int ok = 1;
    ok &= orv_op_int(ops, OP_COLOUR_INDEX, colour);
    ok &= orv_op_int(ops, OP_LINE_WIDTH, 1);
    for (int axis = 0; axis < 3; axis++) {
        double a[3];
        for (int k = 0; k < 3; k++)
            a[k] = layout.high[axis][k] ? box->max[k] : box->min[k];
        a[axis] = box->min[axis];
        double b[3] = {a[0], a[1], a[2]};
        b[axis] = box->max[axis];
        const int across = layout.tick_axis[axis];
        const double out = layout.tick_out[axis] * tick;
        float la[3], lb[3];
        orv_origin_local(origin, a[0], a[1], a[2], la);
        orv_origin_local(origin, b[0], b[1], b[2], lb);
        ok &= orv_op(ops, OP_BEGIN_SEGMENTS);
        ok &= orv_op3(ops, OP_VECTOR, la[0], la[1], la[2]);
        ok &= orv_op3(ops, OP_VECTOR, lb[0], lb[1], lb[2]);
        double length = box->max[axis] - box->min[axis];
        // NOTE: five steps along the axis, fewer where they would be closer than the gap
        // (the relief of site-wide flat data, whose labels would run into one another).
        int steps = 5;
        if (layout.gap > 0 && length > 0)
            steps = (int)std::fmax(1, std::fmin(5, std::ceil(length / (layout.gap * span))));
        double step = orv_tick_step(length > 0 ? length : span, steps);
        double first = std::ceil(box->min[axis] / step - 1e-9) * step;
        int count = 0;
        for (double v = first; v <= box->max[axis] + step * 1e-9 && count < 100; count++) {
            double p[3] = {a[0], a[1], a[2]};
            p[axis] = v;
            double q[3] = {p[0], p[1], p[2]};
            q[across] += out;
            float lp[3], lq[3];
            orv_origin_local(origin, p[0], p[1], p[2], lp);
            orv_origin_local(origin, q[0], q[1], q[2], lq);
            ok &= orv_op3(ops, OP_VECTOR, lp[0], lp[1], lp[2]);
            ok &= orv_op3(ops, OP_VECTOR, lq[0], lq[1], lq[2]);
            v = first + (count + 1) * step;
        }
        ok &= orv_op(ops, OP_END_SEGMENTS);
        const double corner_room = std::fmin(span * corner_share, length * short_share);
        for (int n = 0; n < count; n++) {
            double p[3] = {a[0], a[1], a[2]};
            p[axis] = first + n * step;
            if ((layout.skip[axis] & 1) && p[axis] - box->min[axis] < corner_room) continue;
            if ((layout.skip[axis] & 2) && box->max[axis] - p[axis] < corner_room) continue;
            p[across] += 2 * out;
            float lp[3];
            orv_origin_local(origin, p[0], p[1], p[2], lp);
            char label[48];
            orv_format_value(first + n * step, step, label, sizeof label);
            ok &= orv_op3(ops, OP_STATIC_TEXT_POSITION, lp[0], lp[1], lp[2]);
            ok &= orv_op_text(ops, OP_STATIC_TEXT, label);
        }
        double end[3] = {b[0], b[1], b[2]};
        if (layout.name_end[axis] < 0)
            end[axis] = a[axis] - 3 * tick;
        else
            end[axis] += 3 * tick;
        float le[3];
        orv_origin_local(origin, end[0], end[1], end[2], le);
        ok &= orv_op3(ops, OP_STATIC_TEXT_POSITION, le[0], le[1], le[2]);
        ok &= orv_op_text(ops, OP_STATIC_TEXT, names[axis]);
    }
    return ok;
}

} // namespace

// Three edges from the low corner; ticks across each edge, labels at the tick ends.
int orv_axes_ops(orv_ops *ops, const orv_origin *origin, const orv_box *box, int colour) {
    // NOTE: ticks on x and z point along -y, ticks on y along -x, away from the data;
    // z's labels thus stand apart from y's, which rise beside them in most views. The
    // three axes meet at the low corner, where their first labels would pile up: only y
    // labels the ticks near it.
    const axes_layout low_corner = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 0, 1}, {-1, -1, -1}, {1, 0, 1}, {1, 1, 1}, 0};
    return axes_ops(ops, origin, box, colour, low_corner);
}

// The near edges of the box's floor, seen from the azimuth, and a side corner's upright.
int orv_axes_facing_ops(orv_ops *ops, const orv_origin *origin, const orv_box *box, int colour,
                        double azimuth) {
    // NOTE: the eye stands off the target toward (-sin azimuth, -cos azimuth) across the
    // ground. The floor's edges on that side have only air between their labels and the
    // eye, whatever the data's relief: x runs along the near y side, y along the near x
    // side, and z stands at the far x end of x's edge. x and y meet at the near corner,
    // where y leaves its labels to x; x and z meet at the other end, where z leaves its
    // lowest labels to x. Ticks stand at least 2.5% of the box's largest side apart, so
    // that the labels of a short axis do not run into one another at the fitted scale.
    const int near_x = -std::sin(azimuth) > 0, near_y = -std::cos(azimuth) > 0;
    const int far_x = !near_x;
    axes_layout facing = {{{0, near_y, 0}, {near_x, 0, 0}, {far_x, near_y, 0}},
                          {1, 0, 1},
                          {near_y ? 1 : -1, near_x ? 1 : -1, near_y ? 1 : -1},
                          {far_x ? 2 : 1, near_y ? 2 : 1, 1},
                          {near_x ? 1 : -1, near_y ? -1 : 1, 1},
                          0.025};
    return axes_ops(ops, origin, box, colour, facing);
}
