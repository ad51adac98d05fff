// Polylines built as op entries: strips of true points sent relative to a local origin,
// each strip in a colour of its own.
#pragma once
#include <cstddef>

#include "orv_link.h"
#include "orv_origin.h"

// How the strips are drawn.
enum orv_line_kind {
    ORV_LINE_STRIPS = 0,   // each strip a line of its own, its colour entry before it
    ORV_LINE_SEGMENTS = 1, // every strip's segments in one run of segments, a colour entry
                           // where the colour changes
};

struct orv_lines {
    const double *xyz;    // points, x 3, true coordinates
    const size_t *starts; // strip k is the points starts[k] to starts[k + 1] - 1
    size_t strips;        // starts holds strips + 1 entries
    const int *colours;   // one colour index per strip
    orv_line_kind kind;
};

// Appends the strips; strips of fewer than two points are left out. 1 when every entry
// was appended.
int orv_build_lines(orv_ops *ops, const orv_origin *origin, const orv_lines *lines);
