// The one camera of the viewer, its saved copy for "Restore View", and the
// operations on whole views: save, fit a box (command 9) and report (command 18).
#pragma once
#include "generic/protocol/protocol.h"
#include "openglgx/transforms.h"

struct view_state_record {
    double azimuth;        // radians, turn about world z from +y towards +x
    double dip;            // radians, line of sight from straight down
    double model_scale;    // world coordinates are divided by it; always 1.0
    float fov;             // radians across the shorter window side; 0 = parallel projection
    float near_z;          // eye-space z of the near plane, negative in front of the eye
    float far_z;           // eye-space z of the far plane
    eye_vector eye_offset; // pan_x, pan_y, distance
    float target[3];       // world point looked at
    float view_height;     // 2 tan(fov / 2) distance when last computed
    clip_set clips;        // clip planes in force (not part of the saved view)
};

extern view_state_record view_state;
extern view_state_record saved_view; // camera fields only; its clips are never used

void view_state_init(); // the initial values of both records (start of the process, tests)
void reset_camera();    // the reset values of the camera fields (not clips, not saved_view)
void save_view();       // camera fields of view_state into saved_view
void copy_saved_view(); // camera fields of saved_view into view_state
// "Restore View": the saved camera back, then the model-view and projection reloaded.
void restore_view();

// 2 tan(fov / 2) distance in float: the view_height of commands 8 and 9.
float view_height_of(float fov, float distance);

// Camera that fitting the frame gives for a window of width x height. Returns false and
// leaves the camera unchanged when fov is 0, a window side is 0 or less, or the frame
// would give a non-finite camera value; axis components outside -1..1 are clamped.
bool fit_camera(view_state_record *view, const view_frame *frame, int width, int height);
// The frame report_view sends, for a window of width x height.
void compute_view_frame(const view_state_record *view, int width, int height, view_frame *out);

// fit_camera on the window, then view and model reload; a refused frame changes nothing.
void fit_view(const view_frame *frame);
void report_view(); // sends code 9 with the frame on parent_channel

void view_reload();  // gxview with window_context and fov, near_z, far_z
void model_reload(); // gxmodel with window_context and the camera and clip set
