// Each point a triangle across its normal.
#include "parent/orv_build_splats.h"

#include <cmath>

#include "generic/protocol/op_codes.h"

// Turns a cloud of points with normals into one run of triangles, each centred on its point and
// lying in the plane across its normal. For each point the normal is scaled to length 1, two unit
// axes u and v are built across it, and three corners are set around the point at the given
// radius. Corners are worked out in true coordinates and made local only when appended. The colour
// and normal go before a triangle's corners and hold for all three.
int orv_build_splats(orv_ops *ops, const orv_origin *origin, const orv_splats *splats) {
    int ok = orv_op_style(ops, 2, 0);
    int last = -1;
    ok &= orv_op(ops, OP_BEGIN_TRIANGLES);
    for (size_t k = 0; k < splats->count; k++) {
        const float *nf = splats->normals + 3 * k;
        double n[3] = {nf[0], nf[1], nf[2]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Written as a negated test so that a NaN length is caught too; a point with a zero or
        // non-finite normal sends nothing.
        if (!(length > 0) || !std::isfinite(length)) continue;
        for (double &c : n)
            c /= length;
        // u: across n, from the axis n leans on least; v = n x u.
        double a[3] = {0, 0, 0};
        // The least component keeps the axis well away from n, so the cross product cannot shrink
        // to zero. For n = (0, 0, 1) the tie goes to x, giving u = (0, 1, 0) and v = (-1, 0, 0).
        const int least = std::fabs(n[0]) <= std::fabs(n[1]) && std::fabs(n[0]) <= std::fabs(n[2])
                              ? 0
                          : std::fabs(n[1]) <= std::fabs(n[2]) ? 1
                                                               : 2;
        a[least] = 1;
        double u[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2],
                       n[0] * a[1] - n[1] * a[0]};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double &c : u)
            c /= ul;
        double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                       n[0] * u[1] - n[1] * u[0]};
        const int colour = splats->colours ? splats->colours[k] : splats->colour;
        if (colour != last && colour > 0) ok &= orv_op_int(ops, OP_COLOUR_INDEX, colour);
        last = colour;
        ok &= orv_op3(ops, OP_NORMAL, (float)n[0], (float)n[1], (float)n[2]);
        const double *p = splats->xyz + 3 * k;
        for (int corner = 0; corner < 3; corner++) {
            // Counter-clockwise seen from the side the normal points to.
            const double angle = M_PI / 2 + corner * 2 * M_PI / 3;
            // The corners stand at 90, 210 and 330 degrees: with radius 2 they are (0, 2), (-1.73,
            // -1) and (1.73, -1) along u and v.
            const double cu = std::cos(angle) * splats->radius,
                         cv = std::sin(angle) * splats->radius;
            float l[3];
            orv_origin_local(origin, p[0] + cu * u[0] + cv * v[0], p[1] + cu * u[1] + cv * v[1],
                             p[2] + cu * u[2] + cv * v[2], l);
            ok &= orv_op3(ops, OP_VECTOR, l[0], l[1], l[2]);
        }
    }
    ok &= orv_op(ops, OP_END_TRIANGLES);
    return ok;
}
