// Minimum-curvature desurvey: each step between stations is a circular arc, so the
// position is p1 + L/2 (t1 + t2) RF with the ratio factor RF = 2/b tan(b/2) of the
// dogleg angle b between the directions t1 and t2.
#include "loaders/tables/desurvey.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double degrees = 3.14159265358979323846 / 180.0;

// Dogleg angle between two unit vectors, exact for small and large angles alike.
double dogleg(const double a[3], const double b[3]) {
    const double cx = a[1] * b[2] - a[2] * b[1];
    const double cy = a[2] * b[0] - a[0] * b[2];
    const double cz = a[0] * b[1] - a[1] * b[0];
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return atan2(sqrt(cx * cx + cy * cy + cz * cz), dot);
}

// 2/b tan(b/2), which tends to 1 as the dogleg vanishes.
double ratio_factor(double b) {
    if (b < 1e-7) return 1.0 + b * b / 12.0;
    return 2.0 / b * tan(b / 2.0);
}

// Position and direction length along the arc that leaves p1 in direction t1 and,
// after total along-hole length total, arrives in direction t2 (dogleg b).
void arc_point(const double p1[3], const double t1[3], const double t2[3], double b, double total,
               double length, double out_p[3], double out_t[3]) {
    double t[3];
    const double s = total > 0 ? length / total : 0.0;
    if (b < 1e-9) {
        for (int i = 0; i < 3; i++)
            t[i] = t1[i] + s * (t2[i] - t1[i]);
    } else {
        const double w1 = sin((1.0 - s) * b) / sin(b), w2 = sin(s * b) / sin(b);
        for (int i = 0; i < 3; i++)
            t[i] = w1 * t1[i] + w2 * t2[i];
    }
    const double norm = sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    for (int i = 0; i < 3; i++)
        t[i] /= norm;
    const double rf = ratio_factor(s * b);
    for (int i = 0; i < 3; i++) {
        out_p[i] = p1[i] + length / 2.0 * (t1[i] + t[i]) * rf;
        if (out_t) out_t[i] = t[i];
    }
}

} // namespace

void survey_direction(double azimuth, double dip, dip_convention convention, double out[3]) {
    const double a = azimuth * degrees;
    const double d = (convention == DIP_POSITIVE_DOWN ? -dip : dip) * degrees;
    out[0] = cos(d) * sin(a);
    out[1] = cos(d) * cos(a);
    out[2] = sin(d);
}

size_t desurvey_minimum_curvature(const double collar[3], const survey_station *records, size_t n,
                                  dip_convention convention, hole_station *out) {
    double t[3] = {0, 0, -1};
    if (n > 0) survey_direction(records[0].azimuth, records[0].dip, convention, t);
    out[0] = hole_station{0, collar[0], collar[1], collar[2], t[0], t[1], t[2]};
    size_t count = 1;
    for (size_t i = 0; i < n; i++) {
        if (records[i].depth <= 0) continue;
        const hole_station &prev = out[count - 1];
        const double p1[3] = {prev.x, prev.y, prev.z};
        const double t1[3] = {prev.dx, prev.dy, prev.dz};
        double t2[3];
        survey_direction(records[i].azimuth, records[i].dip, convention, t2);
        const double length = records[i].depth - prev.depth;
        double p[3];
        arc_point(p1, t1, t2, dogleg(t1, t2), length, length, p, nullptr);
        out[count++] = hole_station{records[i].depth, p[0], p[1], p[2], t2[0], t2[1], t2[2]};
    }
    return count;
}

void hole_position(const hole_station *stations, size_t n, double depth, double out[3]) {
    // Above the collar or below the last station: straight on in the end's direction.
    const hole_station &end = depth <= stations[0].depth ? stations[0] : stations[n - 1];
    if (depth <= stations[0].depth || depth >= stations[n - 1].depth) {
        const double beyond = depth - end.depth;
        out[0] = end.x + beyond * end.dx;
        out[1] = end.y + beyond * end.dy;
        out[2] = end.z + beyond * end.dz;
        return;
    }
    const hole_station *next = std::upper_bound(
        stations, stations + n, depth, [](double d, const hole_station &s) { return d < s.depth; });
    const hole_station &a = next[-1], &b = next[0];
    const double p1[3] = {a.x, a.y, a.z};
    const double t1[3] = {a.dx, a.dy, a.dz};
    const double t2[3] = {b.dx, b.dy, b.dz};
    arc_point(p1, t1, t2, dogleg(t1, t2), b.depth - a.depth, depth - a.depth, out, nullptr);
}
