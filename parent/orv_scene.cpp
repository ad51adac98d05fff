// Scene helpers for parent programs: colour table plan and ramp, legend and axes ops,
// the local origin and the sphere-keeping fit. Only orv_palette_send and orv_fit_sphere
// speak to the viewer; the rest is arithmetic.
#include "parent/orv_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "generic/protocol/op_codes.h"

namespace {

// Coordinates within this distance of zero need no origin: a float keeps a millimetre
// up to about 16 000.
constexpr double SMALL_COORDINATE = 10000.0;

// Size in pixels of a legend swatch.
constexpr int SWATCH_PIXELS = 14;

// The ramp's five stops, blue to red.
const float ramp_stops[5][3] = {
    {0.15f, 0.25f, 0.95f}, {0.1f, 0.85f, 0.95f}, {0.2f, 0.85f, 0.25f},
    {0.98f, 0.9f, 0.15f},  {0.95f, 0.15f, 0.1f},
};

// value clamped to lo..hi.
double clamp(double value, double lo, double hi) {
    return value < lo ? lo : value > hi ? hi : value;
}

// Fewest decimals that show a step exactly, or three significant figures of it.
int decimals_for(double step) {
    step = std::fabs(step);
    if (!(step > 0) || !std::isfinite(step)) return 0;
    double scaled = step;
    for (int d = 0; d <= 6; d++, scaled *= 10)
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * scaled) return d;
    int d = 2 - (int)std::floor(std::log10(step));
    return d < 0 ? 0 : d > 6 ? 6 : d;
}

// Extent of the box [lo, hi] along a unit direction.
float extent_along(const float lo[3], const float hi[3], const float axis[3]) {
    float e = 0;
    for (int k = 0; k < 3; k++)
        e += std::fabs(axis[k]) * (hi[k] - lo[k]);
    return e;
}

} // namespace

// An empty table.
void orv_palette_init(orv_palette *palette) {
    std::memset(palette, 0, sizeof *palette);
}

// Index of the appended colour, 0 when there is no room.
int orv_palette_add(orv_palette *palette, float red, float green, float blue) {
    if (palette->count >= ORV_PALETTE_MAX) return 0;
    float *rgb = palette->rgb + 3 * palette->count;
    rgb[0] = red;
    rgb[1] = green;
    rgb[2] = blue;
    return ++palette->count;
}

// Command 13 with the entries in use.
int orv_palette_send(orv_link *link, const orv_palette *palette) {
    return orv_colours(link, palette->rgb, palette->count);
}

// Linear between the two stops around t.
void orv_ramp_rgb(double t, float rgb[3]) {
    t = std::isnan(t) ? 0 : clamp(t, 0, 1);
    double position = t * 4;
    int stop = (int)position;
    if (stop > 3) stop = 3;
    double f = position - stop;
    for (int k = 0; k < 3; k++)
        rgb[k] = (float)(ramp_stops[stop][k] * (1 - f) + ramp_stops[stop + 1][k] * f);
}

// steps colours at the band centres; 0 and no change when they do not fit.
int orv_palette_add_ramp(orv_palette *palette, int steps) {
    if (steps < 1 || palette->count + steps > ORV_PALETTE_MAX) return 0;
    int first = palette->count + 1;
    for (int k = 0; k < steps; k++) {
        float rgb[3];
        orv_ramp_rgb(steps == 1 ? 0.5 : (double)k / (steps - 1), rgb);
        orv_palette_add(palette, rgb[0], rgb[1], rgb[2]);
    }
    return first;
}

// The range as given, or widened around low when it has no width.
orv_ramp orv_ramp_make(double low, double high, int first_index, int steps) {
    orv_ramp ramp;
    if (!(high > low)) {
        // NOTE: one value (or a reversed range) still gets bands of some width, so
        // the legend can print a range and every value lands in a band.
        double half = std::fabs(low) > 0 ? std::fabs(low) * 0.5 : 0.5;
        high = low + half;
        low = low - half;
    }
    ramp.low = low;
    ramp.high = high;
    ramp.first_index = first_index;
    ramp.steps = steps < 1 ? 1 : steps;
    ramp.colours = ramp.steps;
    return ramp;
}

