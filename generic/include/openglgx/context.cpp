// The graphics context: opening a context on a surface (a GLUT window, or an off-screen
// buffer) with the once-per-process OpenGL set-up, the display mode, viewport, clear and swap, the
// clip-plane and polygon-mode switches, and the registration of a window's callbacks.
#include "openglgx/context.h"

#include <GL/gl.h>

#include <cstdlib>

#include "generic/math/angles.h"
#include "generic/math/matrix.h"
#include "generic/utils/diagnostics.h"
#include "openglgx/lights.h"
#include "openglgx/surface.h"
#include "openglgx/transforms.h"

int gl_ready = 0;

namespace {

// The depth range every depth-buffered context uses; the far value is the clear depth.
constexpr double depth_near = 0.0;
constexpr double depth_far = 1.0;

// The provisional field of view gxopen loads: 40 degrees in radians, as a float.
constexpr float provisional_fov = DEFAULT_FOV;

} // namespace

// Present and holding the open magic.
bool gx_valid(const graphics_context *context) {
    return context && context->magic == GX_MAGIC_OPEN;
}

// Makes the context's window current, selecting it only when it is not already.
void gx_make_current(const graphics_context *context) {
    if (gx_surface_current() != context->window) gx_surface_select(context->window);
}

// Opens a context on window: OpenGL set-up once, lights, provisional camera, cleared frame.
graphics_context *gxopen(int window, int mode, const char *ignored) {
    (void)ignored;
    if (!gl_ready) gxinit(window);

    graphics_context *context =
        static_cast<graphics_context *>(std::calloc(1, sizeof(graphics_context)));
    if (!context) {
        NOTE_ERROR(ERR_GX_NO_MEMORY, "gxopen()");
        return nullptr;
    }
    context->window = window;
    gx_make_current(context);
    glMatrixMode(GL_MODELVIEW);
    context->magic = GX_MAGIC_OPEN;

    gx_surface_size(&context->width, &context->height);
    mat_identity(context->modelview, 4);

    gxloadlights();
    // NOTE: the caller replaces this projection with its camera's at once; it only
    // gives the context a usable projection and stored values until then.
    gxview(context, provisional_fov, 1.0, -1.0);
    const eye_vector no_offset = {0.0f, 0.0f, 0.0f};
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    clip_set no_clips = {};
    gxmodel(context, &no_offset, origin, 1.0, 0.0, 0.0, no_clips);

    gxsetmode(context, mode);
    gxclear(context);
    gxswap(context);
    return context;
}

// The OpenGL state every context relies on, set once per process.
void gxinit(int window) {
    if (gx_surface_current() != window) gx_surface_select(window);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    gx_base_material();
    gx_flat_material();
    glShadeModel(GL_FLAT);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);

    gxloadlights();
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    // NOTE: GL_LIGHTING stays off; the renderer turns it on around lit primitives only.

    glDepthRange(depth_near, depth_far);
    gl_ready = 1;
}

// Draw buffer and depth test from the mode bits; the caller has made the window current.
void gxsetmode(graphics_context *context, int mode) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxsetmode()");
        return;
    }
    glDrawBuffer((mode & GX_MODE_DOUBLE) ? GL_BACK : GL_FRONT);
    if (mode & GX_MODE_DEPTH) {
        glDepthRange(depth_near, depth_far);
        glDepthFunc(GL_LESS);
        glEnable(GL_DEPTH_TEST);
    } else {
        glDepthFunc(GL_ALWAYS);
        glDisable(GL_DEPTH_TEST);
    }
    context->mode = mode;
}

// The mode bits last set; 0 for an invalid context.
int gxgetmode(const graphics_context *context) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxgetmode()");
        return 0;
    }
    return context->mode;
}

// New viewport size, and the projection rebuilt for its aspect ratio.
int gxresize(graphics_context *context, int window, int width, int height) {
    (void)window;
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxresize()");
        return 0;
    }
    context->width = width;
    context->height = height;
    gx_make_current(context);
    glFlush();
    glViewport(0, 0, width, height);
    gxview(context, context->fov, context->near_z, context->far_z);
    return 1;
}

// Clears the frame (and the depth buffer when depth-buffered); current colour opaque black.
void gxclear(graphics_context *context) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxclear()");
        return;
    }
    gx_make_current(context);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    if (context->mode & GX_MODE_DEPTH) {
        glClearDepth(depth_far);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

// Shows the back buffer of a double-buffered context; a single-buffered one does nothing.
void gxswap(graphics_context *context) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxswap()");
        return;
    }
    if (!(context->mode & GX_MODE_DOUBLE)) return;
    gx_make_current(context);
    gx_surface_swap();
}

// Marks the record closed and frees it.
void gxclose(graphics_context *context) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxclose()");
        return;
    }
    // NOTE: the closed mark is the record's last contents: a copy of the record, or its
    // memory until it is reused, no longer passes gx_valid as an open context.
    context->magic = GX_MAGIC_CLOSED;
    std::free(context);
}

// Planes 1 to 5 by index; every other index plane 0.
int gxclipplane(int index) {
    return index >= 1 && index <= 5 ? GL_CLIP_PLANE0 + index : GL_CLIP_PLANE0;
}

// Enables planes 0 to count - 1.
void gxclipon(int count) {
    for (int i = 0; i < count; i++)
        glEnable((GLenum)gxclipplane(i));
}

// Disables planes 0 to count - 1.
void gxclipoff(int count) {
    for (int i = 0; i < count; i++)
        glDisable((GLenum)gxclipplane(i));
}

// Planes 0 to count - 1 off when plane 0 is on, else on.
void gxcliptoggle(int count) {
    if (gxclipenabled())
        gxclipoff(count);
    else
        gxclipon(count);
}

// Whether clip plane 0 is enabled.
bool gxclipenabled() {
    return glIsEnabled(GL_CLIP_PLANE0) == GL_TRUE;
}

namespace {

// The back-face polygon mode as OpenGL reports it.
GLint back_face_mode() {
    GLint modes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    return modes[1];
}

} // namespace

// The back-face polygon mode as one of the enum's values.
gx_polygon_mode gxpolygonmode() {
    switch (back_face_mode()) {
    case GL_POINT:
        return GX_POLY_POINT;
    case GL_LINE:
        return GX_POLY_LINE;
    case GL_FILL:
        return GX_POLY_FILL;
    default:
        return GX_POLY_OTHER;
    }
}

// Outlined polygons become filled (points too), filled ones outlined, for both faces.
void gxfilltoggle() {
    GLint mode = back_face_mode();
    if (mode == GL_POINT || mode == GL_LINE)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    else if (mode == GL_FILL)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    else
        glPolygonMode(GL_FRONT_AND_BACK, (GLenum)mode);
}

// Registers the given callbacks for window; 0 and nothing registered for window 0.
int gxcallbacks(int window, int mode, void (*visibility)(int), void (*reshape)(int, int)) {
    (void)mode;
    if (window == 0) return 0;
    if (gx_surface_current() != window) gx_surface_select(window);
    gx_surface_callbacks(visibility, reshape);
    return window;
}

// Blending on, depth writes off: transparent objects blend over what is drawn and hide
// nothing behind them.
void gxblendbegin() {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
}

// Depth writes on, blending off, as every other pass expects.
void gxblendend() {
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}
