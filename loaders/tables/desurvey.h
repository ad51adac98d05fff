// Desurvey by the minimum-curvature method: a hole's path between two survey stations
// is the circular arc that leaves the first station in its direction and arrives at the
// second in its direction. Azimuths are degrees clockwise from north (+y), dips degrees
// from the horizontal with the sign set by dip_convention; x is east, y north, z up.
#pragma once
#include <cstddef>

#include "loaders/tables/table_kind.h"

// One survey record of a hole, depths measured along the hole from the collar.
struct survey_station {
    double depth;   // along-hole depth
    double azimuth; // degrees clockwise from north
    double dip;     // degrees from horizontal, signed as the convention says
};

// A desurveyed station: its along-hole depth, its world position and unit direction.
struct hole_station {
    double depth;
    double x, y, z;
    double dx, dy, dz; // unit vector down the hole at this station
};

// Unit direction (east, north, up) of azimuth and dip under convention.
void survey_direction(double azimuth, double dip, dip_convention convention, double out[3]);

// Positions of a hole from its collar and its survey records sorted by strictly
// increasing depth (n may be 0). out receives a station at depth 0 (the collar, with
// the first record's direction, or straight down when n is 0) followed by one per
// record whose depth is above 0; returns the number written (at most n + 1).
size_t desurvey_minimum_curvature(const double collar[3], const survey_station *records, size_t n,
                                  dip_convention convention, hole_station *out);

// World position at along-hole depth on the path through stations (n >= 1, sorted,
// the first at depth 0): on the arc between the stations around it, on the straight
// line of the last station's direction beyond the last one, of the first above 0.
void hole_position(const hole_station *stations, size_t n, double depth, double out[3]);
