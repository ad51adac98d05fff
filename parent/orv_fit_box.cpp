// The fill: rounds of centring and scaling in double precision, and the window's
// pixels and plane of the camera it gives.
#include "parent/orv_fit_box.h"

#include <cmath>

// Rounds of centring and scaling; the fill settles far below a pixel long before.
constexpr int FILL_ROUNDS = 40;

// Centre and scale in turn until the corners' pictures reach the wanted window span.
orv_fill_view orv_fill_compute(const float local_min[3], const float local_max[3], float azimuth,
                               float dip, float zoom, float fov, int window_width,
                               int window_height, int room_right) {
    // NOTE: every step below is mirrored, operation for operation, by the Python
    // client's fit_box, so that both send the same bytes.
    int width = window_width, height = window_height;
    if (width <= 0 || height <= 0) {
        width = ORV_FILL_WIDTH;
        height = ORV_FILL_HEIGHT;
    }
    double lo[3], hi[3], largest = 0;
    for (int k = 0; k < 3; k++) {
        lo[k] = local_min[k];
        hi[k] = local_max[k];
        if (hi[k] - lo[k] > largest) largest = hi[k] - lo[k];
    }
    double least = largest > 0 ? largest * 0.001 : 1.0;
    for (int k = 0; k < 3; k++)
        if (hi[k] - lo[k] < least) {
            double pad = (least - (hi[k] - lo[k])) * 0.5;
            lo[k] = lo[k] - pad;
            hi[k] = hi[k] + pad;
        }
    double a = azimuth, d = dip;
    const double across[3] = {std::cos(a), -std::sin(a), 0.0};
    const double up[3] = {std::cos(d) * std::sin(a), std::cos(d) * std::cos(a), std::sin(d)};
    const double toward[3] = {-std::sin(d) * std::sin(a), -std::sin(d) * std::cos(a), std::cos(d)};
    double corners[8][3];
    for (int c = 0; c < 8; c++) {
        corners[c][0] = c & 1 ? hi[0] : lo[0];
        corners[c][1] = c & 2 ? hi[1] : lo[1];
        corners[c][2] = c & 4 ? hi[2] : lo[2];
    }
    double t = std::tan((double)fov * 0.5);
    double aspect = (double)width / (double)height;
    double half_width = t * (aspect > 1.0 ? aspect : 1.0);
    double half_height = t * (aspect < 1.0 ? 1.0 / aspect : 1.0);
    double want_lo[2] = {-ORV_FILL_SHARE, -ORV_FILL_SHARE};
    double want_hi[2] = {ORV_FILL_SHARE - 2.0 * (ORV_FILL_TEXT_RIGHT + room_right) / width,
                         ORV_FILL_SHARE - 2.0 * ORV_FILL_TEXT_UP / height};
    for (int k = 0; k < 2; k++)
        if (want_hi[k] < want_lo[k] + 0.2) want_hi[k] = want_lo[k] + 0.2;
    double target[3], radius = 0;
    for (int k = 0; k < 3; k++) {
        target[k] = (lo[k] + hi[k]) * 0.5;
        radius += (hi[k] - lo[k]) * (hi[k] - lo[k]);
    }
    radius = std::sqrt(radius) * 0.5;
    // NOTE: from this distance the whole bounding sphere is in view and in front of
    // the eye; the rounds then only come closer as far as the picture allows.
    double distance = radius / (half_width < half_height ? half_width : half_height) + radius;
    for (int round = 0; round < FILL_ROUNDS; round++) {
        double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300}, nearest = -1e300;
        for (int c = 0; c < 8; c++) {
            double x = 0, y = 0, z = 0;
            for (int k = 0; k < 3; k++) {
                double r = corners[c][k] - target[k];
                x = x + r * across[k];
                y = y + r * up[k];
                z = z + r * toward[k];
            }
            double depth = distance - z;
            double screen[2] = {x / (depth * half_width), y / (depth * half_height)};
            for (int k = 0; k < 2; k++) {
                if (screen[k] < low[k]) low[k] = screen[k];
                if (screen[k] > high[k]) high[k] = screen[k];
            }
            if (z > nearest) nearest = z;
        }
        // NOTE: a move across is scaled at the nearest corner's depth, where the
        // picture moves most, so that centring never overshoots either.
        double closest = distance - nearest;
        double shift_x =
            ((low[0] + high[0]) - (want_lo[0] + want_hi[0])) * 0.5 * closest * half_width;
        double shift_y =
            ((low[1] + high[1]) - (want_lo[1] + want_hi[1])) * 0.5 * closest * half_height;
        for (int k = 0; k < 3; k++)
            target[k] = target[k] + (shift_x * across[k] + shift_y * up[k]);
        double spread_x = (high[0] - low[0]) / (want_hi[0] - want_lo[0]);
        double spread_y = (high[1] - low[1]) / (want_hi[1] - want_lo[1]);
        double spread = spread_x > spread_y ? spread_x : spread_y;
        // NOTE: the nearest corner's depth scales with the spread, so it stays in front
        // of the eye; farther corners change less, so the rounds come closer from one
        // side and never overshoot.
        distance = nearest + (distance - nearest) * spread;
    }
    double farthest = 0;
    for (int c = 0; c < 8; c++) {
        double r2 = 0;
        for (int k = 0; k < 3; k++)
            r2 = r2 + (corners[c][k] - target[k]) * (corners[c][k] - target[k]);
        if (r2 > farthest) farthest = r2;
    }
    farthest = std::sqrt(farthest);
    // NOTE: the window's corners at the target's depth, for what stands in that plane.
    double plane = distance * std::sqrt(half_width * half_width + half_height * half_height);
    if (plane > farthest) farthest = plane;
    if (zoom > 0) distance = distance / (double)zoom;
    double far_distance = distance + farthest;
    double near_distance = distance - farthest;
    if (near_distance < far_distance * 0.001) near_distance = far_distance * 0.001;
    orv_fill_view view;
    view.azimuth = azimuth;
    view.dip = dip;
    for (int k = 0; k < 3; k++)
        view.target[k] = (float)target[k];
    view.distance = (float)distance;
    view.near_z = (float)-near_distance;
    view.far_z = (float)-far_distance;
    view.fov = fov;
    view.width = width;
    view.height = height;
    return view;
}

