// Long runs of triangles and of segments drawn from buffers of shared vertices, on a real
// freeglut window and Mesa context: every pixel is the one the display list of the same
// stream gives, whatever the shading, the colours and normals inside the run, the clip
// planes, the fill mode, the transparent pass and the line width; what the run leaves
// (colour, normal, lighting) draws what follows it as before.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/gx/rule_pictures.h"

namespace {

using view = rule_view;

// How the colours of a run are given.
enum colouring {
    COLOUR_BEFORE,       // one colour op before the run, none inside
    COLOUR_PER_VERTEX,   // a colour op before every vertex, by its height
    COLOUR_PER_FACE,     // a colour op before each triangle (segment) that changes it, so a
                         // corner shared by faces of two colours is two vertices
    COLOUR_AFTER_VERTEX, // ops inside that come after the first vertex, which takes the
                         // colour given before the run
    COLOUR_UNKNOWN,      // ops inside after the first vertex and none before the run: the
                         // first vertex takes a colour the stream does not know
};

// How the normals of a run are given.
enum normals {
    NORMAL_PER_VERTEX,   // before every vertex, from the surface's slope
    NORMAL_PER_FACE,     // one before each triangle
    NORMAL_AFTER_VERTEX, // one before the run, the ones inside after the first vertex
    NORMAL_NONE,         // none at all: the run takes the current one
};

// A surface over a grid of side x side points (or its rows as segments) at local
// coordinates that are not whole numbers, and a small triangle after the run with no
// colour or normal of its own.
struct surface {
    int style = 2; // rendering style: 2 smooth, 1 flat
    colouring colours = COLOUR_PER_VERTEX;
    normals normal = NORMAL_PER_VERTEX;
    bool segments = false; // the grid's rows and columns as one run of segments
    int line_width = 1;
    int extra = 0; // vertices past the last whole triangle (segment)
    // The primitives after the run take its colour and normal (else they give their own).
    bool inherit = false;
    bool tail = true; // false: the stream ends with the run
    int side = 24;    // grid points a side, over the same square
};

float height(int i, int j) {
    return 12.0f * std::sin(i * 0.31f) * std::cos(j * 0.23f);
}

void grid_point(int side, int i, int j, float p[3], float n[3]) {
    const float step = 5.0f * 23 / (float)(side - 1);
    p[0] = -57.13f + step * i;
    p[1] = -55.71f + step * j;
    p[2] = height(i, j);
    float dx = (height(i + 1, j) - height(i - 1, j)) / 10.0f;
    float dy = (height(i, j + 1) - height(i, j - 1)) / 10.0f;
    float l = std::sqrt(dx * dx + dy * dy + 1);
    n[0] = -dx / l;
    n[1] = -dy / l;
    n[2] = 1 / l;
}

int colour_of_height(float z) {
    return 1 + (int)((z + 12.0f) / 24.0f * 7.99f);
}

void build(op_stream *stream, const surface &s) {
    add_int(stream, OP_RENDERING_STYLE, s.style);
    if (s.colours != COLOUR_UNKNOWN) add_int(stream, OP_COLOUR_INDEX, 3);
    if (s.normal == NORMAL_AFTER_VERTEX || s.normal == NORMAL_NONE)
        add(stream, OP_NORMAL, 0.28f, -0.3f, 0.91f);
    if (s.segments) add_int(stream, OP_LINE_WIDTH, s.line_width);
    add(stream, s.segments ? OP_BEGIN_SEGMENTS : OP_BEGIN_TRIANGLES);
    // The corners of each face in drawing order.
    std::vector<std::pair<int, int>> corners;
    const int side = s.side;
    for (int j = 0; j + 1 < side; j++)
        for (int i = 0; i + 1 < side; i++) {
            if (s.segments)
                corners.insert(corners.end(), {{i, j}, {i + 1, j}, {i, j}, {i, j + 1}});
            else
                corners.insert(
                    corners.end(),
                    {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j}, {i + 1, j + 1}, {i, j + 1}});
        }
    const size_t per = s.segments ? 2 : 3;
    for (int k = 0; k < s.extra; k++)
        corners.push_back({k % side, side / 2});
    int face_colour = -1;
    for (size_t c = 0; c < corners.size(); c++) {
        float p[3], n[3];
        grid_point(side, corners[c].first, corners[c].second, p, n);
        const bool first = c == 0;
        if (c % per == 0) {
            if (s.colours == COLOUR_PER_FACE) {
                int colour = 1 + (int)(c / per % 5);
                if (colour != face_colour) add_int(stream, OP_COLOUR_INDEX, colour);
                face_colour = colour;
            }
            if (s.normal == NORMAL_PER_FACE) add(stream, OP_NORMAL, n[0], n[1], n[2]);
        }
        if (s.colours == COLOUR_PER_VERTEX)
            add_int(stream, OP_COLOUR_INDEX, colour_of_height(p[2]));
        if ((s.colours == COLOUR_AFTER_VERTEX || s.colours == COLOUR_UNKNOWN) && !first &&
            c % 7 == 0)
            add_int(stream, OP_COLOUR_INDEX, colour_of_height(p[2]));
        if (s.normal == NORMAL_PER_VERTEX || (s.normal == NORMAL_AFTER_VERTEX && !first))
            add(stream, OP_NORMAL, n[0], n[1], n[2]);
        // NOTE: an entry that draws nothing inside the run does not end it.
        if (c == 5) add(stream, OP_NOOP);
        add(stream, OP_VECTOR, p[0], p[1], p[2]);
    }
    add(stream, s.segments ? OP_END_SEGMENTS : OP_END_TRIANGLES);
    if (!s.tail) return;
    // A line (lit only if the run left lighting on) and a triangle, in the colour and
    // normal the run leaves, or in their own.
    if (!s.inherit) {
        add_int(stream, OP_COLOUR_INDEX, 5);
        add(stream, OP_NORMAL, 0.6f, 0, 0.8f);
    }
    add(stream, OP_BEGIN_LINE);
    add(stream, OP_VECTOR, -70, 50, 30);
    add(stream, OP_VECTOR, -60, 58, 30);
    add(stream, OP_END_LINE);
    add(stream, OP_BEGIN_TRIANGLES);
    add(stream, OP_VECTOR, 20, 20, 30);
    add(stream, OP_VECTOR, 45, 22, 30);
    add(stream, OP_VECTOR, 30, 45, 30);
    add(stream, OP_END_TRIANGLES);
}

