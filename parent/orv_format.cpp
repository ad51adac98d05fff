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

} // namespace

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