// The window's axes scaled by the view's extent at the target's distance.
void orv_fill_point(const orv_fill_view *view, double x, double y, float out[3]) {
    double a = view->azimuth, d = view->dip;
    const double across[3] = {std::cos(a), -std::sin(a), 0.0};
    const double up[3] = {std::cos(d) * std::sin(a), std::cos(d) * std::cos(a), std::sin(d)};
    double t = std::tan((double)view->fov * 0.5);
    double aspect = (double)view->width / (double)view->height;
    double half_width = t * (aspect > 1.0 ? aspect : 1.0);
    double half_height = t * (aspect < 1.0 ? 1.0 / aspect : 1.0);
    double sx = (2.0 * x / view->width - 1.0) * half_width * view->distance;
    double sy = (1.0 - 2.0 * y / view->height) * half_height * view->distance;
    for (int k = 0; k < 3; k++)
        out[k] = (float)(view->target[k] + sx * across[k] + sy * up[k]);
}

// Eye-space coordinates through the perspective to pixels.
int orv_fill_pixel(const orv_fill_view *view, const float point[3], double *x, double *y) {
    double a = view->azimuth, d = view->dip;
    const double across[3] = {std::cos(a), -std::sin(a), 0.0};
    const double up[3] = {std::cos(d) * std::sin(a), std::cos(d) * std::cos(a), std::sin(d)};
    const double toward[3] = {-std::sin(d) * std::sin(a), -std::sin(d) * std::cos(a), std::cos(d)};
    double t = std::tan((double)view->fov * 0.5);
    double aspect = (double)view->width / (double)view->height;
    double half_width = t * (aspect > 1.0 ? aspect : 1.0);
    double half_height = t * (aspect < 1.0 ? 1.0 / aspect : 1.0);
    double ex = 0, ey = 0, ez = 0;
    for (int k = 0; k < 3; k++) {
        double r = (double)point[k] - view->target[k];
        ex += r * across[k];
        ey += r * up[k];
        ez += r * toward[k];
    }
    double depth = view->distance - ez;
    if (!(depth > 0)) return 0;
    *x = (1 + ex / (depth * half_width)) * view->width * 0.5;
    *y = (1 - ey / (depth * half_height)) * view->height * 0.5;
    return 1;
}

// Separating axes: the rectangle's two and the normals of the outline's edges.
int orv_fill_clear(const orv_fill_view *view, const float local_min[3], const float local_max[3],
                   double x0, double y0, double x1, double y1) {
    double px[8], py[8];
    for (int c = 0; c < 8; c++) {
        const float p[3] = {c & 1 ? local_max[0] : local_min[0],
                            c & 2 ? local_max[1] : local_min[1],
                            c & 4 ? local_max[2] : local_min[2]};
        if (!orv_fill_pixel(view, p, &px[c], &py[c])) return 0;
    }
    double lo_x = 1e300, hi_x = -1e300, lo_y = 1e300, hi_y = -1e300;
    for (int c = 0; c < 8; c++) {
        lo_x = std::fmin(lo_x, px[c]), hi_x = std::fmax(hi_x, px[c]);
        lo_y = std::fmin(lo_y, py[c]), hi_y = std::fmax(hi_y, py[c]);
    }
    if (hi_x < x0 || lo_x > x1 || hi_y < y0 || lo_y > y1) return 1;
    // NOTE: every line through two corners with all corners on one side is an edge of
    // the outline; a rectangle wholly on the other side is clear of it.
    const double rx[4] = {x0, x1, x1, x0}, ry[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) {
            if (i == j) continue;
            double nx = py[j] - py[i], ny = px[i] - px[j];
            if (std::fabs(nx) + std::fabs(ny) < 1e-9) continue;
            bool edge = true;
            for (int c = 0; c < 8 && edge; c++)
                if ((px[c] - px[i]) * nx + (py[c] - py[i]) * ny > 1e-9) edge = false;
            if (!edge) continue;
            bool outside = true;
            for (int c = 0; c < 4 && outside; c++)
                if ((rx[c] - px[i]) * nx + (ry[c] - py[i]) * ny <= 0) outside = false;
            if (outside) return 1;
        }
    return 0;
}

// Commands 3, 4, 7, 8 and 6.
int orv_fill_send(orv_link *link, const orv_fill_view *view) {
    return orv_azimuth(link, view->azimuth) && orv_dip(link, view->dip) &&
           orv_target(link, view->target[0], view->target[1], view->target[2]) &&
           orv_eye(link, 0, 0, view->distance) && orv_depth(link, view->near_z, view->far_z);
}

// Compute, then send.
int orv_fit_box(orv_link *link, const float local_min[3], const float local_max[3], float azimuth,
                float dip, float zoom, float fov, int window_width, int window_height,
                int room_right) {
    orv_fill_view view = orv_fill_compute(local_min, local_max, azimuth, dip, zoom, fov,
                                          window_width, window_height, room_right);
    return orv_fill_send(link, &view);
}
