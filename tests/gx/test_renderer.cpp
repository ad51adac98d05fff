// The renderer on a real freeglut window: op streams drawn into the back buffer and
// read back pixel by pixel, under a parallel camera whose pixel positions are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generic/utils/diagnostics.h"
#include "tests/support/gl_window.h"

namespace {

// Serves both as the quarter turn given to boxes and as the camera's dip of pi / 2, which changes
// the plan view into a side view.
const float pi = 3.14159265358979f;

// Appends an entry without operands.
void add(op_stream *stream, int32_t op) {
    const op_word words[3] = {};
    // A failed ASSERT returns from this helper only. The calling test is marked failed but runs on
    // with the entry missing from its stream, so look at the first failure reported.
    ASSERT_EQ(append_op(stream, op, words, nullptr), 1);
}

// Appends an entry with three float operands.
void add(op_stream *stream, int32_t op, float x, float y, float z) {
    op_word words[3];
    words[0].f = x;
    words[1].f = y;
    words[2].f = z;
    ASSERT_EQ(append_op(stream, op, words, nullptr), 1);
}

// Appends an entry with one integer operand.
void add_int(op_stream *stream, int32_t op, int32_t value) {
    op_word words[3] = {};
    // Only the first word is set. The operand table decides how many words an op keeps, so an op
    // that carries none drops this value too.
    words[0].i = value;
    ASSERT_EQ(append_op(stream, op, words, nullptr), 1);
}

// Appends a text entry carrying its own copy of text.
void add_text(op_stream *stream, int32_t op, const char *text) {
    // The stream takes the copy over and releases it, so it must come from malloc and must not be
    // freed or used here after the append.
    char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
    ASSERT_NE(copy, nullptr);
    std::strcpy(copy, text);
    const op_word words[3] = {};
    ASSERT_EQ(append_op(stream, op, words, copy), 1);
}

// A lit square polygon from (x0, y0) to (x1, y1) at z = 0, facing +z.
void add_square(op_stream *stream, float x0, float y0, float x1, float y1) {
    // The normal comes before the polygon begins and holds for all four vertices. With x0 < x1 and
    // y0 < y1 the corners run counter-clockwise as seen from +z.
    add(stream, OP_NORMAL, 0, 0, 1);
    add(stream, OP_BEGIN_POLYGON);
    add(stream, OP_VECTOR, x0, y0, 0);
    add(stream, OP_VECTOR, x1, y0, 0);
    add(stream, OP_VECTOR, x1, y1, 0);
    add(stream, OP_VECTOR, x0, y1, 0);
    add(stream, OP_END_POLYGON);
}

// The colour table of the drawing tests: 1 red, 2 green, 3 blue.
void load_primaries() {
    // Three floats a colour, with indices counted from 1: index 2 reads floats 3 to 5, which are
    // green.
    const float colours[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(gxcolour(colours, 3), 1);
}

struct colour {
    int r, g, b;
};
const colour red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255};

// Rows count from the bottom of the window, as OpenGL has them. Under the default camera an eye
// coordinate e falls at pixel 100 + 100 e, so (-0.25, 0.25) is read at (75, 125).
void expect_colour(const gl_image &image, int x, int y, colour want, int tolerance) {
    const unsigned char *p = image.at(x, y);
    EXPECT_NEAR(p[0], want.r, tolerance) << "red at " << x << "," << y;
    EXPECT_NEAR(p[1], want.g, tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(p[2], want.b, tolerance) << "blue at " << x << "," << y;
}

// Pixel extent expected for a model interval seen through the parallel camera: the
// columns (or rows) whose centres the interval covers.
void expect_span(int low, int high, double eye_low, double eye_high) {
    // The high pixel is the last one lit, so its far edge is one further on. An interval from -0.5
    // to 0 lights 50 to 99, and 99 + 1 is compared with 100. One pixel of slack allows for
    // rounding at either edge.
    EXPECT_NEAR(low, gl_pixel_of(eye_low, GL_WINDOW_SIZE), 1.0);
    EXPECT_NEAR(high + 1, gl_pixel_of(eye_high, GL_WINDOW_SIZE), 1.0);
}

// Gives each test a reset scene, no earlier error and an empty stream. Tests fill the stream with
// the add helpers, call draw and measure the image, using restart between the cases of a table.
class Renderer : public ::testing::Test {
  protected:
    graphics_context *context = nullptr;
    op_stream *stream = nullptr;
    void SetUp() override {
        context = gl_window_open();
        // GoogleTest still calls TearDown after a skip here. The stream is then null when it
        // reaches free_op_stream, and the scene reset there needs its own check of the context.
        if (!context) GTEST_SKIP() << "no X server: install Xvfb or set DISPLAY to run this test";
        gl_scene_reset(context);
        clear_error();
        stream = new_op_stream();
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override {
        free_op_stream(stream);
        if (context) gl_scene_reset(context);
    }
    // Clears the frame, plays the stream and reads the back buffer.
    gl_image draw() {
        // The clear has to come first, or pixels of the previous case would be counted in this
        // one. The stream is not compiled here: without a display list it is played entry by
        // entry, and with one the list is drawn.
        gxclear(context);
        gxdraw(context, stream);
        return gl_read_back(context);
    }
    // A new empty stream in place of the current one.
    void restart() {
        // Only the stream is replaced. OpenGL state, the colour table and block_state keep what
        // earlier cases left in them, which some tests rely on and others must reset by hand.
        free_op_stream(stream);
        stream = new_op_stream();
        ASSERT_NE(stream, nullptr);
    }
};

// Both index ops look up the same table. Indices 0, -1, 4 and 64 lie outside the three loaded
// colours and are expected to show red, the colour of entry 1.
TEST_F(Renderer, PolygonFillsItsPlaceInTheColourItsIndexSelects) {
    load_primaries();
    struct {
        int32_t op;
        int index;
        colour want;
    } cases[] = {
        {OP_COLOUR_INDEX, 2, green}, {OP_MATERIAL_INDEX, 3, blue}, {OP_COLOUR_INDEX, 1, red},
        {OP_COLOUR_INDEX, 0, red},   {OP_MATERIAL_INDEX, 4, red},  {OP_COLOUR_INDEX, -1, red},
        {OP_COLOUR_INDEX, 64, red},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " index " << c.index);
        restart();
        add_int(stream, c.op, c.index);
        add_square(stream, -0.5f, 0.0f, 0.0f, 0.5f);
        gl_image image = draw();
        // The extent is the bounding box of the lit pixels. A lit count equal to the area of that
        // box proves there are no holes and no ragged edges, which the spans alone would not show.
        gl_extent e = gl_lit_extent(image);
        ASSERT_GT(e.count, 0);
        expect_span(e.x0, e.x1, -0.5, 0.0);
        expect_span(e.y0, e.y1, 0.0, 0.5);
        EXPECT_EQ(e.count, (e.x1 - e.x0 + 1) * (e.y1 - e.y0 + 1)) << "a filled rectangle";
        expect_colour(image, 75, 125, c.want, 2);
        // Lighting is switched on for the polygon only. Left on, it would shade the lines and text
        // drawn afterwards.
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    }
}

// Stream of one box per the block-mode example, optionally with rejected axis codes first.
void add_example_box(op_stream *stream, bool rejected_axes_first) {
    add_int(stream, OP_COLOUR_INDEX, 2);
    add_int(stream, OP_BLOCK_MODE, 2);
    // In a box block the vectors are read by their order. The first scales the sizes given later:
    // size (2, 1, 1) times (1, 1, 2) makes a box of 2 by 1 by 2.
    add(stream, OP_VECTOR, 1, 1, 2);
    // An axis code of 4 is rejected without using up the place of the axis codes, so the next
    // vector, (3, 0, 0), is still read as the codes and the picture stays the same.
    if (rejected_axes_first) add(stream, OP_VECTOR, 4, 0, 0);
    add(stream, OP_VECTOR, 3, 0, 0);
    // The angle, in radians, for the axis named before it. A quarter turn about z swaps the x and
    // y sizes, so 2 by 1 by 2 becomes 1 by 2 by 2: x from 9.5 to 10.5, y and z from -1 to 1.
    add(stream, OP_VECTOR, pi / 2, 0, 0);
    add(stream, OP_BLOCK_SIZE, 2, 1, 1);
    add(stream, OP_BLOCK_CENTRE, 10, 0, 0);
    add(stream, OP_END_BLOCK_MODE);
}

TEST_F(Renderer, BoxReachesFromNineAndAHalfToTenAndAHalfInX) {
    load_primaries();
    // Camera at the box centre, model units halved: the box's x from 9.5 to 10.5 is eye x
    // -0.25 to 0.25; its y (plan view) or z (side view) from -1 to 1 is eye y -0.5 to 0.5.
    const float target[3] = {10, 0, 0};
    // Two views are needed because each hides one axis. The plan view shows the swapped x and y,
    // and the side view shows the z size that the scale vector doubled.
    struct {
        const char *name;
        double dip;
        bool rejected_axes_first;
    } cases[] = {
        {"plan view: x and y", 0.0, false},
        {"side view: x and z", pi / 2, false},
        {"plan view after axis codes (4, 0, 0)", 0.0, true},
        {"side view after axis codes (4, 0, 0)", pi / 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        add_example_box(stream, c.rejected_axes_first);
        gl_parallel_view(context, target, 2.0, 0.0, c.dip);
        gl_image image = draw();
        gl_extent e = gl_lit_extent(image);
        ASSERT_GT(e.count, 0);
        expect_span(e.x0, e.x1, -0.25, 0.25);
        expect_span(e.y0, e.y1, -0.5, 0.5);
        EXPECT_EQ(e.count, (e.x1 - e.x0 + 1) * (e.y1 - e.y0 + 1)) << "solid faces";
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        // The end op closes the block but leaves the mode at its last value. block_state is
        // global, so this outlasts the stream.
        EXPECT_FALSE(block_state.in_block);
        EXPECT_EQ(block_state.block_mode, 2);
    }
}

TEST_F(Renderer, CrossDrawsThreeAxisAlignedArms) {
    load_primaries();
    // The block size gives the full length of each arm, not the half length, and mode 1 needs no
    // scale, axis or angle vectors before it.
    auto cross = [&](op_stream *s) {
        add_int(s, OP_COLOUR_INDEX, 3);
        add_int(s, OP_BLOCK_MODE, 1);
        add(s, OP_BLOCK_SIZE, 2, 4, 6);
        add(s, OP_BLOCK_CENTRE, 0, 0, 0);
        add(s, OP_END_BLOCK_MODE);
    };
    const float origin[3] = {0, 0, 0};
    // Model units quartered: arms of 2, 4 and 6 span eye 0.5, 1 and 1.5.
    struct {
        const char *name;
        double dip;
        double eye_y; // half extent on the screen's y
    } cases[] = {{"plan view: y arm upright", 0.0, 0.5},
                 {"side view: z arm upright", pi / 2, 0.75}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        cross(stream);
        gl_parallel_view(context, origin, 4.0, 0.0, c.dip);
        gl_image image = draw();
        gl_extent e = gl_lit_extent(image);
        ASSERT_GT(e.count, 0);
        expect_span(e.x0, e.x1, -0.25, 0.25);
        expect_span(e.y0, e.y1, -c.eye_y, c.eye_y);
        // Thin lines through the middle, nothing between the arms.
        EXPECT_LT(e.count, 3 * (e.x1 - e.x0 + e.y1 - e.y0 + 2));
        // Both pixels lie inside the bounding box but off the arms, in opposite quarters. In the
        // plan view the box covers columns 75 to 124 and rows 50 to 149, and a filled shape would
        // light them.
        EXPECT_FALSE(gl_lit(image, 90, 80));
        EXPECT_FALSE(gl_lit(image, 110, 120));
        // Taken five rows above the lower end of the upright arm, well away from the crossing in
        // the middle.
        expect_colour(image, (e.x0 + e.x1) / 2, e.y0 + 5, blue, 2);
    }
}

// Whether any pixel within one of (x, y) is lit.
bool lit_near(const gl_image &image, int x, int y) {
    // A coordinate such as -0.5 falls exactly on the border between pixels 49 and 50, so the
    // rasteriser may light either side.
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            if (gl_lit(image, x + dx, y + dy)) return true;
    return false;
}

// In mode 0 a vector inside the block is a point of its own, just like a block centre, and no
// scale, axes or angles are read.
TEST_F(Renderer, PointModeDrawsCentresAndVectorsAsPoints) {
    load_primaries();
    add_int(stream, OP_COLOUR_INDEX, 1);
    add_int(stream, OP_POINT_SIZE, 3);
    add_int(stream, OP_BLOCK_MODE, 0);
    add(stream, OP_BLOCK_CENTRE, -0.5f, -0.5f, 0);
    add(stream, OP_BLOCK_CENTRE, 0.005f, 0.005f, 0);
    add(stream, OP_VECTOR, 0.5f, -0.5f, 0);
    add(stream, OP_BLOCK_CENTRE, 0.5f, 0.5f, 0);
    add(stream, OP_END_BLOCK_MODE);
    gl_image image = draw();
    struct {
        int x, y;
    } points[] = {{50, 50}, {100, 100}, {150, 50}, {150, 150}};
    for (const auto &p : points) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_TRUE(lit_near(image, p.x, p.y));
    }
    gl_extent e = gl_lit_extent(image);
    // A point of size 3 should cover about 9 pixels. The bound of 16 for each of the four points
    // leaves room for a 4 by 4 footprint.
    EXPECT_LE(e.count, 4 * 16);
    // (75, 75) is halfway between the first two points, so it would be lit if the points were
    // joined by a line.
    EXPECT_FALSE(lit_near(image, 75, 75));
    // The size is OpenGL state and stays in effect after the block and the stream have ended.
    float size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 3.0f);
}

TEST_F(Renderer, OnlyPolygonsTrianglesAndBoxesAreLit) {
    load_primaries();
    // With both lights off a lit primitive shows only the ambient share of its colour.
    struct {
        const char *name;
        // The lambdas capture nothing, so they convert to plain function pointers and can sit in
        // the table. A builder that needs a local variable would not compile here.
        void (*build)(op_stream *);
        bool lit;
    } cases[] = {
        {"polygon", [](op_stream *s) { add_square(s, -0.5f, -0.5f, 0.5f, 0.5f); }, true},
        {"triangles",
         [](op_stream *s) {
             add(s, OP_BEGIN_TRIANGLES);
             add(s, OP_VECTOR, -0.5f, -0.5f, 0);
             add(s, OP_VECTOR, 0.5f, -0.5f, 0);
             add(s, OP_VECTOR, 0, 0.5f, 0);
             add(s, OP_END_TRIANGLES);
         },
         true},
        {"box",
         [](op_stream *s) {
             add_int(s, OP_BLOCK_MODE, 2);
             add(s, OP_VECTOR, 1, 1, 1);
             // Zero axis codes with zero angles leave the box unturned. They are still needed,
             // because the vectors are told apart by their position.
             add(s, OP_VECTOR, 0, 0, 0);
             add(s, OP_VECTOR, 0, 0, 0);
             add(s, OP_BLOCK_SIZE, 1, 1, 1);
             add(s, OP_BLOCK_CENTRE, 0, 0, 0);
             add(s, OP_END_BLOCK_MODE);
         },
         true},
        {"line",
         [](op_stream *s) {
             add(s, OP_BEGIN_LINE);
             add(s, OP_VECTOR, -0.5f, 0.005f, 0);
             add(s, OP_VECTOR, 0.5f, 0.005f, 0);
             add(s, OP_END_LINE);
         },
         false},
        {"closed line",
         [](op_stream *s) {
             add(s, OP_BEGIN_CLOSED_LINE_ALT);
             add(s, OP_VECTOR, -0.5f, 0.005f, 0);
             add(s, OP_VECTOR, 0.5f, 0.005f, 0);
             add(s, OP_VECTOR, 0.5f, 0.5f, 0);
             add(s, OP_END_LINE_ALT);
         },
         false},
        {"segments",
         [](op_stream *s) {
             add(s, OP_BEGIN_SEGMENTS);
             add(s, OP_VECTOR, -0.5f, 0.005f, 0);
             add(s, OP_VECTOR, 0.5f, 0.005f, 0);
             add(s, OP_END_SEGMENTS);
         },
         false},
        {"cross",
         [](op_stream *s) {
             add_int(s, OP_BLOCK_MODE, 1);
             add(s, OP_BLOCK_SIZE, 1, 1, 1);
             add(s, OP_BLOCK_CENTRE, 0.005f, 0.005f, 0);
             add(s, OP_END_BLOCK_MODE);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        add_int(stream, OP_COLOUR_INDEX, 2);
        add(stream, OP_NORMAL, 0, 0, 1);
        c.build(stream);
        // With the lights off, a lit shape falls to 0.2 x 255 = 51 while an unlit one keeps the
        // full 255, so one brightness reading tells which path drew it.
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHT1);
        gl_image image = draw();
        // Switched on again before anything is checked, so that the next case and later tests find
        // the lights as they were.
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
        int brightest = 0;
        // The maximum over the whole window saves knowing where each shape lies. Only the green
        // channel is read, as colour 2 is pure green.
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++)
                brightest = std::max(brightest, (int)image.at(x, y)[1]);
        // The ambient share: light model 0.2 times material ambient (the colour) 1.
        EXPECT_NEAR(brightest, c.lit ? 51 : 255, 2);
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    }
}

TEST_F(Renderer, CompiledListIsNotReplayedUntilCompiledAgain) {
    load_primaries();
    add_int(stream, OP_COLOUR_INDEX, 2);
    add_square(stream, -0.5f, -0.5f, 0.5f, 0.5f);

    // Cleared before compiling so that the read-back below can show that gxcompile records the
    // list without also drawing it.
    gxclear(context);
    ASSERT_NE(gxcompile(context, stream), 0);
    unsigned first = stream->display_list;
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(glIsList(first));
    EXPECT_EQ(gl_lit_extent(gl_read_back(context)).count, 0) << "compiling draws nothing";
    expect_colour(draw(), 100, 100, green, 2);

    // The table changes; the list keeps the colour it was compiled with.
    const float changed[] = {1, 0, 0, 0, 0, 1};
    // Index 2 now means blue, yet the list still draws green: the colour was looked up while
    // compiling. Changed colours show only after the stream is compiled again.
    ASSERT_EQ(gxcolour(changed, 2), 1);
    expect_colour(draw(), 100, 100, green, 2);

    // Compiling a stream that already has a list must store a new list name and delete the old
    // list, or lists would pile up with each compile.
    ASSERT_NE(gxcompile(context, stream), 0);
    unsigned second = stream->display_list;
    EXPECT_NE(second, first);
    EXPECT_FALSE(glIsList(first));
    expect_colour(draw(), 100, 100, blue, 2);

    gxuncompile(stream);
    EXPECT_EQ(stream->display_list, 0u);
    EXPECT_FALSE(glIsList(second));
    // A second call finds display_list at 0 and must leave it so, which lets callers uncompile
    // without checking first.
    gxuncompile(stream);
    EXPECT_EQ(stream->display_list, 0u);
    // Played again entry by entry, with the table as it is now.
    const float again[] = {1, 0, 0, 1, 1, 0};
    // Index 2 is now yellow. With no list left the entries are played, so the colour is looked up
    // at drawing time and the new table shows at once.
    ASSERT_EQ(gxcolour(again, 2), 1);
    expect_colour(draw(), 100, 100, colour{255, 255, 0}, 2);
}

// Discards the errors OpenGL has recorded so far.
void clear_gl_errors() {
    // OpenGL may hold more than one error flag and glGetError returns and clears one at a time, so
    // a single call would not be enough.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(Renderer, StreamEndingInsideAPrimitiveLeavesTheNextObjectWhole) {
    // Each stream opens a primitive, gives it one vertex and ends; a valid green square
    // covering a quarter of the window is drawn after it.
    struct {
        const char *name;
        int32_t open_op;
        int32_t operand;
    } cases[] = {
        {"polygon", OP_BEGIN_POLYGON, 0},   {"triangles", OP_BEGIN_TRIANGLES, 0},
        {"line", OP_BEGIN_LINE, 0},         {"closed line", OP_BEGIN_CLOSED_LINE, 0},
        {"segments", OP_BEGIN_SEGMENTS, 0}, {"point block", OP_BLOCK_MODE, 0},
    };
    load_primaries();
    op_stream *square = new_op_stream();
    ASSERT_NE(square, nullptr);
    add_int(square, OP_COLOUR_INDEX, 2);
    add_square(square, -0.5f, -0.5f, 0.5f, 0.5f);
    for (bool compiled : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (compiled ? " compiled" : " played"));
            restart();
            // A point block left open by an earlier case lives on in the global block_state, which
            // restart does not touch.
            block_state_reset();
            add_int(stream, OP_COLOUR_INDEX, 1);
            // The operand matters for the block mode only, where 0 selects points. The begin ops
            // carry no words, so it is dropped for them.
            add_int(stream, c.open_op, c.operand);
            add(stream, OP_VECTOR, -0.9f, -0.9f, 0.0f);
            gxclear(context);
            clear_gl_errors();
            if (compiled) {
                ASSERT_NE(gxcompile(context, stream), 0);
                ASSERT_NE(gxcompile(context, square), 0);
                EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "each list is whole";
            }
            // The broken stream goes first. If its primitive were still open, the square's own
            // begin would be refused by OpenGL and an error recorded, so both the error check and
            // the pixel count would show it.
            gxdraw(context, stream);
            gxdraw(context, square);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
            gl_image image = gl_read_back(context);
            // The square covers pixels 50 to 149 each way; outside it only the point of
            // the point block may show.
            int green_inside = 0, lit_outside = 0;
            for (int y = 0; y < image.height; y++)
                for (int x = 0; x < image.width; x++) {
                    bool inside = x >= 50 && x < 150 && y >= 50 && y < 150;
                    const unsigned char *p = image.at(x, y);
                    if (inside && p[0] < 8 && p[1] > 247 && p[2] < 8) green_inside++;
                    if (!inside && gl_lit(image, x, y)) lit_outside++;
                }
            EXPECT_EQ(green_inside, 100 * 100);
            EXPECT_LE(lit_outside, c.open_op == OP_BLOCK_MODE ? 1 : 0);
            // Drops the square's list so that the next compiled case builds it afresh and the
            // played cases really go entry by entry.
            gxuncompile(square);
        }
    }
    free_op_stream(square);
}

