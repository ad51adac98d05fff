// The overlay over the finished frame: anchors projected through the camera in force,
// then texts and markers drawn in window pixels and lines through the camera itself.
#include "openglgx/overlay_draw.h"

#include <GL/gl.h>

#include <cmath>

#include "generic/utils/diagnostics.h"
#include "openglgx/colour_table.h"
#include "openglgx/surface.h"

namespace {

// The camera in force: the product of projection and model-view, and the viewport.
struct projector {
    double both[16]; // column-major
    double viewport[4];
    int height;
};

projector projector_of(const graphics_context *context) {
    projector p;
    GLdouble projection[16], modelview[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++)
                sum += projection[k * 4 + row] * modelview[col * 4 + k];
            p.both[col * 4 + row] = sum;
        }
    for (int i = 0; i < 4; i++)
        p.viewport[i] = viewport[i];
    p.height = context->height;
    return p;
}

// Where an anchor lands, in window coordinates from the bottom-left as OpenGL counts them:
// false for a world point behind the eye or one that is not finite.
bool place_of(const projector &p, const overlay_item &item, const double a[3], double out[2]) {
    if (item.place == OVERLAY_WINDOW) {
        out[0] = a[0];
        out[1] = p.height - a[1];
        return std::isfinite(out[0]) && std::isfinite(out[1]);
    }
    double clip[4];
    for (int row = 0; row < 4; row++)
        clip[row] =
            p.both[row] * a[0] + p.both[4 + row] * a[1] + p.both[8 + row] * a[2] + p.both[12 + row];
    if (!(clip[3] > 0)) return false;
    out[0] = p.viewport[0] + (clip[0] / clip[3] + 1) * 0.5 * p.viewport[2];
    out[1] = p.viewport[1] + (clip[1] / clip[3] + 1) * 0.5 * p.viewport[3];
    // NOTE: far outside the window a point is of no use and would overflow the raster
    // position's move.
    return std::fabs(out[0]) < 1e6 && std::fabs(out[1]) < 1e6;
}

void set_colour(int index) {
    glColor4fv(palette_lookup(index));
}

// Text rows from (x, y): the raster position is made valid at the window's corner and
// moved from there, so a row that starts outside the window still shows its part inside.
void draw_text(const overlay_item &item, double x, double y) {
    set_colour(item.colour);
    int row = 0;
    const char *c = item.text;
    while (*c) {
        glRasterPos2i(0, 0);
        glBitmap(0, 0, 0, 0, (GLfloat)std::floor(x + item.dx),
                 (GLfloat)std::floor(y - item.dy - row * OVERLAY_ROW_PIXELS), nullptr);
        for (; *c && *c != '\n'; c++)
            gx_surface_glyph((unsigned char)*c);
        if (*c == '\n') c++;
        row++;
    }
}

// A square about the pixel the anchor falls in, so an odd size has that pixel in its middle.
void draw_marker(const overlay_item &item, double x, double y) {
    set_colour(item.colour);
    x = std::floor(x) + 0.5;
    y = std::floor(y) + 0.5;
    double h = (item.size > 0 ? item.size : 1) / 2.0;
    glRectd(x - h, y - h, x + h, y + h);
}

// Window pixels one for one: an orthographic projection over the window, no model transform.
void window_matrices(const graphics_context *context) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, context->width, 0, context->height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A line between world points goes through the camera, so the near plane cuts it where
// one end lies behind the eye; between window pixels it is drawn in window space.
void draw_line(const graphics_context *context, const projector &p, const overlay_item &item,
               const GLdouble projection[16], const GLdouble modelview[16]) {
    double at[2], to[2];
    if (item.place == OVERLAY_WINDOW &&
        !(place_of(p, item, item.a, at) && place_of(p, item, item.b, to)))
        return;
    set_colour(item.colour);
    glLineWidth((GLfloat)(item.size > 0 ? item.size : 1));
    if (item.place == OVERLAY_WORLD) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(modelview);
    }
    glBegin(GL_LINES);
    if (item.place == OVERLAY_WORLD) {
        glVertex3dv(item.a);
        glVertex3dv(item.b);
    } else {
        glVertex2dv(at);
        glVertex2dv(to);
    }
    glEnd();
    if (item.place == OVERLAY_WORLD) window_matrices(context);
}

} // namespace

void gxoverlay(graphics_context *context, const overlay_item *items, int count) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxoverlay()");
        return;
    }
    if (count <= 0) return;
    gx_make_current(context);
    projector p = projector_of(context);
    GLdouble projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT |
                 GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_LINE_SMOOTH);
    for (int i = 0; i < 6; i++)
        glDisable(GL_CLIP_PLANE0 + i);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    window_matrices(context);
    for (int i = 0; i < count; i++) {
        const overlay_item &item = items[i];
        double at[2];
        switch (item.kind) {
        case OVERLAY_TEXT:
            if (place_of(p, item, item.a, at)) draw_text(item, at[0], at[1]);
            break;
        case OVERLAY_MARKER:
            if (place_of(p, item, item.a, at)) draw_marker(item, at[0], at[1]);
            break;
        case OVERLAY_LINE:
            draw_line(context, p, item, projection, modelview);
            break;
        }
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}
