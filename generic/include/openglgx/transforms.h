// The projection and the model-view: built on the CPU in single precision and
// loaded whole with glLoadMatrixf; no matrix-stack operations.
#pragma once
#include "openglgx/context.h"

constexpr int CLIP_PLANES_MAX = 6;

struct clip_set {
    int clip_count;                         // planes in use, 0 to 6
    double clip_planes[CLIP_PLANES_MAX][4]; // a, b, c, d: a x + b y + c z + d >= 0 stays visible
};

struct eye_vector {
    float pan_x;    // sideways shift of the eye
    float pan_y;    // upward shift of the eye
    float distance; // distance from the eye to the target
};

// Projection for a window of width x height pixels: perspective with the field of view
// across the shorter side, orthographic when fov is exactly 0; eye z near_z maps to depth
// -1 and far_z to +1. Returns false and leaves p as the identity when the window has a
// side of 0 or less, near_z equals far_z, or any element would not be finite, so no
// non-finite number reaches a matrix.
bool build_projection(float p[16], int width, int height, double fov, double near_z, double far_z);
// Model-view E x R x S for the camera: eye point = R (v - target) / model_scale - eye_offset.
void build_modelview(float m[16], const eye_vector *eye_offset, const float target[3],
                     double model_scale, double azimuth, double dip);

// Loads the projection for the context's window size and keeps fov, near_z, far_z in the
// context. When build_projection refuses, the projection loaded before stays in force.
void gxview(graphics_context *context, double fov, double near_z, double far_z);
// Loads the model-view, keeps it in the context, and gives the equations of clip planes
// 0 to clip_count - 1 (at most six) in model coordinates. Enables no plane.
void gxmodel(graphics_context *context, const eye_vector *eye_offset, const float target[3],
             double model_scale, double azimuth, double dip, clip_set clips);
