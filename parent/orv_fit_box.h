// The fit every tool uses: a camera that makes a box fill the window, with room kept
// for labels and legends, and the window's plane through its target.
#pragma once
#include "orv_link.h"

// The viewer's field of view until a parent changes it (command 5), in radians.
constexpr float ORV_DEFAULT_FOV = 0.6981317f;

// Share of the window's half-width and half-height the fitted box may fill, and the
// pixels kept free right of and above it for the texts that bitmap labels (tick labels,
// names) draw right of and above their points.
constexpr double ORV_FILL_SHARE = 0.95;
constexpr int ORV_FILL_TEXT_RIGHT = 36;
constexpr int ORV_FILL_TEXT_UP = 14;
// Window size the fill assumes when the caller does not know it (0 x 0): the viewer's
// own when no -geometry is given.
constexpr int ORV_FILL_WIDTH = 500, ORV_FILL_HEIGHT = 500;

// A camera that makes a box fill the window, as commands 3, 4, 7, 8 and 6 set it.
struct orv_fill_view {
    float azimuth, dip;  // radians, as asked
    float target[3];     // local point the view turns about
    float distance;      // eye to target, the zoom applied
    float near_z, far_z; // depth range that no turn about the target cuts the box in
    float fov;           // the field of view the fill was made for
    int width, height;   // the window's pixels the fill was made for
};

// The camera that shows the local box as large as the window allows at these angles:
// the perspective pictures of its eight corners fill ORV_FILL_SHARE of the window on
// the binding side and are centred in the rest, less ORV_FILL_TEXT_RIGHT (plus
// room_right, for legends) pixels at the right and ORV_FILL_TEXT_UP at the top. The
// eye then moves closer by the factor zoom (1 for the fill itself). The depth range
// holds the sphere about the target through the box's farthest corner, and the plane of
// the window through the target (where orv_fill_point puts legends), so no turn about
// the target cuts either. A flat or point-like box gets a small size on every side; a
// window of 0 x 0 is taken as ORV_FILL_WIDTH x ORV_FILL_HEIGHT. The arithmetic is in
// double precision, rounded to float once at the end.
orv_fill_view orv_fill_compute(const float local_min[3], const float local_max[3], float azimuth,
                               float dip, float zoom, float fov, int window_width,
                               int window_height, int room_right);
// The local point at the target's depth that the camera shows at window pixel (x, y)
// (from the top left corner).
void orv_fill_point(const orv_fill_view *view, double x, double y, float out[3]);
// The window pixel (from the top left corner) where the camera shows a local point; 0
// when the point is not in front of the eye.
int orv_fill_pixel(const orv_fill_view *view, const float point[3], double *x, double *y);
// Is the window rectangle x0..x1, y0..y1 (pixels) clear of the picture of the local
// box, the outline of its eight corners as the camera shows them? For placing legends
// in room the box leaves free, as beside a box that the view tilts.
int orv_fill_clear(const orv_fill_view *view, const float local_min[3], const float local_max[3],
                   double x0, double y0, double x1, double y1);
// Sends the camera: commands 3, 4, 7, 8 (no pan) and 6, in that order; the last of
// them stores the whole camera for "Restore View". 1 when every command was written.
int orv_fill_send(orv_link *link, const orv_fill_view *view);
// The fit every tool uses: orv_fill_compute, then orv_fill_send. 1 when every command
// was written.
int orv_fit_box(orv_link *link, const float local_min[3], const float local_max[3], float azimuth,
                float dip, float zoom, float fov, int window_width, int window_height,
                int room_right);
