// The demo scene: an open pit in mine-grid coordinates. A see-through topography with
// the pit cut into it, the benched pit shell as a surface of its own, a block model of a
// dipping gold lode coloured by grade through a ramp with its legend, drillholes coloured
// by interval grade with their names, and axes with ticks in true coordinates.
#pragma once
#include "parent/orv_link.h"

// The camera of the demo picture: the viewer's azimuth and dip (radians) and how much
// closer than the fitted distance the eye stands.
struct demo_camera {
    float azimuth; // turn about the vertical
    float dip;     // tilt from the plan view: 0 looks straight down
    float zoom;    // 1 for the fitted view
};

// What the scene holds, for the tools that describe it and the tests that look for it.
struct demo_summary {
    int topography_triangles;
    int pit_triangles;
    int block_cells;
    int drillholes;
    int intervals;
    double grade_low, grade_high; // the legend's range
    int grade_bands;
    float local_min[3], local_max[3]; // the fitted box, local coordinates
    double origin[3];                 // the local origin (true = local + origin)
};

// The demo's default camera: from the south-west, 45 degrees from plan.
demo_camera demo_default_camera();

// Sends the whole scene (colour table, background, objects, transparency) and fits the
// camera so the scene fills the window of width x height pixels with a depth range that
// holds its bounding sphere. 1 when every command was written; summary may be nullptr.
int demo_send_scene(orv_link *link, const demo_camera *camera, int width, int height,
                    demo_summary *summary);