// The smallest round width that covers the range in steps bands.
orv_ramp orv_ramp_round(double low, double high, int first_index, int steps) {
    if (steps < 1) steps = 1;
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high))
        return orv_ramp_make(low, high, first_index, steps);
    double raw = (high - low) / steps;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double factors[] = {1, 2, 2.5, 5, 10, 20};
    for (double f : factors) {
        double width = f * power;
        double start = std::floor(low / width + 1e-9) * width;
        int needed = (int)std::ceil((high - start) / width - 1e-9);
        if (needed < 1) needed = 1;
        if (needed <= steps) {
            orv_ramp ramp = orv_ramp_make(start, start + needed * width, first_index, needed);
            ramp.colours = steps;
            return ramp;
        }
    }
    return orv_ramp_make(low, high, first_index, steps);
}

// floor of the value's fraction of the range times the band count, clamped.
int orv_ramp_band(const orv_ramp *ramp, double value) {
    if (std::isnan(value)) return 0;
    double t = (value - ramp->low) / (ramp->high - ramp->low);
    int band = (int)std::floor(clamp(t, 0, 1) * ramp->steps);
    return band >= ramp->steps ? ramp->steps - 1 : band;
}

// Bands spread evenly over the colours, the first and last band on the end colours.
int orv_ramp_band_colour(const orv_ramp *ramp, int band) {
    if (ramp->steps <= 1 || ramp->colours <= 1) return ramp->first_index;
    return ramp->first_index +
           (int)std::lround((double)band * (ramp->colours - 1) / (ramp->steps - 1));
}

// The colour of the value's band.
int orv_ramp_index(const orv_ramp *ramp, double value) {
    return orv_ramp_band_colour(ramp, orv_ramp_band(ramp, value));
}

// Band k spans low + k * width to low + (k + 1) * width.
void orv_ramp_band_range(const orv_ramp *ramp, int band, double *low, double *high) {
    double width = (ramp->high - ramp->low) / ramp->steps;
    *low = ramp->low + band * width;
    *high = band == ramp->steps - 1 ? ramp->high : ramp->low + (band + 1) * width;
}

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

// %.*f with the decimals the step needs; never "-0".
void orv_format_value(double value, double step, char *out, int size) {
    if (size <= 0) return;
    int decimals = decimals_for(step);
    std::snprintf(out, (size_t)size, "%.*f", decimals, value);
    bool all_zero = out[0] == '-';
    for (const char *c = out + 1; all_zero && *c; c++)
        if (*c != '0' && *c != '.') all_zero = false;
    if (all_zero) std::memmove(out, out + 1, std::strlen(out));
}

// 1, 2 or 5 times the power of ten nearest span / target from below.
double orv_tick_step(double span, int target) {
    if (!(span > 0) || !std::isfinite(span) || target < 1) return 1;
    double raw = span / target;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    double f = raw / power;
    double nice = f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10;
    return nice * power;
}

