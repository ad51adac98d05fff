// Value bands that suit the values coloured: equal round bands where they spread the
// values, quantile bands where a skewed distribution (grades) would put most values in
// one band, one band for a constant, and the user's own cut-offs.
#pragma once
#include <cstddef>

#include "orv_ramp.h"

// Bands for count values (NaN and infinite ones are left out) over colours ramp colours
// from first_index. Equal round bands (orv_ramp_round) over the 2nd to the 98th
// percentile, unless one of them would hold more than half of the values: then up to
// colours bands at quantiles of the values (edges that fall together merged), said in
// made as "quantile bands". A constant column gets one band, low == high, its one value.
// 0 when no value is finite.
int orv_bands_choose(const double *values, size_t count, int first_index, int colours,
                     orv_ramp *ramp);

// Bands between the user's cut-offs (count of them, rising; at most
// ORV_RAMP_MAX_EDGES - 3): a band below the first from the lowest value, one between
// each two, one above the last to the highest value (a band no value reaches is
// kept, so each cut-off has its edge), said in made as "bands at your
// cut-offs". 0 when the cut-offs do
// not rise or are too many, or no value is finite.
int orv_bands_cuts(const double *values, size_t count, const double *cuts, int cut_count,
                   int first_index, int colours, orv_ramp *ramp);
