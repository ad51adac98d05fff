// The kept frame on a real freeglut window and Mesa context, each way of keeping it: the
// colours put back exactly as they were kept, whatever was drawn since, the depth buffer
// and the drawing state left alone, and nothing put back after the window's size changed.
#include <gtest/gtest.h>

#include <vector>

#include "openglgx/kept_frame.h"
#include "tests/support/gl_window.h"

namespace {

// The colour buffer being drawn into, rows from the bottom, RGBA.
std::vector<unsigned char> read_colours(const graphics_context *context) {
    std::vector<unsigned char> rgba((size_t)context->width * context->height * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, context->width, context->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

std::vector<float> read_depth(const graphics_context *context) {
    std::vector<float> depth((size_t)context->width * context->height);
    glFinish();
    glReadPixels(0, 0, context->width, context->height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return depth;
}

// A frame with a colour in every pixel different from its neighbours': smooth-shaded
// triangles at several depths, lit state on as a paint leaves it.
void draw_frame() {
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0.2f);
    glVertex3f(-1, -1, 0.3f);
    glColor3f(0, 1, 0.7f);
    glVertex3f(1, -1, -0.4f);
    glColor3f(0.3f, 0.1f, 1);
    glVertex3f(0, 1, 0.1f);
    glColor3f(0.9f, 0.9f, 0.1f);
    glVertex3f(-1, 1, 0.5f);
    glColor3f(0.1f, 0.4f, 0.5f);
    glVertex3f(0.2f, -0.8f, 0.5f);
    glColor3f(0.6f, 0.2f, 0.9f);
    glVertex3f(0.9f, 0.9f, -0.2f);
    glEnd();
    glShadeModel(GL_FLAT);
}

class KeptFrame : public ::testing::TestWithParam<gx_frame_method> {
  protected:
    graphics_context *context = nullptr;
    void SetUp() override {
        context = gl_window_open();
        if (!context) GTEST_SKIP() << "no X server: install Xvfb or set DISPLAY to run this test";
        gl_scene_reset(context);
        gxframemethod(GetParam());
    }
    void TearDown() override {
        if (context) gxframedrop();
        gxframemethod(GX_FRAME_PIXELS);
    }
};

TEST_P(KeptFrame, PutBackExactlyWithTheDepthAndStateLeftAlone) {
    draw_frame();
    std::vector<unsigned char> kept = read_colours(context);
    ASSERT_EQ(gxframekeep(context), 1);
    // Something else drawn over it: a cleared buffer and a square in another colour.
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glColor3f(1, 1, 1);
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
    glEnable(GL_DEPTH_TEST);
    ASSERT_NE(read_colours(context), kept);
    std::vector<float> depth = read_depth(context);
    glEnable(GL_LIGHTING);
    glEnable(GL_CLIP_PLANE0);
    glMatrixMode(GL_MODELVIEW);
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    ASSERT_EQ(gxframeput(context), 1);
    EXPECT_EQ(read_colours(context), kept) << "a pixel came back other than it was kept";
    EXPECT_EQ(read_depth(context), depth) << "the depth buffer changed";
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(after[i], modelview[i]);
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_LIGHTING);

    // Put back again and again, the same.
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(gxframeput(context), 1);
    EXPECT_EQ(read_colours(context), kept);
}

TEST_P(KeptFrame, NothingPutBackWithoutAKeepOrAfterAResize) {
    EXPECT_EQ(gxframeput(context), 0) << "nothing kept yet";
    draw_frame();
    ASSERT_EQ(gxframekeep(context), 1);
    int width = context->width;
    context->width = width - 10; // as a reshape leaves it
    EXPECT_EQ(gxframeput(context), 0);
    context->width = width;
    EXPECT_EQ(gxframeput(context), 1);
    gxframedrop();
    EXPECT_EQ(gxframeput(context), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, KeptFrame, ::testing::Values(GX_FRAME_TEXTURE, GX_FRAME_PIXELS),
                         [](const ::testing::TestParamInfo<gx_frame_method> &info) {
                             return std::string(info.param == GX_FRAME_TEXTURE ? "Texture"
                                                                               : "Pixels");
                         });

} // namespace