const view VIEWS[] = {
    {"oblique", 0.7, 1.0, 80, false, false, false},
    {"plan", 0.0, 0.0, 80, false, false, false},
    {"from below", 2.3, 2.4, 80, false, false, false},
    {"clip plane through it", 0.7, 1.0, 80, true, false, false},
    {"transparent pass", 0.7, 1.0, 80, false, true, false},
    {"outlined polygons", 0.7, 1.0, 80, false, false, true},
};

class VertexRuns : public RulePictures {
  protected:
    void TearDown() override {
        gx_vertex_buffers(1);
        RulePictures::TearDown();
    }
    // The surface compiled with buffers of shared vertices or without (or not compiled
    // at all but played), drawn under the view; pieces tells whether the compile made any.
    gl_image picture(const surface &s, const view &v, bool buffers, bool *pieces,
                     bool played = false) {
        gl_scene_reset(context);
        load_ramp();
        free_op_stream(stream);
        stream = new_op_stream();
        build(stream, s);
        gx_vertex_buffers(buffers ? 1 : 0);
        enter(v);
        // NOTE: a colour or normal that a run takes from before the stream is whatever is
        // current; the same each time, not what the last picture left.
        glColor4f(0.8f, 0.7f, 0.2f, 1.0f);
        glNormal3f(0.9f, -0.3f, -0.3f);
        if (!played) {
            EXPECT_EQ(gxcompile(context, stream), 1);
        }
        *pieces = stream->pieces != nullptr;
        draw(v);
        gl_image image = gl_read_back(context);
        leave(v);
        return image;
    }
};

