// The label font without a GLUT window: freeglut's own Helvetica 12 glyph bitmaps,
// drawn with the same OpenGL calls its glutBitmapCharacter makes, so a label in memory
// has the window's pixels. freeglut refuses every call before glutInit, which needs an
// X display; its font tables need none.
#pragma once

// One glyph at the raster position, the raster position moved past it (codes 1 to 255;
// any other draws nothing). Needs a current OpenGL context.
void freeglut_glyph(unsigned char code);
// The glyph's advance in pixels (0 for a code the font has no glyph for).
int freeglut_glyph_advance(unsigned char code);
