// Label texts with the decimals a step needs, and round steps.
#include "parent/orv_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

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

// Significant figures that show value step apart from its neighbours: the figures from
// the value's first digit down to the step's, and those of the step's own mantissa.
int figures_for(double value, double step) {
    step = std::fabs(step);
    const double big = std::fmax(std::fabs(value), step);
    if (!(step > 0) || !std::isfinite(step) || !(big > 0)) return 6;
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    int figures = (int)(std::floor(std::log10(big)) - std::floor(std::log10(step))) + 1 +
                  decimals_for(step / power);
    return figures < 1 ? 1 : figures > 17 ? 17 : figures;
}

} // namespace

// %.*f with the decimals the step needs; never "-0". A value the fixed form cannot show
// (its digits run past 1e15, or it or its step lies below the sixth decimal) goes as
// its significant figures, "2.8e+40" and "1e-12".
void orv_format_value(double value, double step, char *out, int size) {
    if (size <= 0) return;
    const double a = std::fabs(value), s = std::fabs(step);
    const bool huge = a >= 1e15;
    const bool fine = (s > 0 && s < 1e-6) || (!(s > 0) && a > 0 && a < 1e-6);
    if (std::isfinite(value) && (huge || fine)) {
        std::snprintf(out, (size_t)size, "%.*g", figures_for(value, step),
                      value == 0 ? 0.0 : value);
        return;
    }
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
