// One freeglut window with a gx context, for tests and benchmarks that draw in their own
// process and read the frame buffer back. The window is made once per process: GLUT
// starts once, with a fake command line, on an X server of the program's own when one
// can be started, else on the one DISPLAY names.
#pragma once
#include <GL/freeglut.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "openglgx/gx.h"
#include "tests/support/private_x_server.h"
#include "tests/support/x11_probe.h"

constexpr int GL_WINDOW_SIZE = 200; // the window is square, so eye x and y span -1..1

// The process's test window and what its callbacks have seen.
struct gl_window_record {
    int window;                        // GLUT window id; 0 when there is none
    graphics_context *context;         // opened on the window after its first exposure
    int visibility_calls;              // visibility callbacks received
    int last_visibility;               // state of the last one
    bool shown;                        // one of them said GLUT_VISIBLE
    int reshape_calls;                 // reshape callbacks received
    int reshape_width, reshape_height; // size the last one gave
    bool tried;                        // opening has been attempted
};

// Title of the window, with the process id so that tests run side by side tell their
// windows apart on the X server.
inline const char *gl_window_title() {
    static char title[64];
    if (!title[0]) std::snprintf(title, sizeof title, "gx test window %d", (int)getpid());
    return title;
}

inline gl_window_record &gl_window() {
    static gl_window_record record = {};
    return record;
}

inline void gl_window_visibility(int state) {
    gl_window().visibility_calls++;
    gl_window().last_visibility = state;
    if (state == GLUT_VISIBLE) gl_window().shown = true;
}

inline void gl_window_reshape(int width, int height) {
    gl_window().reshape_calls++;
    gl_window().reshape_width = width;
    gl_window().reshape_height = height;
}

// Drawing happens in the tests themselves; GLUT only insists on having a display callback.
inline void gl_window_display() {}

// Processes GLUT events until the window has been shown, for up to timeout_ms.
inline void gl_pump_until_visible(int timeout_ms) {
    int start = glutGet(GLUT_ELAPSED_TIME);
    while (!gl_window().shown && glutGet(GLUT_ELAPSED_TIME) - start < timeout_ms)
        glutMainLoopEvent();
    // NOTE: a few more rounds let the reshape that follows the mapping arrive too.
    for (int i = 0; i < 10; i++)
        glutMainLoopEvent();
}

// The window, shown and with a double-buffered, depth-buffered context; none without X.
// NOTE: a private server keeps test programs run side by side from covering each other's
// windows; without one (no Xvfb) the window goes on the server DISPLAY names.
inline graphics_context *gl_window_open() {
    gl_window_record &record = gl_window();
    if (record.tried) return record.context;
    record.tried = true;
    ensure_private_x_server();
    // NOTE: GLUT would end the process without a server, so one is asked for first.
    Display *probe = x_probe_display();
    if (!probe) return nullptr;

    static char program[] = "gx_test";
    static char *argv[] = {program, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    // NOTE: the probe stays connected until GLUT has its own connection: a server that has
    // just answered a round trip takes the next connection at once, whereas one that is
    // still closing a connection may refuse it, and GLUT ends the process then.
    XCloseDisplay(probe);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(GL_WINDOW_SIZE, GL_WINDOW_SIZE);
    // NOTE: test programs sharing one server each take a place of their own on the screen,
    // so that their windows rarely cover one another.
    int place = (int)(getpid() % 30);
    glutInitWindowPosition(place % 6 * (GL_WINDOW_SIZE + 10), place / 6 * (GL_WINDOW_SIZE + 10));
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    record.window = glutCreateWindow(gl_window_title());
    if (record.window == 0) return nullptr;
    glutDisplayFunc(gl_window_display);
    gxcallbacks(record.window, 0, gl_window_visibility, gl_window_reshape);
    gl_pump_until_visible(5000);
    record.context = gxopen(record.window, GX_MODE_DOUBLE | GX_MODE_DEPTH, nullptr);
    return record.context;
}

// The camera every drawing test starts from: a parallel projection whose eye x and y
// span -1..1 across the square window, looking down the model's -z at target.
inline void gl_parallel_view(graphics_context *context, const float target[3], double scale,
                             double azimuth, double dip) {
    gxview(context, 0.0, 100.0, -100.0);
    const eye_vector no_offset = {0.0f, 0.0f, 0.0f};
    clip_set no_clips = {};
    gxmodel(context, &no_offset, target, scale, azimuth, dip, no_clips);
}

// Every piece of process-wide gx and OpenGL state the tests change, back to its start.
inline void gl_scene_reset(graphics_context *context) {
    palette_reset();
    lights_reset();
    block_state_reset();
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    gl_parallel_view(context, origin, 1.0, 0.0, 0.0);
    // NOTE: the lights are given under the identity model-view just loaded, as gxopen does.
    gxloadlights();
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_FLAT);
    gx_flat_material();
    glLineWidth(1.0f);
    glPointSize(1.0f);
    gxclipoff(6);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gxsetmode(context, GX_MODE_DOUBLE | GX_MODE_DEPTH);
    gxclear(context);
}

// A copy of the back buffer, rows from the bottom as OpenGL counts them.
struct gl_image {
    int width, height;
    std::vector<unsigned char> rgb;

    const unsigned char *at(int x, int y) const { return &rgb[3 * ((size_t)y * width + x)]; }
};

// Reads the whole back buffer after the drawing so far has finished.
inline gl_image gl_read_back(const graphics_context *context) {
    gl_image image = {context->width, context->height, {}};
    image.rgb.resize(3 * (size_t)image.width * image.height);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    return image;
}

// Whether a pixel is drawn on the black clear colour (any channel above the noise).
inline bool gl_lit(const gl_image &image, int x, int y) {
    const unsigned char *p = image.at(x, y);
    return p[0] > 8 || p[1] > 8 || p[2] > 8;
}

// Bounding box of the lit pixels; count 0 when nothing is lit.
struct gl_extent {
    int count;
    int x0, y0, x1, y1; // inclusive pixel columns and rows
};

inline gl_extent gl_lit_extent(const gl_image &image) {
    gl_extent e = {0, image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            if (!gl_lit(image, x, y)) continue;
            e.count++;
            if (x < e.x0) e.x0 = x;
            if (x > e.x1) e.x1 = x;
            if (y < e.y0) e.y0 = y;
            if (y > e.y1) e.y1 = y;
        }
    return e;
}

// The pixel column (or row) where eye x (or y) in -1..1 falls on the square window.
inline double gl_pixel_of(double eye, int size) {
    return (eye + 1.0) * 0.5 * size;
}
