// The kept frame: the back buffer's colours copied after a full paint and put back later,
// into a texture (copied and drawn without leaving the GL) or into memory.
#include "openglgx/kept_frame.h"

#include <GL/gl.h>

#include <cstdlib>

#include "generic/utils/diagnostics.h"

namespace {

struct kept_frame {
    gx_frame_method method = GX_FRAME_PIXELS; // of the next keep
    int kept = 0;                             // a copy is held, made the way kept_method says
    gx_frame_method kept_method = GX_FRAME_PIXELS;
    int width = 0, height = 0;       // the window's size when it was kept
    GLuint texture = 0;              // the texture name, made at the first keep
    int texture_side[2] = {0, 0};    // the texture's power-of-two size
    unsigned char *pixels = nullptr; // RGBA rows from the bottom, for GX_FRAME_PIXELS
};
kept_frame frame;

// The least power of two at or above n.
int power_of_two(int n) {
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Window pixels one for one: an orthographic projection over the viewport and no model
// transform, with everything that could change a fragment's colour off. Undone by leave.
void enter_window_space(const graphics_context *context) {
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_POLYGON_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_COLOR_LOGIC_OP);
    for (int i = 0; i < 6; i++)
        glDisable(GL_CLIP_PLANE0 + i);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, context->width, 0, context->height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void leave_window_space() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

// The texture copy: a power-of-two texture (OpenGL 1.1 takes no other) holding the
// window in its lower left part.
int keep_texture(const graphics_context *context) {
    int side[2] = {power_of_two(context->width), power_of_two(context->height)};
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (side[0] > largest || side[1] > largest) return 0;
    if (frame.texture == 0) glGenTextures(1, &frame.texture);
    glBindTexture(GL_TEXTURE_2D, frame.texture);
    if (side[0] != frame.texture_side[0] || side[1] != frame.texture_side[1]) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side[0], side[1], 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        frame.texture_side[0] = side[0];
        frame.texture_side[1] = side[1];
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, context->width, context->height);
    return glGetError() == GL_NO_ERROR;
}

void put_texture(const graphics_context *context) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, frame.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // NOTE: texel i's centre lands on pixel i's centre, so nearest sampling gives every
    // pixel its own texel back.
    double s = (double)context->width / frame.texture_side[0];
    double t = (double)context->height / frame.texture_side[1];
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2i(0, 0);
    glTexCoord2d(s, 0);
    glVertex2i(context->width, 0);
    glTexCoord2d(s, t);
    glVertex2i(context->width, context->height);
    glTexCoord2d(0, t);
    glVertex2i(0, context->height);
    glEnd();
}

int keep_pixels(const graphics_context *context) {
    size_t bytes = (size_t)context->width * (size_t)context->height * 4;
    unsigned char *pixels = (unsigned char *)std::realloc(frame.pixels, bytes);
    if (!pixels) return 0;
    frame.pixels = pixels;
    glReadPixels(0, 0, context->width, context->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR;
}

void put_pixels(const graphics_context *context) {
    glRasterPos2i(0, 0);
    glDrawPixels(context->width, context->height, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels);
}

} // namespace

int gxframekeep(graphics_context *context) {
    frame.kept = 0;
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxframekeep()");
        return 0;
    }
    if (context->width <= 0 || context->height <= 0) return 0;
    gx_make_current(context);
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; i++) {
    }
    enter_window_space(context);
    gx_frame_method method = frame.method;
    int ok = method == GX_FRAME_TEXTURE && keep_texture(context);
    if (!ok) {
        // NOTE: a window wider than the largest texture is kept in memory.
        method = GX_FRAME_PIXELS;
        ok = keep_pixels(context);
    }
    leave_window_space();
    if (!ok) return 0;
    frame.kept = 1;
    frame.kept_method = method;
    frame.width = context->width;
    frame.height = context->height;
    return 1;
}

int gxframeput(graphics_context *context) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxframeput()");
        return 0;
    }
    if (!frame.kept || frame.width != context->width || frame.height != context->height) return 0;
    gx_make_current(context);
    enter_window_space(context);
    if (frame.kept_method == GX_FRAME_TEXTURE)
        put_texture(context);
    else
        put_pixels(context);
    leave_window_space();
    return 1;
}

void gxframedrop() {
    frame.kept = 0;
    std::free(frame.pixels);
    frame.pixels = nullptr;
}

void gxframemethod(gx_frame_method method) {
    frame.method = method;
    frame.kept = 0;
}
