// The off-screen surface: an OpenGL context of Mesa's on an EGL pixel buffer of the
// surfaceless platform, which needs no X server, no window system and no device node.
// While it is open it is the gx layer's only surface (id 1), and the label font is
// freeglut's, drawn without a GLUT window.
#pragma once

constexpr int OFFSCREEN_SURFACE_ID = 1; // what gx_surface_current() gives while it is open

// Opens the surface of width x height pixels (depth buffer of 24 bits, RGBA of 8 bits
// each) and makes its context current. 1, or 0 with the reason in offscreen_surface_error().
int offscreen_surface_open(int width, int height);
// Waits for the drawing to finish and reads the surface as 8-bit RGB rows from the top
// into rgb (width x height x 3 bytes). 1, or 0 when no surface is open.
int offscreen_surface_read(unsigned char *rgb);
// Releases the context and the surface (the EGL display stays initialised for the next
// open); nothing when none is open.
void offscreen_surface_close();
// Why the last open failed.
const char *offscreen_surface_error();
// The OpenGL renderer's name while a surface is open (for reports), else "".
const char *offscreen_surface_renderer();
