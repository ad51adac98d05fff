// The gx layer's surface on a GLUT window: the window calls and the label font of
// freeglut.
#include "openglgx/surface.h"

#include <GL/freeglut.h>

int gx_surface_current() {
    return glutGetWindow();
}

void gx_surface_select(int surface) {
    glutSetWindow(surface);
}

void gx_surface_size(int *width, int *height) {
    *width = glutGet(GLUT_WINDOW_WIDTH);
    *height = glutGet(GLUT_WINDOW_HEIGHT);
}

void gx_surface_swap() {
    glutSwapBuffers();
}

void gx_surface_callbacks(void (*visibility)(int), void (*reshape)(int, int)) {
    if (visibility) glutVisibilityFunc(visibility);
    if (reshape) glutReshapeFunc(reshape);
}

void gx_surface_glyph(unsigned char code) {
    glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, code);
}
