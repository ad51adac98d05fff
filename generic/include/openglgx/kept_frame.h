// A copy of the finished frame's colours, kept after a full paint so that a later frame
// that changes only what is drawn over the scene puts the copy back instead of playing
// the scene again. Nothing is kept until the first gxframekeep.
#pragma once
#include "openglgx/context.h"

// How the copy is kept and put back. On Mesa's software renderer an 800 x 600 frame
// costs about 1.0 ms to read and 1.4 ms to draw back as pixels, 3.5 ms to copy into a
// texture and 1.2 ms to draw back from it (orv_bench_overlay): pixels are the default.
enum gx_frame_method {
    GX_FRAME_PIXELS = 0,  // read into memory, put back with glDrawPixels (default)
    GX_FRAME_TEXTURE = 1, // copied into a texture, put back as one textured square
};

// Copies the colours of the buffer being drawn into (the back buffer) as they are now:
// 1, or 0 (nothing kept) for an invalid context or when memory is short.
int gxframekeep(graphics_context *context);
// Puts the kept colours back into the buffer being drawn into, every pixel as it was,
// the depth buffer untouched: 1, or 0 when nothing is kept or the window's size changed.
int gxframeput(graphics_context *context);
// Forgets the copy and frees its memory (the one texture stays for the next keep);
// needs no context.
void gxframedrop();
// Chooses the method of the next gxframekeep (a copy kept the other way is dropped);
// for comparing the two.
void gxframemethod(gx_frame_method method);
