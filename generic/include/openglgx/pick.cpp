// The pick pass: depth alone, one pixel, object by object; and the way back from a
// window depth to the point it came from.
#include "openglgx/pick.h"

#include <GL/gl.h>

#include <cmath>

#include "generic/utils/diagnostics.h"
#include "openglgx/renderer.h"

namespace {

int pick_x, pick_y;  // the pick's pixel, from the window's bottom-left as OpenGL counts
GLfloat paint_depth; // the depth the paint left at that pixel, put back at the end

// a x b for column-major 4 x 4 matrices, in double precision.
void product(double c[16], const double a[16], const double b[16]) {
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[col * 4 + k];
            c[col * 4 + row] = sum;
        }
}

// The inverse of m by Gauss-Jordan elimination with partial pivoting; false when singular.
bool invert(const double m[16], double out[16]) {
    double a[4][8];
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++) {
            a[row][col] = m[col * 4 + row];
            a[row][col + 4] = row == col ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; col++) {
        int pivot = col;
        for (int row = col + 1; row < 4; row++)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        if (!(std::fabs(a[pivot][col]) > 0.0)) return false;
        for (int k = 0; k < 8; k++) {
            double t = a[col][k];
            a[col][k] = a[pivot][k];
            a[pivot][k] = t;
        }
        double scale = 1.0 / a[col][col];
        for (int k = 0; k < 8; k++)
            a[col][k] *= scale;
        for (int row = 0; row < 4; row++) {
            if (row == col) continue;
            double f = a[row][col];
            for (int k = 0; k < 8; k++)
                a[row][k] -= f * a[col][k];
        }
    }
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++)
            out[col * 4 + row] = a[row][col + 4];
    return true;
}

// The far end the depth buffer is cleared to, as the paint clears it.
double far_depth() {
    GLdouble range[2];
    glGetDoublev(GL_DEPTH_RANGE, range);
    return range[1];
}

// Sets the depth of the pick's pixel (the scissor keeps the clear to it).
void set_pixel_depth(double depth) {
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
}

} // namespace

int gxpickbegin(graphics_context *context, int x, int y) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxpickbegin()");
        return 0;
    }
    if (!(context->mode & GX_MODE_DEPTH)) return 0;
    if (x < 0 || y < 0 || x >= context->width || y >= context->height) return 0;
    gx_make_current(context);
    pick_x = x;
    pick_y = context->height - 1 - y;
    // NOTE: the lists leave their state behind them (line width, point size, colour,
    // lighting); all of it goes back at the end, so the next paint starts as it would
    // have without the pick.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
    glScissor(pick_x, pick_y, 1, 1);
    glEnable(GL_SCISSOR_TEST);
    glReadPixels(pick_x, pick_y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &paint_depth);
    return 1;
}

int gxpickdepth(graphics_context *context, const op_stream *stream, float *depth) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxpickdepth()");
        return 0;
    }
    if (stream->display_list == 0) return 0;
    set_pixel_depth(far_depth());
    // NOTE: drawn as the paint draws it: a stream with runs of boxes is lists and buffer
    // objects, not one list (and may compile its whole list on the first need here).
    gxdraw(context, const_cast<op_stream *>(stream));
    GLfloat value = 1.0f;
    glReadPixels(pick_x, pick_y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
    if (!(value < (GLfloat)far_depth())) return 0;
    *depth = value;
    return 1;
}

int gxpickpainted(float *depth) {
    if (!(paint_depth < (GLfloat)far_depth())) return 0;
    *depth = paint_depth;
    return 1;
}

void gxpickend(graphics_context *context) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxpickend()");
        return;
    }
    // NOTE: the pixel gets the paint's depth back, so the depth buffer is as the paint
    // left it; then every piece of state the pick or the lists changed.
    set_pixel_depth(paint_depth);
    glPopAttrib();
}

int gxunproject(graphics_context *context, int x, int y, float depth, double out[3]) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxunproject()");
        return 0;
    }
    gx_make_current(context);
    GLdouble projection[16], modelview[16], range[2];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_DEPTH_RANGE, range);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double both[16], inverse[16];
    product(both, projection, modelview);
    if (!invert(both, inverse) || viewport[2] <= 0 || viewport[3] <= 0 || range[1] == range[0])
        return 0;
    // The pixel's centre and the depth in normalised device coordinates.
    double gl_y = (double)(context->height - 1 - y);
    double ndc[4] = {2.0 * ((double)x + 0.5 - viewport[0]) / viewport[2] - 1.0,
                     2.0 * (gl_y + 0.5 - viewport[1]) / viewport[3] - 1.0,
                     2.0 * ((double)depth - range[0]) / (range[1] - range[0]) - 1.0, 1.0};
    double p[4];
    for (int row = 0; row < 4; row++) {
        p[row] = 0.0;
        for (int k = 0; k < 4; k++)
            p[row] += inverse[k * 4 + row] * ndc[k];
    }
    if (!(std::fabs(p[3]) > 0.0)) return 0;
    for (int i = 0; i < 3; i++)
        out[i] = p[i] / p[3];
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}
