// The off-screen surface on EGL's surfaceless platform (EGL_MESA_platform_surfaceless):
// a pixel buffer with a compatibility-profile OpenGL context, and the gx layer's surface
// calls answered for it.
#include "openglgx/offscreen/egl_surface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "openglgx/offscreen/freeglut_glyphs.h"
#include "openglgx/surface.h"

namespace {

// The open surface.
struct offscreen_record {
    EGLDisplay display; // the surfaceless platform's display; EGL_NO_DISPLAY when closed
    EGLSurface surface; // the pixel buffer
    EGLContext context; // the OpenGL context drawing into it
    int width, height;  // the buffer's size in pixels
};
offscreen_record offscreen = {EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT, 0, 0};

// The surfaceless display once initialised; kept until the process ends.
EGLDisplay initialised_display = EGL_NO_DISPLAY;

char last_error[256] = "";

// Notes why the open failed, with EGL's error code, and gives 0.
int open_failed(const char *what) {
    std::snprintf(last_error, sizeof last_error, "%s (EGL error 0x%04x)", what,
                  (unsigned)eglGetError());
    offscreen_surface_close();
    return 0;
}

// The display of the surfaceless platform, or EGL_NO_DISPLAY.
EGLDisplay surfaceless_display() {
    const char *extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless"))
        return EGL_NO_DISPLAY;
    auto get_display =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!get_display) return EGL_NO_DISPLAY;
    return get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// Ends the display at the process's end, and with it the software renderer's threads.
// NOTE: run before the leak checker of the sanitized build, which stops every thread to
// look at memory and has been seen to crash doing so on the renderer's threads.
void end_display() {
    if (initialised_display == EGL_NO_DISPLAY) return;
    offscreen_surface_close();
    eglTerminate(initialised_display);
    eglReleaseThread();
    initialised_display = EGL_NO_DISPLAY;
}

} // namespace

int offscreen_surface_open(int width, int height) {
    offscreen_surface_close();
    // NOTE: the display is initialised once per process (loading the software renderer
    // is most of a picture's fixed cost) and kept for later pictures.
    if (initialised_display == EGL_NO_DISPLAY) {
        EGLDisplay display = surfaceless_display();
        if (display == EGL_NO_DISPLAY)
            return open_failed("no EGL display on the surfaceless platform");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor))
            return open_failed("EGL could not be initialised");
        initialised_display = display;
        static bool end_registered = false;
        if (!end_registered) std::atexit(end_display);
        end_registered = true;
    }
    offscreen.display = initialised_display;
    // NOTE: the window's visual under Xvfb: 8 bits a channel with alpha and a 24-bit
    // depth buffer, so depth ties fall the same way.
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_ALPHA_SIZE,
                                        8,
                                        EGL_DEPTH_SIZE,
                                        24,
                                        EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    if (!eglChooseConfig(offscreen.display, config_attributes, &config, 1, &configs) || configs < 1)
        return open_failed("no EGL configuration with RGBA and a depth buffer");
    const EGLint buffer_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    offscreen.surface = eglCreatePbufferSurface(offscreen.display, config, buffer_attributes);
    if (offscreen.surface == EGL_NO_SURFACE) return open_failed("no EGL pixel buffer");
    if (!eglBindAPI(EGL_OPENGL_API)) return open_failed("EGL offers no desktop OpenGL");
    offscreen.context = eglCreateContext(offscreen.display, config, EGL_NO_CONTEXT, nullptr);
    if (offscreen.context == EGL_NO_CONTEXT) return open_failed("no OpenGL context");
    if (!eglMakeCurrent(offscreen.display, offscreen.surface, offscreen.surface, offscreen.context))
        return open_failed("the OpenGL context could not be made current");
    offscreen.width = width;
    offscreen.height = height;
    last_error[0] = 0;
    return 1;
}

int offscreen_surface_read(unsigned char *rgb) {
    if (offscreen.context == EGL_NO_CONTEXT) return 0;
    glFinish();
    GLint draw_buffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
    glReadBuffer((GLenum)draw_buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const int w = offscreen.width, h = offscreen.height;
    std::vector<unsigned char> rows((size_t)w * h * 3);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's rows run from the bottom; the picture's from the top.
    const size_t stride = (size_t)w * 3;
    for (int y = 0; y < h; y++)
        std::memcpy(rgb + (size_t)y * stride, rows.data() + (size_t)(h - 1 - y) * stride, stride);
    return 1;
}

void offscreen_surface_close() {
    if (offscreen.display != EGL_NO_DISPLAY) {
        eglMakeCurrent(offscreen.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (offscreen.context != EGL_NO_CONTEXT)
            eglDestroyContext(offscreen.display, offscreen.context);
        if (offscreen.surface != EGL_NO_SURFACE)
            eglDestroySurface(offscreen.display, offscreen.surface);
    }
    offscreen = {EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT, 0, 0};
}

const char *offscreen_surface_error() {
    return last_error;
}

const char *offscreen_surface_renderer() {
    if (offscreen.context == EGL_NO_CONTEXT) return "";
    const GLubyte *name = glGetString(GL_RENDERER);
    return name ? (const char *)name : "";
}

// The gx layer's surface calls, for the one off-screen surface.

int gx_surface_current() {
    return offscreen.context != EGL_NO_CONTEXT ? OFFSCREEN_SURFACE_ID : 0;
}

void gx_surface_select(int surface) {
    (void)surface; // one surface, current from its opening to its closing
}

void gx_surface_size(int *width, int *height) {
    *width = offscreen.width;
    *height = offscreen.height;
}

void gx_surface_swap() {
    // NOTE: a pixel buffer has no front buffer to show; the read waits for the drawing.
}

void gx_surface_callbacks(void (*visibility)(int), void (*reshape)(int, int)) {
    (void)visibility; // nothing is shown, hidden or resized by a user
    (void)reshape;
}

void gx_surface_glyph(unsigned char code) {
    freeglut_glyph(code);
}
