// The label font without a GLUT window against freeglut's own on a real window: every
// code draws the same pixels and moves the raster position as far.
#include <gtest/gtest.h>

#include <vector>

#include "openglgx/offscreen/freeglut_glyphs.h"
#include "tests/support/gl_window.h"

namespace {

// The frame after one glyph drawn by draw from a fixed raster position, and where the
// raster position ends.
struct glyph_frame {
    std::vector<unsigned char> pixels;
    float raster_x;
};

glyph_frame draw_one(graphics_context *context, void (*draw)(unsigned char), unsigned char code) {
    gxclear(context);
    glColor3f(1.0f, 1.0f, 1.0f);
    glRasterPos2f(-0.9f, -0.2f);
    draw(code);
    glyph_frame frame;
    GLfloat position[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    frame.raster_x = position[0];
    frame.pixels.resize(GL_WINDOW_SIZE * GL_WINDOW_SIZE * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GL_WINDOW_SIZE, GL_WINDOW_SIZE, GL_RGB, GL_UNSIGNED_BYTE,
                 frame.pixels.data());
    return frame;
}

void through_glut(unsigned char code) {
    glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, code);
}

int lit_pixels(const std::vector<unsigned char> &pixels) {
    int n = 0;
    for (size_t i = 0; i < pixels.size(); i += 3)
        n += pixels[i] != 0;
    return n;
}

} // namespace

TEST(FreeglutGlyphs, EveryCodeDrawsTheWindowFontsPixelsAndAdvance) {
    graphics_context *context = gl_window_open();
    if (!context) GTEST_SKIP() << "no X server: install Xvfb or set DISPLAY to run this test";
    gl_scene_reset(context);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    int inked = 0;
    for (int code = 1; code < 256; code++) {
        SCOPED_TRACE(code);
        glyph_frame window = draw_one(context, through_glut, (unsigned char)code);
        glyph_frame memory = draw_one(context, freeglut_glyph, (unsigned char)code);
        ASSERT_EQ(window.pixels, memory.pixels);
        ASSERT_EQ(window.raster_x, memory.raster_x);
        if (lit_pixels(window.pixels) > 0) inked++;
    }
    // The font really drew: every printable ASCII and Latin-1 glyph has ink.
    EXPECT_GE(inked, (126 - 33 + 1) + (255 - 161 + 1));
    // The advance is the width freeglut reports.
    EXPECT_EQ(freeglut_glyph_advance('W'), glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, 'W'));
    EXPECT_EQ(freeglut_glyph_advance(0), 0);
}
