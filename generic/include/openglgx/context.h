// The graphics context: the per-window gx state opened at the window's first
// exposure, and the operations around drawing (mode, viewport, clear, swap,
// clip-plane and polygon-mode switches, callback registration).
#pragma once
#include <cstdint>

constexpr uint32_t GX_MAGIC_OPEN = 0xFFFF2152u;   // bitwise complement of 0x0000DEAD
constexpr uint32_t GX_MAGIC_CLOSED = 0x0000DEADu; // written by gxclose before freeing

// Display-mode bits the context acts on (the GLUT values).
constexpr int GX_MODE_DOUBLE = 2;
constexpr int GX_MODE_DEPTH = 16;

struct graphics_context {
    uint32_t magic;           // GX_MAGIC_OPEN while open
    int window;               // GLUT window id drawn into
    int mode;                 // display-mode bits; GX_MODE_DOUBLE and GX_MODE_DEPTH act
    int height, width;        // viewport size in pixels
    float fov, near_z, far_z; // projection values of the last gxview, for gxresize
    float modelview[16];      // model-view last loaded by gxmodel, column-major
};

extern int gl_ready; // gxinit has run (once per process)

// Present and open. Every operation taking a context checks this first and notes
// "%s: bad descriptor" (ERR_GX_BAD_DESCRIPTOR) with its own subject when it fails.
bool gx_valid(const graphics_context *context);
// Makes the context's window current unless it already is.
void gx_make_current(const graphics_context *context);

graphics_context *gxopen(int window, int mode, const char *ignored);
void gxinit(int window);
void gxsetmode(graphics_context *context, int mode);
int gxgetmode(const graphics_context *context);
int gxresize(graphics_context *context, int window, int width, int height);
void gxclear(graphics_context *context);
void gxswap(graphics_context *context);
void gxclose(graphics_context *context);

// Clip-plane switches over planes 0 to count - 1; a count of 0 or less does nothing.
int gxclipplane(int index); // OpenGL enumerant: 1..5 give planes 1..5, anything else plane 0
void gxclipon(int count);
void gxclipoff(int count);
void gxcliptoggle(int count);
bool gxclipenabled(); // is clip plane 0 enabled (the options menu's label follows it)

// Polygon mode, read back as the back-face mode.
enum gx_polygon_mode { GX_POLY_POINT, GX_POLY_LINE, GX_POLY_FILL, GX_POLY_OTHER };
gx_polygon_mode gxpolygonmode();
void gxfilltoggle();

// Registers the visibility and reshape callbacks for window; 0 for window 0.
int gxcallbacks(int window, int mode, void (*visibility)(int), void (*reshape)(int, int));
