// Point clouds with normals built as lit splats: the viewer draws points (block mode 0)
// unlit, so a point that carries a normal is sent as a small triangle across it, which
// the viewer lights as it lights surfaces.
#pragma once
#include <cstddef>

#include "orv_link.h"
#include "orv_origin.h"

struct orv_splats {
    const double *xyz;    // count x 3, true coordinates
    const float *normals; // count x 3, one per point (need not be of unit length)
    size_t count;
    const int *colours; // count colour indices, or nullptr: colour for all
    int colour;
    double radius; // distance of each triangle's corners from its point, in units of xyz
};

// Appends the lit style, then one run of triangles: per point its colour (where it
// changes), its normal and three corners at radius about it in the plane across the
// normal. A point whose normal has no length is left out. 1 when every entry was
// appended.
int orv_build_splats(orv_ops *ops, const orv_origin *origin, const orv_splats *splats);
