// Band edges from the values themselves: percentiles, quantiles and cut-offs.
#include "parent/orv_bands.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The finite values, sorted.
std::vector<double> sorted_finite(const double *values, size_t count) {
    std::vector<double> out;
    out.reserve(count);
    for (size_t k = 0; k < count; k++)
        if (std::isfinite(values[k])) out.push_back(values[k]);
    std::sort(out.begin(), out.end());
    return out;
}

// The value at fraction q of the sorted values (the nearest rank below).
double rank_value(const std::vector<double> &sorted, double q) {
    size_t k = (size_t)std::floor(q * (double)(sorted.size() - 1) + 1e-9);
    return sorted[std::min(k, sorted.size() - 1)];
}

// A ramp of the edges given (at least two, rising), on colours colours.
orv_ramp edged_ramp(const std::vector<double> &edges, int first_index, int colours,
                    const char *made) {
    orv_ramp ramp = orv_ramp_make(edges.front(), edges.back(), first_index, (int)edges.size() - 1);
    ramp.colours = colours < 1 ? 1 : colours;
    ramp.edged = 1;
    for (size_t k = 0; k < edges.size(); k++)
        ramp.edges[k] = edges[k];
    ramp.made = made;
    return ramp;
}

} // namespace

int orv_bands_choose(const double *values, size_t count, int first_index, int colours,
                     orv_ramp *ramp) {
    std::vector<double> sorted = sorted_finite(values, count);
    if (sorted.empty()) return 0;
    if (colours < 1) colours = 1;
    if (sorted.front() == sorted.back()) {
        // One value: one band, one label.
        *ramp = orv_ramp_make(sorted.front(), sorted.front(), first_index, 1);
        ramp->low = ramp->high = sorted.front();
        ramp->edged = 1;
        ramp->edges[0] = ramp->edges[1] = sorted.front();
        return 1;
    }
    // NOTE: the upper rank is rounded up, so that a few values keep their largest.
    const size_t n = sorted.size();
    const double low = sorted[(n - 1) * 2 / 100], high = sorted[((n - 1) * 98 + 99) / 100];
    *ramp = orv_ramp_round(low, high, first_index, colours);
    std::vector<size_t> held((size_t)ramp->steps, 0);
    for (double v : sorted)
        held[(size_t)orv_ramp_band(ramp, v)]++;
    if (*std::max_element(held.begin(), held.end()) * 2 <= n) return 1;

    // Skewed: edges at equal shares of the values, those that fall together merged.
    int steps = std::min(colours, ORV_RAMP_MAX_EDGES - 1);
    std::vector<double> edges{sorted.front()};
    for (int k = 1; k < steps; k++) {
        double edge = rank_value(sorted, (double)k / steps);
        if (edge > edges.back()) edges.push_back(edge);
    }
    if (sorted.back() > edges.back()) edges.push_back(sorted.back());
    if (edges.size() < 2) return 1;
    *ramp = edged_ramp(edges, first_index, colours, "quantile bands");
    return 1;
}

int orv_bands_cuts(const double *values, size_t count, const double *cuts, int cut_count,
                   int first_index, int colours, orv_ramp *ramp) {
    if (cut_count < 1 || cut_count > ORV_RAMP_MAX_EDGES - 3) return 0;
    for (int k = 0; k < cut_count; k++)
        if (!std::isfinite(cuts[k]) || (k > 0 && !(cuts[k] > cuts[k - 1]))) return 0;
    std::vector<double> sorted = sorted_finite(values, count);
    if (sorted.empty()) return 0;
    std::vector<double> edges{std::min(sorted.front(), cuts[0])};
    for (int k = 0; k < cut_count; k++)
        if (cuts[k] > edges.back()) edges.push_back(cuts[k]);
    const double top = std::max(sorted.back(), cuts[cut_count - 1]);
    if (top > edges.back() || edges.size() < 2) edges.push_back(top);
    if (edges.size() < 2) edges.push_back(edges.back());
    *ramp = edged_ramp(edges, first_index, colours, "bands at your cut-offs");
    return 1;
}
