// The sphere fit: the viewer's own fit (command 9) at given angles, with a depth range
// that holds the box's bounding sphere so that no turn of the view cuts it.
#pragma once
#include "orv_link.h"

// The view frame that fit_view turns into a camera at these angles looking at the local
// box: its centre, and the box's extents across, up and along the line of sight.
view_frame orv_fit_frame(const float local_min[3], const float local_max[3], float azimuth,
                         float dip);
// The distance fit_view gives for the frame with the field of view and the window size
// in pixels (the viewer's own arithmetic).
float orv_fit_distance(const view_frame *frame, float fov, int window_width, int window_height);
// Depth range (near_z, far_z, both negative) holding a sphere of radius around a point
// between distance_low and distance_high in front of the eye; near_z stays in front of
// the eye (at least a thousandth of the far distance).
void orv_sphere_depth(float distance_low, float distance_high, float radius, float *near_z,
                      float *far_z);

// Fits the camera to the local box and keeps it whole under any turn: command 9 with the
// frame at these angles, commands 3 and 4 with the angles themselves (fit_view cannot give
// every azimuth back), command 8 when zoom is not 1 (distance divided by zoom), then
// command 6 with the depth range of the box's bounding sphere. With a window size of 0 the
// range covers both distances the window's shape could give. Command 6 ends the sequence,
// so "Restore View" returns to this camera. 1 when every command was written.
int orv_fit_sphere(orv_link *link, const float local_min[3], const float local_max[3],
                   float azimuth, float dip, float zoom, float fov, int window_width,
                   int window_height);
