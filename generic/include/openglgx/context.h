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

// Opens a context on a shown window (OpenGL set-up once per process, lights, provisional
// camera, cleared and swapped frame); none, with ERR_GX_NO_MEMORY noted, when memory is short.
// The third argument is accepted and not used.
graphics_context *gxopen(int window, int mode, const char *ignored);
// The OpenGL state every context relies on: clear colour, colour material, flat material,
// blend function, both lights, depth range. Sets gl_ready.
void gxinit(int window);
// Draw buffer from GX_MODE_DOUBLE, depth test from GX_MODE_DEPTH; keeps mode.
void gxsetmode(graphics_context *context, int mode);
// The mode last set; 0 for an invalid context.
int gxgetmode(const graphics_context *context);
// New viewport and a projection for its aspect; 1, or 0 for an invalid context.
int gxresize(graphics_context *context, int window, int width, int height);
// Clears colour (and depth when depth-buffered); the current colour becomes opaque black.
void gxclear(graphics_context *context);
// Swaps the buffers of a double-buffered context; nothing otherwise.
void gxswap(graphics_context *context);
// Marks the context closed and frees it.
void gxclose(graphics_context *context);

// Clip-plane switches over planes 0 to count - 1; a count of 0 or less does nothing.
int gxclipplane(int index); // OpenGL enumerant: 1..5 give planes 1..5, anything else plane 0
void gxclipon(int count);
void gxclipoff(int count);
void gxcliptoggle(int count);
bool gxclipenabled(); // is clip plane 0 enabled (the options menu's label follows it)

// The transparent pass's state: blending on and depth writes off, then back again.
void gxblendbegin();
void gxblendend();

// Polygon mode, read back as the back-face mode.
enum gx_polygon_mode { GX_POLY_POINT, GX_POLY_LINE, GX_POLY_FILL, GX_POLY_OTHER };
gx_polygon_mode gxpolygonmode();
void gxfilltoggle();

// Registers the visibility and reshape callbacks for window; 0 for window 0.
int gxcallbacks(int window, int mode, void (*visibility)(int), void (*reshape)(int, int));
