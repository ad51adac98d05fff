// The surface the gx layer draws on: a GLUT window in the viewer, an off-screen buffer
// for pictures made in memory. The context and the renderer reach the window system
// only through these calls; a program links one implementation with the rest of the gx
// layer (orv_gx: glut_surface.cpp; orv_gx_offscreen: offscreen/egl_surface.cpp).
#pragma once

// The surface drawn into now (a GLUT window id); 0 when there is none.
int gx_surface_current();
// Makes surface the one drawn into.
void gx_surface_select(int surface);
// The current surface's size in pixels.
void gx_surface_size(int *width, int *height);
// Shows what was drawn into the current surface's back buffer.
void gx_surface_swap();
// Registers the current surface's visibility and reshape callbacks (none: left as they are).
void gx_surface_callbacks(void (*visibility)(int), void (*reshape)(int, int));
// Draws one glyph of the label font (Helvetica 12, Latin-1) at the raster position and
// moves the raster position past it; codes 0 draws nothing.
void gx_surface_glyph(unsigned char code);