TEST_F(Renderer, StyleInsideALitPrimitiveTakesItsMaterialAtTheEnd) {
    // A smooth square whose style turns flat after its first vertex, in a polygon and in
    // a triangle list, compiled and played.
    load_primaries();
    for (int32_t open_op : {OP_BEGIN_POLYGON, OP_BEGIN_TRIANGLES}) {
        for (bool compiled : {true, false}) {
            SCOPED_TRACE(testing::Message() << "op " << open_op << (compiled ? " compiled" : ""));
            restart();
            // NOTE: the smooth style is set outside the stream: the driver's fault shows
            // when a material first enters a display list inside a primitive.
            glShadeModel(GL_SMOOTH);
            gx_smooth_material();
            add_int(stream, OP_COLOUR_INDEX, 2);
            add(stream, OP_NORMAL, 0, 0, 1);
            add(stream, open_op);
            const float corners[][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f},
                                        {-0.5f, -0.5f}, {0.5f, 0.5f},  {-0.5f, 0.5f}};
            int count = open_op == OP_BEGIN_POLYGON ? 4 : 6;
            for (int k = 0; k < count; k++) {
                // The table holds two triangles. A polygon needs the four distinct corners in
                // order, so it takes entries 0, 1 and 2 and then entry 5, (-0.5, 0.5), in place of
                // the repeated first corner.
                const float *corner = corners[open_op == OP_BEGIN_POLYGON && k == 3 ? 5 : k];
                add(stream, OP_VECTOR, corner[0], corner[1], 0);
                // Style 1 is flat. It arrives while the primitive is open, after one vertex has
                // already been given under the smooth material.
                if (k == 0) add_int(stream, OP_RENDERING_STYLE, 1);
            }
            add(stream, open_op == OP_BEGIN_POLYGON ? OP_END_POLYGON : OP_END_TRIANGLES);
            gxclear(context);
            clear_gl_errors();
            if (compiled) {
                ASSERT_NE(gxcompile(context, stream), 0);
            }
            gxdraw(context, stream);
            gl_image image = gl_read_back(context);
            gl_extent e = gl_lit_extent(image);
            expect_span(e.x0, e.x1, -0.5, 0.5);
            expect_span(e.y0, e.y1, -0.5, 0.5);
            EXPECT_EQ(e.count, (e.x1 - e.x0 + 1) * (e.y1 - e.y0 + 1)) << "a filled square";
            // The flat material is in effect afterwards; the shade model stays smooth, as
            // OpenGL refuses a change of it inside a primitive.
            float specular[4];
            // Zero specular marks the flat material, as the smooth one has 0.3. Unlike the shade
            // model, OpenGL allows a material to change inside a primitive.
            glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
            EXPECT_EQ(specular[0], 0.0f);
            GLint shade = 0;
            glGetIntegerv(GL_SHADE_MODEL, &shade);
            EXPECT_EQ(shade, GL_SMOOTH);
        }
    }
}