// Swatches as big points in block mode 0, then the texts beside them.
int orv_legend_ops(orv_ops *ops, const orv_ramp *ramp, const char *title, const float anchor[3],
                   const float step[3], int text_colour) {
    int ok = 1;
    ok &= orv_op_int(ops, OP_POINT_SIZE, SWATCH_PIXELS);
    ok &= orv_op_int(ops, OP_BLOCK_MODE, 0);
    for (int row = 0; row < ramp->steps; row++) {
        int band = ramp->steps - 1 - row;
        ok &= orv_op_int(ops, OP_COLOUR_INDEX, orv_ramp_band_colour(ramp, band));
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
        orv_format_value(lo, width, low_text, sizeof low_text);
        orv_format_value(hi, width, high_text, sizeof high_text);
        // NOTE: the text starts at the swatch's centre; the leading blanks move it
        // past the swatch's right half, whatever the scale of the scene.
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
    return ok;
}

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
    // pile up: only y labels the ticks within this distance of the corner.
    const double corner_room = span * 0.08;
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

// Centre, the three extents, and the window's axes at the angles.
view_frame orv_fit_frame(const float box_min[3], const float box_max[3], float azimuth, float dip) {
    view_frame frame;
    // NOTE: a flat or point-like box still gets a size on every side, so the fit never
    // divides by a zero extent or puts the eye on the data.
    float largest = 0;
    for (int k = 0; k < 3; k++)
        if (box_max[k] - box_min[k] > largest) largest = box_max[k] - box_min[k];
    float least = largest > 0 ? largest * 0.001f : 1.0f;
    float local_min[3], local_max[3];
    for (int k = 0; k < 3; k++) {
        float pad =
            box_max[k] - box_min[k] < least ? (least - (box_max[k] - box_min[k])) * 0.5f : 0;
        local_min[k] = box_min[k] - pad;
        local_max[k] = box_max[k] + pad;
    }
    float ca = std::cos(azimuth), sa = std::sin(azimuth);
    float cd = std::cos(dip), sd = std::sin(dip);
    const float across[3] = {ca, -sa, 0};
    const float up[3] = {cd * sa, cd * ca, sd};
    const float toward_eye[3] = {-sd * sa, -sd * ca, cd};
    for (int k = 0; k < 3; k++) {
        frame.centre[k] = (local_min[k] + local_max[k]) * 0.5f;
        frame.horizontal_axis[k] = across[k];
        frame.vertical_axis[k] = up[k];
    }
    frame.size[0] = extent_along(local_min, local_max, across);
    frame.size[1] = extent_along(local_min, local_max, up);
    frame.size[2] = extent_along(local_min, local_max, toward_eye);
    return frame;
}

// d1 across, d2 up; the one the window's shape makes binding.
float orv_fit_distance(const view_frame *frame, float fov, int window_width, int window_height) {
    double t = std::tan(fov * 0.5);
    float d1 = (float)(frame->size[0] / (2 * t) + frame->size[2] * 0.5);
    float d2 = (float)(frame->size[1] / (2 * t) + frame->size[2] * 0.5);
    return d2 / window_height >= d1 / window_width ? d2 : d1;
}

// From the nearest the sphere can come to the farthest it can reach.
void orv_sphere_depth(float distance_low, float distance_high, float radius, float *near_z,
                      float *far_z) {
    float far_distance = distance_high + radius;
    float near_distance = distance_low - radius;
    if (near_distance < far_distance * 0.001f) near_distance = far_distance * 0.001f;
    *near_z = -near_distance;
    *far_z = -far_distance;
}

// Commands 9, 3, 4, (8), 6 in that order.
int orv_fit_sphere(orv_link *link, const float local_min[3], const float local_max[3],
                   float azimuth, float dip, float zoom, float fov, int window_width,
                   int window_height) {
    view_frame frame = orv_fit_frame(local_min, local_max, azimuth, dip);
    float low, high;
    if (window_width > 0 && window_height > 0) {
        low = high = orv_fit_distance(&frame, fov, window_width, window_height);
    } else {
        float wide = orv_fit_distance(&frame, fov, 2, 1),
              tall = orv_fit_distance(&frame, fov, 1, 2);
        low = wide < tall ? wide : tall;
        high = wide < tall ? tall : wide;
    }
    float diagonal = 0;
    for (int k = 0; k < 3; k++)
        diagonal += (local_max[k] - local_min[k]) * (local_max[k] - local_min[k]);
    float radius = std::sqrt(diagonal) * 0.5f;
    if (!(radius > 0)) radius = 1;
    int ok = orv_fit(link, &frame) && orv_azimuth(link, azimuth) && orv_dip(link, dip);
    if (ok && zoom > 0 && zoom != 1) {
        // NOTE: command 8 sets one distance, so the depth range follows that one.
        low = high = high / zoom;
        ok = orv_eye(link, 0, 0, high);
    }
    float near_z, far_z;
    orv_sphere_depth(low, high, radius, &near_z, &far_z);
    return ok && orv_depth(link, near_z, far_z);
}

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
