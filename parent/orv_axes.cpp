// Three axes from the box's low corner, their ticks and labels.
#include "parent/orv_axes.h"

#include <cmath>

#include "generic/protocol/op_codes.h"
#include "parent/orv_format.h"

// Three edges from the low corner; ticks across each edge, labels at the tick ends.
int orv_axes_ops(orv_ops *ops, const orv_origin *origin, const orv_box *box, int colour) {
    if (box->empty) return 1;
    double span = 0;
    for (int k = 0; k < 3; k++)
        if (box->max[k] - box->min[k] > span) span = box->max[k] - box->min[k];
    if (!(span > 0)) span = 1;
    const double tick = span * 0.02;
    // NOTE: ticks on x and z point along -y, ticks on y along -x, away from the data;
    // z's labels thus stand apart from y's, which rise beside them in most views.
    const int tick_axis[3] = {1, 0, 1};
    // NOTE: the three axes meet at the low corner, where their first labels would
    // pile up: only y labels the ticks within this distance of the corner. A short axis
    // (the relief of site-wide flat data) keeps the labels of its upper part.
    const double corner_share = 0.08, short_share = 0.4;
    const char *names[3] = {"X", "Y", "Z"};
    int ok = 1;
    ok &= orv_op_int(ops, OP_COLOUR_INDEX, colour);
    ok &= orv_op_int(ops, OP_LINE_WIDTH, 1);
    for (int axis = 0; axis < 3; axis++) {
        double a[3] = {box->min[0], box->min[1], box->min[2]};
        double b[3] = {a[0], a[1], a[2]};
        b[axis] = box->max[axis];
        float la[3], lb[3];
        orv_origin_local(origin, a[0], a[1], a[2], la);
        orv_origin_local(origin, b[0], b[1], b[2], lb);
        ok &= orv_op(ops, OP_BEGIN_SEGMENTS);
        ok &= orv_op3(ops, OP_VECTOR, la[0], la[1], la[2]);
        ok &= orv_op3(ops, OP_VECTOR, lb[0], lb[1], lb[2]);
        double length = box->max[axis] - box->min[axis];
        double step = orv_tick_step(length > 0 ? length : span, 5);
        double first = std::ceil(box->min[axis] / step - 1e-9) * step;
        int count = 0;
        for (double v = first; v <= box->max[axis] + step * 1e-9 && count < 100; count++) {
            double p[3] = {a[0], a[1], a[2]};
            p[axis] = v;
            double q[3] = {p[0], p[1], p[2]};
            q[tick_axis[axis]] -= tick;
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
            if (axis != 1 && p[axis] - box->min[axis] < corner_room) continue;
            p[tick_axis[axis]] -= 2 * tick;
            float lp[3];
            orv_origin_local(origin, p[0], p[1], p[2], lp);
            char label[48];
            orv_format_value(first + n * step, step, label, sizeof label);
            ok &= orv_op3(ops, OP_STATIC_TEXT_POSITION, lp[0], lp[1], lp[2]);
            ok &= orv_op_text(ops, OP_STATIC_TEXT, label);
        }
        double end[3] = {b[0], b[1], b[2]};
        end[axis] += 3 * tick;
        float le[3];
        orv_origin_local(origin, end[0], end[1], end[2], le);
        ok &= orv_op3(ops, OP_STATIC_TEXT_POSITION, le[0], le[1], le[2]);
        ok &= orv_op_text(ops, OP_STATIC_TEXT, names[axis]);
    }
    return ok;
}