TEST_F(VertexRuns, SurfaceGivesTheSamePixelsFromBuffersAsFromTheList) {
    struct {
        const char *name;
        surface s;
        bool buffered; // whether the run goes to buffers
    } cases[] = {
        {"smooth, a colour and normal each vertex",
         {2, COLOUR_PER_VERTEX, NORMAL_PER_VERTEX},
         true},
        {"flat, a colour and normal each vertex", {1, COLOUR_PER_VERTEX, NORMAL_PER_VERTEX}, true},
        {"smooth, colours changing face by face", {2, COLOUR_PER_FACE, NORMAL_PER_VERTEX}, true},
        {"flat, a normal each face", {1, COLOUR_PER_FACE, NORMAL_PER_FACE}, true},
        {"one colour before the run", {2, COLOUR_BEFORE, NORMAL_PER_VERTEX}, true},
        {"first vertex before the first colour and normal ops",
         {2, COLOUR_AFTER_VERTEX, NORMAL_AFTER_VERTEX},
         true},
        {"no normal ops: the current normal", {2, COLOUR_PER_VERTEX, NORMAL_NONE}, true},
        {"a colour the stream does not know", {2, COLOUR_UNKNOWN, NORMAL_PER_VERTEX}, false},
        {"two vertices past the last triangle",
         {2, COLOUR_PER_VERTEX, NORMAL_PER_VERTEX, false, 1, 2},
         true},
        {"segments, a colour each vertex", {2, COLOUR_PER_VERTEX, NORMAL_NONE, true}, true},
        {"segments, flat, colours by segment, 3 pixels wide",
         {1, COLOUR_PER_FACE, NORMAL_NONE, true, 3},
         true},
        {"segments with normals, one end left over",
         {2, COLOUR_PER_FACE, NORMAL_PER_VERTEX, true, 1, 1},
         true},
    };
    for (const auto &c : cases)
        for (const view &v : VIEWS) {
            SCOPED_TRACE(std::string(c.name) + ", " + v.name);
            bool pieces_with = false, pieces_without = true;
            gl_image with = picture(c.s, v, true, &pieces_with);
            gl_image without = picture(c.s, v, false, &pieces_without);
            comparison d = compare(with, without);
            // NOTE: the first vertices of a stream whose colour is not known take, in
            // Mesa's list, a colour left from lists compiled before (two lists of the one
            // stream differ there); such a run stays in the list, which is what is checked.
            if (c.buffered) {
                EXPECT_EQ(d.differ, 0);
            }
            EXPECT_GT(d.lit, c.s.segments ? 300 : 2000) << "the surface is in view";
            EXPECT_EQ(pieces_with, c.buffered);
            EXPECT_FALSE(pieces_without);
        }
}

// A run long enough to be welded on several threads, in more than one window of the
// renderer's (300 x 300 points: 536 406 corners, 90 000 of them distinct by position,
// more by their colours of the faces), draws the pixels of its display list.
TEST_F(VertexRuns, LongRunWeldedOnSeveralThreadsGivesTheSamePixels) {
    const surface cases[] = {
        {2, COLOUR_PER_VERTEX, NORMAL_PER_VERTEX, false, 1, 0, false, true, 300},
        {1, COLOUR_PER_FACE, NORMAL_PER_FACE, false, 1, 1, false, true, 300},
    };
    for (const surface &s : cases)
        for (const view &v : {VIEWS[0], VIEWS[3]}) {
            SCOPED_TRACE(std::string(v.name) + (s.style == 1 ? ", flat" : ", smooth"));
            bool pieces_with = false, pieces_without = true;
            gl_image with = picture(s, v, true, &pieces_with);
            gl_image without = picture(s, v, false, &pieces_without);
            comparison d = compare(with, without);
            EXPECT_EQ(d.differ, 0);
            EXPECT_GT(d.lit, 2000) << "the surface is in view";
            EXPECT_TRUE(pieces_with);
            EXPECT_FALSE(pieces_without);
        }
}

// The colour, normal and lighting switch a run leaves are those playing its ops leaves,
// for what follows it in the stream (and in the objects after it).
// NOTE: compared with the stream played, not with its display list: Mesa 22.3's list of a
// stream that begins with a colour op right before a run of per-vertex colours leaves
// that first colour current after it (the line after the run is drawn in it), where
// OpenGL's rule, the stream played and the buffers leave the run's last colour.
TEST_F(VertexRuns, RunLeavesTheColourAndNormalThatPlayingItLeaves) {
    const surface cases[] = {
        {2, COLOUR_PER_VERTEX, NORMAL_PER_VERTEX, false, 1, 0, true},
        {1, COLOUR_PER_FACE, NORMAL_PER_FACE, false, 1, 0, true},
        {2, COLOUR_AFTER_VERTEX, NORMAL_AFTER_VERTEX, false, 1, 0, true},
        {2, COLOUR_PER_FACE, NORMAL_NONE, true, 2, 0, true},
    };
    for (const surface &s : cases)
        for (const view &v : {VIEWS[0], VIEWS[1]}) {
            SCOPED_TRACE(std::string(s.segments ? "segments" : "triangles") + ", colours " +
                         std::to_string(s.colours) + ", " + v.name);
            bool pieces = false, none = true;
            gl_image with = picture(s, v, true, &pieces);
            gl_image played = picture(s, v, false, &none, true);
            EXPECT_TRUE(pieces);
            EXPECT_FALSE(none);
            EXPECT_EQ(compare(with, played).differ, 0);
        }
    // What the next object starts from when the stream ends with the run.
    struct state {
        float colour[4], normal[3];
        bool lit;
    };
    auto after = [&](surface s, bool buffers) {
        s.tail = false;
        bool pieces = false;
        picture(s, VIEWS[0], buffers, &pieces, !buffers);
        EXPECT_EQ(pieces, buffers);
        state st;
        glGetFloatv(GL_CURRENT_COLOR, st.colour);
        float normal[4];
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        std::copy(normal, normal + 3, st.normal);
        st.lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
        return st;
    };
    for (const surface &s : cases) {
        SCOPED_TRACE(std::string(s.segments ? "segments" : "triangles") + ", colours " +
                     std::to_string(s.colours) + ", stream ending with the run");
        state with = after(s, true), played = after(s, false);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(with.colour[k], played.colour[k]) << k;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(with.normal[k], played.normal[k]) << k;
        EXPECT_EQ(with.lit, played.lit);
    }
}

