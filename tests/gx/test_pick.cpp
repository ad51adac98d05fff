// The pick pass on a real freeglut window and Mesa context: the depth each object's list
// draws at one pixel, the same as the paint's, the point it came from, clip planes
// honoured, and the picture, the depth buffer and the state left as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "openglgx/pick.h"
#include "tests/support/gl_window.h"

namespace {

void add(op_stream *stream, int32_t op, float x = 0, float y = 0, float z = 0) {
    op_word words[3];
    words[0].f = x;
    words[1].f = y;
    words[2].f = z;
    ASSERT_EQ(append_op(stream, op, words, nullptr), 1);
}

// A square of half-size h about (cx, cy) at height z, facing +z, filled.
op_stream *square(float cx, float cy, float h, float z) {
    op_stream *s = new_op_stream();
    add(s, OP_NORMAL, 0, 0, 1);
    add(s, OP_BEGIN_POLYGON);
    add(s, OP_VECTOR, cx - h, cy - h, z);
    add(s, OP_VECTOR, cx + h, cy - h, z);
    add(s, OP_VECTOR, cx + h, cy + h, z);
    add(s, OP_VECTOR, cx - h, cy + h, z);
    add(s, OP_END_POLYGON);
    return s;
}

// The whole depth buffer, rows from the bottom.
std::vector<float> read_depth(const graphics_context *context) {
    std::vector<float> depth((size_t)context->width * context->height);
    glFinish();
    glReadPixels(0, 0, context->width, context->height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return depth;
}

class Pick : public ::testing::Test {
  protected:
    graphics_context *context = nullptr;
    op_stream *back = nullptr, *front = nullptr;
    void SetUp() override {
        context = gl_window_open();
        if (!context) GTEST_SKIP() << "no X server: install Xvfb or set DISPLAY to run this test";
        gl_scene_reset(context);
        back = square(0, 0, 0.5f, -0.25f);      // pixels 50 to 150 each way
        front = square(0.2f, 0.2f, 0.2f, 0.5f); // columns 100 to 140, rows from the top 60 to 100
        op_word width[3] = {};
        width[0].u = 5;
        ASSERT_EQ(append_op(front, OP_LINE_WIDTH, width, nullptr), 1); // state a list leaves
        ASSERT_TRUE(gxcompile(context, back));
        ASSERT_TRUE(gxcompile(context, front));
    }
    void TearDown() override {
        free_op_stream(back);
        free_op_stream(front);
        if (context) gl_scene_reset(context);
    }
    void paint() {
        gxclear(context);
        gxdraw(context, back);
        gxdraw(context, front);
    }
    // The depth of each stream at the pixel (from the top), -1 where it draws nothing.
    void pick(int x, int y, float out[2]) {
        ASSERT_EQ(gxpickbegin(context, x, y), 1);
        op_stream *streams[2] = {back, front};
        for (int i = 0; i < 2; i++) {
            float depth;
            int drew = gxpickdepth(context, streams[i], &depth);
            if (out) out[i] = drew ? depth : -1.0f;
        }
        gxpickend(context);
    }
};

TEST_F(Pick, DepthIsThePaintsAndThePictureIsUntouched) {
    paint();
    gl_image before = gl_read_back(context);
    std::vector<float> depth_before = read_depth(context);
    struct place {
        int x, y;          // from the top-left
        bool back, front;  // which squares draw there
        double wx, wy, wz; // the point of the nearest one
    };
    const place places[] = {
        {120, 80, true, true, 0.205, 0.195, 0.5},
        {60, 140, true, false, -0.395, -0.405, -0.25},
        {10, 10, false, false, 0, 0, 0},
    };
    for (const place &p : places) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        float depth[2];
        ASSERT_NO_FATAL_FAILURE(pick(p.x, p.y, depth));
        EXPECT_EQ(depth[0] >= 0, p.back);
        EXPECT_EQ(depth[1] >= 0, p.front);
        if (!p.back) continue;
        float nearest = p.front ? depth[1] : depth[0];
        if (p.front) {
            EXPECT_LT(depth[1], depth[0]);
        }
        float painted = depth_before[(size_t)(context->height - 1 - p.y) * context->width + p.x];
        EXPECT_EQ(nearest, painted) << "the pick sees what the paint drew";
        double world[3];
        ASSERT_EQ(gxunproject(context, p.x, p.y, nearest, world), 1);
        EXPECT_NEAR(world[0], p.wx, 1e-4);
        EXPECT_NEAR(world[1], p.wy, 1e-4);
        EXPECT_NEAR(world[2], p.wz, 1e-4);
    }
    // The state the paint's lists left is the state after the pick too.
    glLineWidth(2.0f);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_NO_FATAL_FAILURE(pick(120, 80, nullptr));
    GLfloat width = 0, current[4] = {};
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(width, 2.0f);
    EXPECT_EQ(current[1], 0.5f);
    EXPECT_EQ(current[2], 0.75f);
    gl_image after = gl_read_back(context);
    EXPECT_EQ(after.rgb, before.rgb) << "the pick wrote into the picture";
    EXPECT_EQ(read_depth(context), depth_before);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

TEST_F(Pick, ClipPlanesHideWhatThePaintHides) {
    // x <= 0.15 stays: the front square's right part (and the back's) is cut away.
    const float origin[3] = {0, 0, 0};
    const eye_vector no_offset = {0, 0, 0};
    clip_set clips = {1, {{-1, 0, 0, 0.15}}};
    gxmodel(context, &no_offset, origin, 1.0, 0.0, 0.0, clips);
    gxclipon(1);
    float depth[2];
    ASSERT_NO_FATAL_FAILURE(pick(110, 80, depth)); // x = 0.105: kept
    EXPECT_GE(depth[1], 0);
    ASSERT_NO_FATAL_FAILURE(pick(130, 80, depth)); // x = 0.305: cut
    EXPECT_LT(depth[0], 0);
    EXPECT_LT(depth[1], 0);
    gxclipoff(1);
}

// Block cells are drawn from buffers of their seen faces, not from the stream's one list:
// the pick draws them as the paint does and finds the top of the cell.
TEST_F(Pick, BlockCellsDrawnFromBuffersArePickedAsPainted) {
    op_stream *cells = new_op_stream();
    op_word colour[3] = {}, mode[3] = {};
    colour[0].i = 1; // a run of boxes begins under a colour
    ASSERT_EQ(append_op(cells, OP_COLOUR_INDEX, colour, nullptr), 1);
    mode[0].i = 2;
    ASSERT_EQ(append_op(cells, OP_BLOCK_MODE, mode, nullptr), 1);
    add(cells, OP_VECTOR, 1, 1, 1);
    add(cells, OP_VECTOR, 3, 0, 0);
    add(cells, OP_VECTOR, 0, 0, 0);
    add(cells, OP_BLOCK_SIZE, 0.2f, 0.2f, 0.2f);
    add(cells, OP_BLOCK_CENTRE, -0.3f, -0.3f, 0.3f); // columns 60 to 80, rows 120 to 140
    add(cells, OP_BLOCK_CENTRE, -0.1f, -0.3f, 0.3f);
    add(cells, OP_END_BLOCK_MODE);
    ASSERT_TRUE(gxcompile(context, cells));
    gxclear(context);
    gxdraw(context, back);
    gxdraw(context, cells);
    std::vector<float> painted = read_depth(context);
    ASSERT_EQ(gxpickbegin(context, 70, 130), 1);
    float depth = -1;
    int drew = gxpickdepth(context, cells, &depth);
    gxpickend(context);
    ASSERT_EQ(drew, 1) << "the cells were not drawn into the pick";
    EXPECT_EQ(depth, painted[(size_t)(context->height - 1 - 130) * context->width + 70]);
    double world[3];
    ASSERT_EQ(gxunproject(context, 70, 130, depth, world), 1);
    EXPECT_NEAR(world[2], 0.4, 1e-4) << "not the cell's top";
    free_op_stream(cells);
}

// A surface of many small triangles (drawn from a buffer of shared vertices) over the
// back square's left half, tilted; picked where it is and missed where it is not, its
// depth the paint's at each pixel tried.
TEST_F(Pick, TrianglesDrawnFromBuffersArePickedAsPainted) {
    op_stream *surface = new_op_stream();
    op_word colour[3] = {};
    colour[0].i = 2;
    ASSERT_EQ(append_op(surface, OP_COLOUR_INDEX, colour, nullptr), 1);
    add(surface, OP_BEGIN_TRIANGLES);
    const int n = 20; // squares a side: 2 n n triangles over x -0.5..0, y -0.5..0.5
    auto z = [](float x, float y) { return 0.1f + 0.2f * x + 0.1f * y; };
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            float x0 = -0.5f + 0.5f * i / n, x1 = -0.5f + 0.5f * (i + 1) / n;
            float y0 = -0.5f + 1.0f * j / n, y1 = -0.5f + 1.0f * (j + 1) / n;
            const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1},
                                         {x0, y0}, {x1, y1}, {x0, y1}};
            for (const auto &c : corners) {
                add(surface, OP_NORMAL, -0.2f, -0.1f, 1);
                add(surface, OP_VECTOR, c[0], c[1], z(c[0], c[1]));
            }
        }
    add(surface, OP_END_TRIANGLES);
    ASSERT_TRUE(gxcompile(context, surface));
    ASSERT_NE(surface->pieces, nullptr) << "the triangles were not put in a buffer";
    gxclear(context);
    gxdraw(context, back);
    gxdraw(context, surface);
    std::vector<float> painted = read_depth(context);
    const struct {
        int x, y; // from the top
        bool on;  // the surface covers it
    } pixels[] = {{60, 60, true}, {95, 140, true}, {75, 100, true}, {120, 100, false}};
    for (const auto &p : pixels) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        ASSERT_EQ(gxpickbegin(context, p.x, p.y), 1);
        float depth = -1;
        int drew = gxpickdepth(context, surface, &depth);
        gxpickend(context);
        EXPECT_EQ(drew, p.on ? 1 : 0);
        if (p.on) {
            EXPECT_EQ(depth, painted[(size_t)(context->height - 1 - p.y) * context->width + p.x]);
        }
    }
    free_op_stream(surface);
}

TEST_F(Pick, RefusesWhatItCannotPick) {
    EXPECT_EQ(gxpickbegin(context, -1, 10), 0);
    EXPECT_EQ(gxpickbegin(context, 10, context->height), 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    op_stream *uncompiled = square(0, 0, 1, 0);
    ASSERT_EQ(gxpickbegin(context, 100, 100), 1);
    float depth = -1;
    EXPECT_EQ(gxpickdepth(context, uncompiled, &depth), 0) << "a stream is never compiled here";
    gxpickend(context);
    free_op_stream(uncompiled);
}

} // namespace
