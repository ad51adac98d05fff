// What is drawn under one window pixel, found without touching the picture: each
// object drawn again as the paint draws it into the depth buffer alone, scissored to that
// pixel, and the nearest depth read back; the point's world coordinates from the depth
// through the projection and model-view in force.
#pragma once
#include "openglgx/context.h"
#include "openglgx/op_stream.h"

// Starts a pick at window pixel (x, y), counted from the window's top-left as the
// pointer reports it: colour writes off, depth writes on, everything outside the pixel
// scissored away. 0 (and nothing changed) for an invalid context, a context without a
// depth buffer or a pixel outside the window.
int gxpickbegin(graphics_context *context, int x, int y);
// Draws the stream as the paint does (its display list, or its lists and box buffers)
// at the pick's pixel on a depth cleared to the far end: 1 with the depth (0 to 1) of its
// nearest fragment there, 0 when it drew nothing there or has no list (a stream is never
// compiled here, but a stream of box runs may make its whole list, as gxdraw does when
// seen faces do not suffice).
int gxpickdepth(graphics_context *context, const op_stream *stream, float *depth);
// The depth the last paint left at the pick's pixel (read by gxpickbegin): 1 with it
// when something was drawn there with depth writes on, 0 where the paint drew nothing.
int gxpickpainted(float *depth);
// Ends the pick: the pixel's depth as the paint left it, and all the OpenGL state the pick
// and the lists changed (colour writes, scissor, line width, colour, lighting ...) as it
// was at gxpickbegin. The colour buffer was never written.
void gxpickend(graphics_context *context);
// The point at the centre of pixel (x, y) from the top-left, at the given depth, in the
// coordinates the ops were drawn in: 1, or 0 when the transforms cannot be inverted.
int gxunproject(graphics_context *context, int x, int y, float depth, double out[3]);
