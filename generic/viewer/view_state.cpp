// The camera record and its saved copy, and the operations on whole views: fitting a
// box (command 9), reporting the view (command 18), and the two reloads that push the
// camera into the gx layer.
#include "generic/viewer/view_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "generic/math/angles.h"
#include "generic/protocol/framing.h"
#include "generic/viewer/shared_state.h"

// NOTE: pi as the fitting has always added it; the azimuths it gives follow this value.

// The values the process starts with; saved_view starts with them too.
static view_state_record initial_view() {
    view_state_record v = {};
    v.azimuth = 0.0;
    v.dip = 0.0;
    v.model_scale = 1.0;
    v.fov = DEFAULT_FOV;
    v.near_z = -0.1f;
    v.far_z = -3.4f;
    v.eye_offset = {0.0f, 0.0f, 2.5f};
    v.view_height = 1.0f;
    v.clips.clip_count = 0;
    return v;
}

view_state_record view_state = initial_view();
view_state_record saved_view = initial_view();

// Both records back to the values of the start of the process.
void view_state_init() {
    view_state = initial_view();
    saved_view = initial_view();
}

// Camera fields to their reset values; the clip set and saved_view are left alone.
void reset_camera() {
    clip_set clips = view_state.clips;
    view_state = initial_view();
    view_state.clips = clips;
    view_state.view_height = (float)(5.0 * std::tan(0.3490658402442932));
}

// Copies the camera fields of from into to, keeping to's clip set.
static void copy_camera(view_state_record *to, const view_state_record *from) {
    clip_set clips = to->clips;
    *to = *from;
    to->clips = clips;
}

// Camera fields of view_state into saved_view.
void save_view() {
    copy_camera(&saved_view, &view_state);
}

// Camera fields of saved_view into view_state; the clip planes in force stay.
void copy_saved_view() {
    copy_camera(&view_state, &saved_view);
}

// 2 tan(fov / 2) distance, rounded to float once.
float view_height_of(float fov, float distance) {
    return (float)(2.0 * std::tan(0.5 * (double)fov) * (double)distance);
}

// Clamps an axis component into the domain of acos and asin (NaN stays NaN).
static double unit_clamp(float x) {
    return x > 1.0f ? 1.0 : x < -1.0f ? -1.0 : (double)x;
}

// Camera for seeing the frame's box in a width x height window; false leaves view as it was.
bool fit_camera(view_state_record *view, const view_frame *frame, int width, int height) {
    if (view->fov == 0.0f || width <= 0 || height <= 0) return false;

    view_state_record fitted = *view;
    double t = std::tan((double)view->fov * 0.5);
    for (int i = 0; i < 3; i++)
        fitted.target[i] = frame->centre[i];
    fitted.eye_offset.pan_x = 0.0f;
    fitted.eye_offset.pan_y = 0.0f;

    float d1 = (float)(frame->size[0] / (2.0 * t) + frame->size[2] * 0.5);
    double d2 = frame->size[1] / (2.0 * t) + frame->size[2] * 0.5;
    // NOTE: the two are weighed per pixel of their window side, and the one chosen is
    // kept as it is, not scaled by the window's shape.
    if (d2 / height >= d1 / width)
        fitted.eye_offset.distance = (float)d2;
    else
        fitted.eye_offset.distance = d1;
    float distance = fitted.eye_offset.distance;

    fitted.view_height = (float)(2.0 * t * distance);
    fitted.near_z = (float)(frame->size[2] * 0.5 - distance);
    fitted.far_z = (float)(frame->size[2] * -0.5 - distance);

    double hx = unit_clamp(frame->horizontal_axis[0]);
    double hy = unit_clamp(frame->horizontal_axis[1]);
    double vz = unit_clamp(frame->vertical_axis[2]);
    // NOTE: 0 - acos rather than -acos, so a plan-view axis gives azimuth +0 as the reset
    // does, and the view reported after the fit has the same axes as the initial one.
    fitted.azimuth = 0.0 - std::acos(hx);
    if (std::asin(hy) < 0.0) fitted.azimuth += ORV_PI;
    fitted.dip = std::asin(vz);

    const double values[] = {fitted.target[0], fitted.target[1],   fitted.target[2],
                             distance,         fitted.view_height, fitted.near_z,
                             fitted.far_z,     fitted.azimuth,     fitted.dip};
    if (!std::all_of(std::begin(values), std::end(values),
                     [](double x) { return std::isfinite(x); }))
        return false;
    *view = fitted;
    return true;
}

// The frame of the view as seen in a width x height window.
void compute_view_frame(const view_state_record *view, int width, int height, view_frame *out) {
    out->centre[0] = view->target[0] + view->eye_offset.pan_x;
    out->centre[1] = view->target[1] + view->eye_offset.pan_y;
    out->centre[2] = view->target[2];

    float s = view_height_of(view->fov, view->eye_offset.distance);
    if (width > height) {
        out->size[0] = (float)(s * ((double)width / (double)height));
        out->size[1] = s;
    } else {
        out->size[0] = s;
        out->size[1] = (float)(s * ((double)height / (double)width));
    }
    float in_front = view->near_z + view->eye_offset.distance;
    float behind = -(view->far_z + view->eye_offset.distance);
    out->size[2] = 2.0f * (in_front > behind ? in_front : behind);

    out->horizontal_axis[0] = (float)std::cos(view->azimuth);
    out->horizontal_axis[1] = (float)-std::sin(view->azimuth);
    out->horizontal_axis[2] = 0.0f;

    float q = (float)std::cos(view->dip);
    out->vertical_axis[0] = (float)(q * std::sin(view->azimuth));
    out->vertical_axis[1] = (float)(q * std::cos(view->azimuth));
    out->vertical_axis[2] = (float)std::sin(view->dip);
}

// Command 9: fit the camera to the frame in the current window and load both transforms.
void fit_view(const view_frame *frame) {
    if (!fit_camera(&view_state, frame, window_width, window_height)) return;
    view_reload();
    model_reload();
}

// Command 18: the current frame to the parent as a code-9 message of 48 bytes.
void report_view() {
    view_frame frame;
    compute_view_frame(&view_state, window_width, window_height, &frame);
    float fields[12];
    std::memcpy(fields, &frame, sizeof fields);
    uint8_t bytes[sizeof frame];
    // NOTE: written field by field so that the wire stays little-endian on any host.
    for (int i = 0; i < 12; i++)
        put_f32(bytes + 4 * i, fields[i]);
    send_command(parent_channel, CMD_FIT, bytes, (int)sizeof bytes);
}

// The projection of the camera into the window's context.
void view_reload() {
    gxview(window_context, view_state.fov, view_state.near_z, view_state.far_z);
}

// The model-view of the camera and the clip planes in force into the window's context.
void model_reload() {
    gxmodel(window_context, &view_state.eye_offset, view_state.target, view_state.model_scale,
            view_state.azimuth, view_state.dip, view_state.clips);
}

// Puts the saved camera back and reloads the model-view and the projection from it.
void restore_view() {
    copy_saved_view();
    model_reload();
    view_reload();
}
