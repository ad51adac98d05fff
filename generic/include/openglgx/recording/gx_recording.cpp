// The recording gx back end: the gx functions the viewer's logic calls, each noting
// itself and its arguments instead of calling OpenGL. The colour table and op streams
// are the real ones (orv_gx_data); this file stands in for the OpenGL half only.
#include "openglgx/recording/gx_recording.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "openglgx/colour_table.h"
#include "openglgx/kept_frame.h"
#include "openglgx/context.h"
#include "openglgx/lights.h"
#include "openglgx/op_stream.h"
#include "openglgx/overlay_draw.h"
#include "openglgx/renderer.h"
#include "openglgx/transforms.h"

gx_call gx_calls[GX_CALLS_MAX];
bool gx_recording_compiles_fail = false;
int gx_call_count = 0;
int gx_calls_dropped = 0;

namespace {

bool clip_on[CLIP_PLANES_MAX];
gx_polygon_mode polygon_mode = GX_POLY_FILL;
bool frame_kept = false; // a gxframekeep came since the start or the last drop

// Notes one call with up to GX_CALL_ARGS_MAX arguments.
void note(const char *name, std::initializer_list<double> args) {
    if (gx_call_count == GX_CALLS_MAX) {
        gx_calls_dropped++;
        return;
    }
    gx_call &call = gx_calls[gx_call_count++];
    std::snprintf(call.name, sizeof call.name, "%s", name);
    call.arg_count = 0;
    for (double a : args)
        if (call.arg_count < GX_CALL_ARGS_MAX) call.args[call.arg_count++] = a;
}

// A context argument as a number: 1 when one was given, 0 for none.
double present(const void *context) {
    return context ? 1.0 : 0.0;
}

// The planes 0 to count - 1 that a switch acts on (at most six).
int planes_of(int count) {
    return count < 0 ? 0 : count > CLIP_PLANES_MAX ? CLIP_PLANES_MAX : count;
}

} // namespace

void gx_recording_clear() {
    gx_call_count = 0;
    gx_calls_dropped = 0;
    for (bool &on : clip_on)
        on = false;
    polygon_mode = GX_POLY_FILL;
    gx_recording_compiles_fail = false;
    frame_kept = false;
}

int gx_recording_count(const char *name) {
    int n = 0;
    for (int i = 0; i < gx_call_count; i++)
        if (std::strcmp(gx_calls[i].name, name) == 0) n++;
    return n;
}

const gx_call *gx_recording_last(const char *name) {
    for (int i = gx_call_count - 1; i >= 0; i--)
        if (std::strcmp(gx_calls[i].name, name) == 0) return &gx_calls[i];
    return nullptr;
}

bool gx_recording_clip_on(int index) {
    return index >= 0 && index < CLIP_PLANES_MAX && clip_on[index];
}

// Notes the projection values; a present context keeps them as gxview does.
void gxview(graphics_context *context, double fov, double near_z, double far_z) {
    note("gxview", {present(context), fov, near_z, far_z});
    if (context) {
        context->fov = (float)fov;
        context->near_z = (float)near_z;
        context->far_z = (float)far_z;
    }
}

// Notes the camera: pan_x, pan_y, distance, target x, y, z, model scale, azimuth, dip and
// the clip count (the plane equations are not noted).
void gxmodel(graphics_context *context, const eye_vector *eye_offset, const float target[3],
             double model_scale, double azimuth, double dip, clip_set clips) {
    (void)context;
    note("gxmodel", {eye_offset->pan_x, eye_offset->pan_y, eye_offset->distance, target[0],
                     target[1], target[2], model_scale, azimuth, dip, (double)clips.clip_count});
}

void gxclipon(int count) {
    note("gxclipon", {(double)count});
    for (int i = 0; i < planes_of(count); i++)
        clip_on[i] = true;
}

void gxclipoff(int count) {
    note("gxclipoff", {(double)count});
    for (int i = 0; i < planes_of(count); i++)
        clip_on[i] = false;
}

void gxcliptoggle(int count) {
    note("gxcliptoggle", {(double)count});
    for (int i = 0; i < planes_of(count); i++)
        clip_on[i] = !clip_on[i];
}

bool gxclipenabled() {
    return clip_on[0];
}

gx_polygon_mode gxpolygonmode() {
    return polygon_mode;
}

// Switches between filled and outlined polygons, as the real toggle does.
void gxfilltoggle() {
    note("gxfilltoggle", {});
    polygon_mode = polygon_mode == GX_POLY_FILL ? GX_POLY_LINE : GX_POLY_FILL;
}

void gxlight(graphics_context *context, double azimuth, double elevation, double ambient) {
    note("gxlight", {present(context), azimuth, elevation, ambient});
}

void gxtogglelight(int light) {
    note("gxtogglelight", {(double)light});
}

// Picks the background from the colour table as the real one does, without OpenGL.
void gxbackground(int index) {
    note("gxbackground", {(double)index});
    choose_background(index);
}

void gxbgtoggle() {
    note("gxbgtoggle", {});
}

void gxblendbegin() {
    note("gxblendbegin", {});
}

void gxblendend() {
    note("gxblendend", {});
}

// Releases the stand-in list gxcompile gave.
void gxuncompile(op_stream *stream) {
    note("gxuncompile", {});
    stream->display_list = 0;
}

void gxclear(graphics_context *context) {
    note("gxclear", {present(context)});
}

// Notes the stream and gives it a stand-in list (1), unless compiles are to fail.
int gxcompile(graphics_context *context, op_stream *stream) {
    note("gxcompile", {present(context), gx_recording_stream_id(stream)});
    if (gx_recording_compiles_fail) return 0;
    stream->display_list = 1;
    stream->release_list = gxuncompile;
    return 1;
}

void gxdraw(graphics_context *context, op_stream *stream) {
    note("gxdraw", {present(context), gx_recording_stream_id(stream)});
}

// The kept frame: a keep always succeeds and a put succeeds after a keep, as on a
// window whose size stays.

int gxframekeep(graphics_context *context) {
    note("gxframekeep", {present(context)});
    frame_kept = context != nullptr;
    return frame_kept ? 1 : 0;
}

int gxframeput(graphics_context *context) {
    note("gxframeput", {present(context)});
    return frame_kept && context ? 1 : 0;
}

void gxframedrop() {
    note("gxframedrop", {});
    frame_kept = false;
}

void gxframemethod(gx_frame_method method) {
    note("gxframemethod", {(double)method});
    frame_kept = false;
}

// Notes the count and each item's kind.
void gxoverlay(graphics_context *context, const overlay_item *items, int count) {
    note("gxoverlay", {present(context), (double)count});
    for (int i = 0; i < count; i++)
        note("gxoverlay_item",
             {(double)items[i].kind, items[i].a[0], items[i].a[1], items[i].a[2]});
}

double gx_recording_stream_id(const op_stream *stream) {
    return (double)(uintptr_t)stream;
}
