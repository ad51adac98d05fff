// Band edges from the values themselves: percentiles, quantiles and cut-offs.
#include "parent/orv_bands.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The finite values, in no order.
std::vector<double> finite(const double *values, size_t count) {
    std::vector<double> out;
    out.reserve(count);
    for (size_t k = 0; k < count; k++)
        if (std::isfinite(values[k])) out.push_back(values[k]);
    return out;
}

// Puts the values of the given ranks (rising, within [offset, offset + size)) where a
// sort would put them, each one's smaller values before it and larger after: as a full
// sort would read at those ranks, in n log(ranks) steps rather than n log n.
void select_ranks(double *first, double *last, size_t offset, const size_t *ranks, size_t count) {
    if (count == 0 || first >= last) return;
    const size_t middle = count / 2, k = ranks[middle] - offset;
    std::nth_element(first, first + k, last);
    select_ranks(first, first + k, offset, ranks, middle);
    select_ranks(first + k + 1, last, offset + k + 1, ranks + middle + 1, count - middle - 1);
}

// The rank of fraction q of n sorted values (the nearest rank below).
size_t rank_of(size_t n, double q) {
    size_t k = (size_t)std::floor(q * (double)(n - 1) + 1e-9);
    return std::min(k, n - 1);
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
    std::vector<double> v = finite(values, count);
    if (v.empty()) return 0;
    if (colours < 1) colours = 1;
    // NOTE: only the ranks read below are put in their places (a million values or ten
    // million points take a full sort's second otherwise).
    const size_t n = v.size();
    const int steps = std::min(colours, ORV_RAMP_MAX_EDGES - 1);
    // NOTE: the upper rank is rounded up, so that a few values keep their largest.
    const size_t low_rank = (n - 1) * 2 / 100, high_rank = ((n - 1) * 98 + 99) / 100;
    std::vector<size_t> ranks{0, n - 1, low_rank, high_rank};
    for (int k = 1; k < steps; k++)
        ranks.push_back(rank_of(n, (double)k / steps));
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    select_ranks(v.data(), v.data() + n, 0, ranks.data(), ranks.size());
    const double least = v[0], most = v[n - 1];
    if (least == most) {
        // One value: one band, one label.
        *ramp = orv_ramp_make(least, least, first_index, 1);
        ramp->low = ramp->high = least;
        ramp->edged = 1;
        ramp->edges[0] = ramp->edges[1] = least;
        return 1;
    }
    *ramp = orv_ramp_round(v[low_rank], v[high_rank], first_index, colours);
    std::vector<size_t> held((size_t)ramp->steps, 0);
    for (double value : v)
        held[(size_t)orv_ramp_band(ramp, value)]++;
    if (*std::max_element(held.begin(), held.end()) * 2 <= n) return 1;

    // Skewed: edges at equal shares of the values, those that fall together merged.
    std::vector<double> edges{least};
    for (int k = 1; k < steps; k++) {
        double edge = v[rank_of(n, (double)k / steps)];
        if (edge > edges.back()) edges.push_back(edge);
    }
    if (most > edges.back()) edges.push_back(most);
    if (edges.size() < 2) return 1;
    *ramp = edged_ramp(edges, first_index, colours, "quantile bands");
    return 1;
}

int orv_bands_cuts(const double *values, size_t count, const double *cuts, int cut_count,
                   int first_index, int colours, orv_ramp *ramp) {
    if (cut_count < 1 || cut_count > ORV_RAMP_MAX_EDGES - 3) return 0;
    for (int k = 0; k < cut_count; k++)
        if (!std::isfinite(cuts[k]) || (k > 0 && !(cuts[k] > cuts[k - 1]))) return 0;
    std::vector<double> v = finite(values, count);
    if (v.empty()) return 0;
    const auto extremes = std::minmax_element(v.begin(), v.end());
    std::vector<double> edges{std::min(*extremes.first, cuts[0])};
    for (int k = 0; k < cut_count; k++)
        if (cuts[k] > edges.back()) edges.push_back(cuts[k]);
    const double top = std::max(*extremes.second, cuts[cut_count - 1]);
    if (top > edges.back() || edges.size() < 2) edges.push_back(top);
    if (edges.size() < 2) edges.push_back(edges.back());
    *ramp = edged_ramp(edges, first_index, colours, "bands at your cut-offs");
    return 1;
}
