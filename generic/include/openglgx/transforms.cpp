// gxview and gxmodel: the camera turned into the projection and the model-view, both
// computed here and loaded whole, plus the clip-plane equations given in model space.
#include "openglgx/transforms.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "generic/math/matrix.h"
#include "generic/utils/diagnostics.h"

// Projection for the window shape and depth range; identity and false when refused.
bool build_projection(float p[16], int width, int height, double fov, double near_z, double far_z) {
    mat_identity(p, 4);
    // NOTE: these are the divisions by zero of the aspect and the depth range.
    if (width <= 0 || height <= 0 || near_z == far_z) return false;

    double a = (double)height / (double)width;
    float q[16] = {};
    q[0] = a > 1.0 ? 1.0f : (float)a;
    q[5] = a > 1.0 ? (float)(1.0 / a) : 1.0f;
    double n = near_z, f = far_z, d = n - f;
    if (fov != 0.0) {
        double t = std::tan(fov / 2.0);
        q[10] = (float)(t * (n + f) / d);
        q[14] = (float)(-2.0 * t * n * f / d);
        q[11] = (float)-t;
        q[15] = 0.0f;
    } else {
        q[10] = (float)(-2.0 / d);
        q[14] = (float)((n + f) / d);
        q[11] = 0.0f;
        q[15] = 1.0f;
    }
    // NOTE: a non-finite field of view or depth, or one that overflows a float, is
    // refused like the zero divisions rather than handed to OpenGL.
    if (!std::all_of(q, q + 16, [](float x) { return std::isfinite(x); })) return false;
    std::copy(q, q + 16, p);
    return true;
}

// Model-view E x R x S, with the sines and cosines of the double angles kept as floats.
void build_modelview(float m[16], const eye_vector *eye_offset, const float target[3],
                     double model_scale, double azimuth, double dip) {
    float ca = (float)std::cos(azimuth), sa = (float)std::sin(azimuth);
    float cd = (float)std::cos(dip), sd = (float)std::sin(dip);

    float r[16];
    mat_identity(r, 4);
    r[0] = ca;
    r[4] = -sa;
    r[8] = 0.0f;
    r[1] = sa * cd;
    r[5] = ca * cd;
    r[9] = sd;
    r[2] = -sa * sd;
    r[6] = -ca * sd;
    r[10] = cd;

    float s[16];
    mat_identity(s, 4);
    float inverse_scale = (float)(1.0 / model_scale);
    s[0] = s[5] = s[10] = inverse_scale;
    for (int i = 0; i < 3; i++)
        s[12 + i] = (float)(-(double)target[i] / model_scale);

    float e[16];
    mat_identity(e, 4);
    e[12] = -eye_offset->pan_x;
    e[13] = -eye_offset->pan_y;
    e[14] = -eye_offset->distance;

    float rs[16];
    mat_product(rs, r, s);
    mat_product(m, e, rs);
}

// Loads the projection for the context's window; a refused one leaves the last in force.
void gxview(graphics_context *context, double fov, double near_z, double far_z) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxview()");
        return;
    }
    float p[16];
    bool built = build_projection(p, context->width, context->height, fov, near_z, far_z);
    gx_make_current(context);
    if (built) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(p);
        glMatrixMode(GL_MODELVIEW);
    }
    // NOTE: kept even when refused, so that a later resize builds from the latest camera.
    context->fov = (float)fov;
    context->near_z = (float)near_z;
    context->far_z = (float)far_z;
}

// Loads the model-view into the selected stack, then the clip-plane equations under it.
void gxmodel(graphics_context *context, const eye_vector *eye_offset, const float target[3],
             double model_scale, double azimuth, double dip, clip_set clips) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxmodel()");
        return;
    }
    build_modelview(context->modelview, eye_offset, target, model_scale, azimuth, dip);
    gx_make_current(context);
    glLoadMatrixf(context->modelview);
    // NOTE: the record holds six equations; a larger count must not read past them.
    int count = std::min(clips.clip_count, CLIP_PLANES_MAX);
    for (int i = 0; i < count; i++)
        glClipPlane((GLenum)gxclipplane(i), clips.clip_planes[i]);
}
