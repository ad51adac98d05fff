// The clear colour OpenGL paints the background with: set from the colour table, and
// switched between the background and white by the options menu.
#include <GL/gl.h>

#include "openglgx/colour_table.h"

// Background from a table entry (black for an index outside 1..top), made the clear colour.
void gxbackground(int index) {
    choose_background(index);
    glClearColor(background[0], background[1], background[2], 1.0f);
}

// Switches the clear colour between the background and white (or white and black).
void gxbgtoggle() {
    float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    float next[4];
    bgtoggle_next(clear, next);
    glClearColor(next[0], next[1], next[2], next[3]);
}