TEST_F(VertexRuns, OneCompileDrawsTheSameUnderEveryStateAndGoesWithItsStream) {
    surface s;
    s.colours = COLOUR_PER_FACE;
    std::vector<gl_image> wanted;
    bool pieces = false;
    for (const view &v : VIEWS)
        wanted.push_back(picture(s, v, false, &pieces));
    gl_scene_reset(context);
    load_ramp();
    free_op_stream(stream);
    stream = new_op_stream();
    build(stream, s);
    gx_vertex_buffers(1);
    enter(VIEWS[0]);
    ASSERT_EQ(gxcompile(context, stream), 1);
    ASSERT_NE(stream->pieces, nullptr);
    for (int round = 0; round < 2; round++)
        for (size_t k = 0; k < sizeof VIEWS / sizeof VIEWS[0]; k++) {
            SCOPED_TRACE(VIEWS[k].name);
            enter(VIEWS[k]);
            if (VIEWS[k].blend) gxblendbegin();
            gxdraw(context, stream);
            if (VIEWS[k].blend) gxblendend();
            gl_image image = gl_read_back(context);
            leave(VIEWS[k]);
            EXPECT_EQ(compare(image, wanted[k]).differ, 0);
        }
    const GLuint list = stream->display_list;
    gxuncompile(stream);
    EXPECT_EQ(stream->pieces, nullptr);
    EXPECT_FALSE(glIsList(list));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Streams with runs of triangles and of segments made, compiled, drawn, recompiled after
// an append and freed, again and again: their buffers and lists go with them, so the
// heap (the driver's included) holds no more after a hundred rounds than after the first.
TEST_F(VertexRuns, StreamsMadeAndFreedOverAndOverGiveBackTheirBuffers) {
    load_ramp();
    const surface kinds[] = {{2, COLOUR_PER_VERTEX, NORMAL_PER_VERTEX},
                             {1, COLOUR_PER_FACE, NORMAL_NONE, true, 2}};
    auto round = [&]() {
        for (const surface &k : kinds) {
            op_stream *s = new_op_stream();
            build(s, k);
            ASSERT_EQ(gxcompile(context, s), 1);
            ASSERT_NE(s->pieces, nullptr);
            enter(VIEWS[0]);
            gxdraw(context, s);
            leave(VIEWS[0]);
            // NOTE: an append releases the compiled stream, as a late add_ops does.
            add(s, OP_VECTOR, 1, 2, 3);
            ASSERT_EQ(s->display_list, 0u);
            ASSERT_EQ(gxcompile(context, s), 1);
            const GLuint list = s->display_list;
            enter(VIEWS[0]);
            gxdraw(context, s);
            leave(VIEWS[0]);
            free_op_stream(s);
            EXPECT_FALSE(glIsList(list));
        }
        glFinish();
    };
    // NOTE: the first rounds fill the driver's caches; the heap is measured from there on.
    for (int k = 0; k < 10; k++)
        ASSERT_NO_FATAL_FAILURE(round());
    const long settled = heap_in_use();
    const int rounds = 100;
    for (int k = 0; k < rounds; k++)
        ASSERT_NO_FATAL_FAILURE(round());
    const long grown = heap_in_use() - settled;
    std::printf("heap in use: %ld bytes after the warm-up, %+ld after %d more rounds\n", settled,
                grown, rounds);
    // The buffers of one surface (about 40 KB) left behind a round would add far more.
    EXPECT_LE(grown, 64 * 1024);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