TEST_F(Renderer, TextIsDrawnFromTheRasterPositionInItsColour) {
    load_primaries();
    struct {
        const char *name;
        int32_t op;
        const char *text;
        float x; // raster position, at y = 0
        bool drawn;
    } cases[] = {
        {"static text", OP_STATIC_TEXT, "HHH", -0.5f, true},
        {"dynamic text", OP_DYNAMIC_TEXT, "HHH", -0.5f, true},
        {"latin-1 capital A with ring", OP_STATIC_TEXT, "\xC5", -0.5f, true},
        {"latin-1 small e acute and grave", OP_DYNAMIC_TEXT, "\xE9\xE8", -0.5f, true},
        {"position outside the view", OP_STATIC_TEXT, "HHH", 5.0f, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        add_int(stream, OP_COLOUR_INDEX, 1);
        // OpenGL fixes the text's colour when the raster position is set. A position outside the
        // view, such as x = 5, becomes invalid and the characters after it draw nothing.
        add(stream, OP_STATIC_TEXT_POSITION, c.x, 0, 0);
        // The colour given after the position does not reach the text.
        add_int(stream, OP_COLOUR_INDEX, 2);
        add_text(stream, c.op, c.text);
        gl_image image = draw();
        gl_extent e = gl_lit_extent(image);
        if (!c.drawn) {
            EXPECT_EQ(e.count, 0);
            continue;
        }
        ASSERT_GT(e.count, 0);
        // x = -0.5 is column 50 and y = 0 is row 100. The limits allow three columns of space
        // before the first glyph, three rows below the baseline and up to 16 above it.
        EXPECT_GE(e.x0, 50);
        EXPECT_LE(e.x0, 53);
        EXPECT_GE(e.y0, 97);
        EXPECT_LE(e.y1, 100 + 16);
        for (int y = e.y0; y <= e.y1; y++)
            for (int x = e.x0; x <= e.x1; x++)
                if (gl_lit(image, x, y)) {
                    // The text must be pure red. Any green would mean that the colour op after the
                    // position had reached it.
                    EXPECT_EQ(image.at(x, y)[1], 0) << x << "," << y;
                }
    }

    // Each character advances the raster position by its width.
    restart();
    add_int(stream, OP_COLOUR_INDEX, 1);
    add(stream, OP_STATIC_TEXT_POSITION, -0.5f, 0, 0);
    add_text(stream, OP_STATIC_TEXT, "H");
    gl_extent one = gl_lit_extent(draw());
    restart();
    add_int(stream, OP_COLOUR_INDEX, 1);
    add(stream, OP_STATIC_TEXT_POSITION, -0.5f, 0, 0);
    add_text(stream, OP_STATIC_TEXT, "HHH");
    gl_extent three = gl_lit_extent(draw());
    // Three letters span two advances plus one letter, and one advance is at least as wide as the
    // letter's lit part. Letters drawn on top of each other would give the span of one.
    EXPECT_GT(three.x1 - three.x0, 2 * (one.x1 - one.x0));
    EXPECT_GT(three.count, 2 * one.count);
}

TEST_F(Renderer, NulledAndUnknownEntriesDrawNothing) {
    load_primaries();
    add_int(stream, OP_COLOUR_INDEX, 2);
    add(stream, OP_NORMAL, 0, 0, 1);
    add(stream, OP_BEGIN_POLYGON);
    add(stream, OP_VECTOR, -0.5f, -0.5f, 0);
    add(stream, OP_VECTOR, 0.5f, -0.5f, 0);
    // If this nulled vertex were played, it would pull the polygon out to about pixel 195, and the
    // span check below would fail.
    add(stream, OP_VECTOR | OP_NULLED, 0.95f, 0.95f, 0);
    add(stream, OP_VECTOR, 0.5f, 0.5f, 0);
    add(stream, OP_VECTOR, -0.5f, 0.5f, 0);
    add(stream, OP_END_POLYGON);
    add_int(stream, OP_COLOUR_INDEX | OP_NULLED, 3);
    add(stream, 30);
    add(stream, 127);
    add(stream, OP_STATIC_TEXT_POSITION, -0.9f, -0.9f, 0);
    // A nulled text entry keeps its number but owns no text, so playing it must not look for one.
    add_int(stream, OP_STATIC_TEXT | OP_NULLED, 5);
    // If acted on, this would open a primitive that nothing closes and turn lighting on, which the
    // last check would catch.
    add(stream, OP_BEGIN_POLYGON | OP_NULLED);
    add(stream, OP_BEGIN_MARKERS);
    add(stream, OP_DYNAMIC_TEXT_POSITION, 0.9f, 0.9f, 0);
    add(stream, OP_END_MARKERS);
    gl_image image = draw();
    gl_extent e = gl_lit_extent(image);
    expect_span(e.x0, e.x1, -0.5, 0.5);
    expect_span(e.y0, e.y1, -0.5, 0.5);
    expect_colour(image, 100, 100, green, 2);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

// Styles up to 1, zero and negatives included, give flat shading without highlights; 2 and above
// give smooth shading. Each style is set by one stream and read back after another has been drawn.
TEST_F(Renderer, StateOpsOutliveTheirStream) {
    struct {
        const char *name;
        int style;
        GLint shade;
        float specular, shininess;
    } styles[] = {
        {"smooth", 2, GL_SMOOTH, 0.3f, 108.0f},
        {"flat", 1, GL_FLAT, 0.0f, 0.0f},
        {"zero is flat", 0, GL_FLAT, 0.0f, 0.0f},
        {"smooth again", 2, GL_SMOOTH, 0.3f, 108.0f},
        {"three keeps smooth", 3, GL_SMOOTH, 0.3f, 108.0f},
        {"negative is flat", -7, GL_FLAT, 0.0f, 0.0f},
    };
    for (const auto &s : styles) {
        SCOPED_TRACE(s.name);
        restart();
        op_word words[3] = {};
        words[0].i = s.style;
        // The style op carries two words. None of the values checked below depends on the second.
        words[1].f = 0.75f;
        ASSERT_EQ(append_op(stream, OP_RENDERING_STYLE, words, nullptr), 1);
        gxdraw(context, stream);
        // A following stream without a style op draws with the same style.
        restart();
        add_square(stream, -0.1f, -0.1f, 0.1f, 0.1f);
        gxdraw(context, stream);
        GLint shade = 0;
        glGetIntegerv(GL_SHADE_MODEL, &shade);
        EXPECT_EQ(shade, s.shade);
        for (GLenum face : {GL_FRONT, GL_BACK}) {
            // Starts at a value that no style uses, so a query that wrote nothing could not pass
            // for a match.
            float specular[4], shininess = -1;
            glGetMaterialfv(face, GL_SPECULAR, specular);
            glGetMaterialfv(face, GL_SHININESS, &shininess);
            EXPECT_NEAR(specular[0], s.specular, 1e-6);
            EXPECT_NEAR(specular[2], s.specular, 1e-6);
            EXPECT_EQ(specular[3], 1.0f);
            EXPECT_EQ(shininess, s.shininess);
        }
    }

    struct {
        int32_t op;
        uint32_t value;
        GLenum query;
        float want;
    } sizes[] = {
        {OP_LINE_WIDTH, 5, GL_LINE_WIDTH, 5.0f},
        {OP_LINE_WIDTH, 0, GL_LINE_WIDTH, 5.0f}, // refused by OpenGL, the last stays
        {OP_POINT_SIZE, 4, GL_POINT_SIZE, 4.0f},
        {OP_POINT_SIZE, 0, GL_POINT_SIZE, 4.0f},
        {OP_LINE_WIDTH, 1, GL_LINE_WIDTH, 1.0f},
    };
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << "op " << s.op << " value " << s.value);
        restart();
        add_int(stream, s.op, (int32_t)s.value);
        gxdraw(context, stream);
        float seen = -1;
        glGetFloatv(s.query, &seen);
        EXPECT_EQ(seen, s.want);
    }
    // The zero sizes above leave errors recorded in OpenGL. They are drained here so that a later
    // check of glGetError does not find them.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(Renderer, WideLinesFollowTheLineWidthOp) {
    load_primaries();
    struct {
        int width;
    } cases[] = {{1}, {3}, {7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        restart();
        add_int(stream, OP_COLOUR_INDEX, 1);
        add_int(stream, OP_LINE_WIDTH, c.width);
        add(stream, OP_BEGIN_LINE);
        // y = 0.005 is pixel position 100.5, the middle of row 100, so an odd width spreads
        // evenly: width 3 lights rows 99 to 101 and width 7 rows 97 to 103. On a row border the
        // count could differ.
        add(stream, OP_VECTOR, -0.5f, 0.005f, 0);
        add(stream, OP_VECTOR, 0.5f, 0.005f, 0);
        add(stream, OP_END_LINE);
        gl_extent e = gl_lit_extent(draw());
        EXPECT_EQ(e.y1 - e.y0 + 1, c.width);
        expect_span(e.x0, e.x1, -0.5, 0.5);
    }
}

} // namespace
