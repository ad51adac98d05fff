// Ramp colours, value bands and their colour indices.
#include "parent/orv_ramp.h"

#include <cmath>

namespace {

// The ramp's five stops, blue to red.
const float ramp_stops[5][3] = {
    {0.15f, 0.25f, 0.95f}, {0.1f, 0.85f, 0.95f}, {0.2f, 0.85f, 0.25f},
    {0.98f, 0.9f, 0.15f},  {0.95f, 0.15f, 0.1f},
};

// value clamped to lo..hi.
double clamp(double value, double lo, double hi) {
    return value < lo ? lo : value > hi ? hi : value;
}

} // namespace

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

// The range as given, or widened around low when it has no width.
orv_ramp orv_ramp_make(double low, double high, int first_index, int steps) {
    orv_ramp ramp{};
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
    if (ramp->edged) {
        // The last band whose lower edge is at or below the value.
        int band = 0;
        while (band + 1 < ramp->steps && value >= ramp->edges[band + 1])
            band++;
        return band;
    }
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
    if (ramp->edged) {
        *low = ramp->edges[band];
        *high = ramp->edges[band + 1];
        return;
    }
    double width = (ramp->high - ramp->low) / ramp->steps;
    *low = ramp->low + band * width;
    *high = band == ramp->steps - 1 ? ramp->high : ramp->low + (band + 1) * width;
}
