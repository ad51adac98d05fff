// What a click in the window picked, found on the parent's side from the world point
// the viewer read back and the name of the object drawn there: the nearest block whose
// box holds the point, the drillhole interval nearest it, the nearest point, or the
// surface and its elevation there. Also the measure between two picked points. Pure
// logic on the loaded data, in true coordinates.
#pragma once
#include <cstddef>
#include <string>

#include "tools/open/open_data.h"

enum open_pick_kind {
    PICK_NOTHING = 0,
    PICK_BLOCK,    // set: block model, item: cell
    PICK_INTERVAL, // item: hole; depth along it, inside at least one interval
    PICK_HOLE,     // item: hole; depth along it, in no interval
    PICK_POINT,    // set: point table (or mesh, when cloud), item: point
    PICK_SURFACE,  // set: mesh
};

struct open_pick {
    open_pick_kind kind = PICK_NOTHING;
    double at[3] = {0, 0, 0}; // the picked point, true coordinates
    size_t set = 0;
    size_t item = 0;
    bool cloud = false; // a point of a point cloud (a mesh without faces)
    double depth = 0;   // along the hole, for holes
};

// Finds what object (a group's name: "$mblock$", "$drlhol$", "$point$", "$wirefm$")
// holds near the true point at. 1 with *out filled; 0 (PICK_NOTHING) for any other
// name or a group without data.
int open_pick_find(const open_data &data, const char *object, const double at[3], open_pick *out);

// The one line that tells what was picked, in true coordinates with every value column:
//   block centre X Y Z size DX DY DZ NAME=VALUE ...
//   hole ID depth D from F to T NAME=VALUE ... at X Y Z   (each interval at the depth)
//   hole ID depth D (no interval) at X Y Z
//   point X Y Z NAME=VALUE ...
//   surface FILE elevation Z at X Y
std::string open_pick_line(const open_data &data, const open_pick &pick);
// The short label drawn beside the pick: the same line broken into lines of at most
// about width characters.
std::string open_pick_label(const std::string &line, size_t width);

// Between two true points: the distance, its horizontal part, the bearing (degrees
// clockwise from grid north, 0 to 360) and the plunge (degrees below the horizontal
// from a to b; negative when b is higher).
struct open_measure {
    double distance, horizontal, bearing, plunge;
};
open_measure open_measure_between(const double a[3], const double b[3]);
//   measure from X Y Z to X Y Z distance D horizontal H bearing B plunge P
std::string open_measure_line(const double a[3], const double b[3]);
