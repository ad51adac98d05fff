// The hidden-face rule of box runs on a real freeglut window and Mesa context: a block
// model drawn with the rule gives the very pixels it gives without it, in every block
// mode, shading, turn and view, and under the states that can show the inside of the
// solid (a clip plane, the near plane, blending, outlined polygons).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/gx/rule_pictures.h"

namespace {

using view = rule_view;

// The model: nx x ny x nz cells of 10 x 10 x 5 at local coordinates that are not whole
// numbers (as a mine grid's are after the origin is taken off), coloured by a smooth
// grade; when sparse, cells under a cutoff are left out, so the solid is ragged.
struct model {
    int mode = 2;            // block mode
    int style = 2;           // rendering style: 2 smooth, 1 flat
    float turn = 0;          // radians about z
    bool sparse = false;     // leave out the low-grade cells
    bool one_colour = false; // every cell in colour 1
};

const int NX = 12, NY = 10, NZ = 8;
const float X0 = -58.37f, Y0 = -47.61f, Z0 = -17.93f;

void build(op_stream *stream, const model &m) {
    add_int(stream, OP_RENDERING_STYLE, m.style);
    if (m.mode == 0) add_int(stream, OP_POINT_SIZE, 4);
    add_int(stream, OP_COLOUR_INDEX, 1);
    add_int(stream, OP_BLOCK_MODE, m.mode);
    add(stream, OP_VECTOR, 1, 1, 1);
    add(stream, OP_VECTOR, 3, 0, 0);
    add(stream, OP_VECTOR, m.turn, 0, 0);
    add(stream, OP_BLOCK_SIZE, 10, 10, 5);
    int last = 1;
    for (int k = 0; k < NZ; k++)
        for (int j = 0; j < NY; j++)
            for (int i = 0; i < NX; i++) {
                float grade = 0.5f + 0.5f * std::sin(i * 0.45f) * std::cos(j * 0.6f + k * 0.3f);
                if (m.sparse && grade < 0.4f) continue;
                int colour = m.one_colour ? 1 : 1 + (int)(grade * 7.99f);
                if (colour != last) add_int(stream, OP_COLOUR_INDEX, colour);
                last = colour;
                // NOTE: a turned run's cells sit on its turned lattice, as a rotated
                // model's do.
                float c = std::cos(m.turn), s = std::sin(m.turn);
                float u = 10.0f * i, v = 10.0f * j;
                add(stream, OP_BLOCK_CENTRE, X0 + u * c - v * s, Y0 + u * s + v * c, Z0 + 5.0f * k);
            }
    add(stream, OP_END_BLOCK_MODE);
    // Something after the run, drawn in the colour and normal the run leaves.
    add(stream, OP_BEGIN_TRIANGLES);
    add(stream, OP_VECTOR, 62, 40, 30);
    add(stream, OP_VECTOR, 70, 40, 30);
    add(stream, OP_VECTOR, 66, 48, 30);
    add(stream, OP_END_TRIANGLES);
}

class HiddenFaces : public RulePictures {
  protected:
    void TearDown() override {
        gx_hidden_faces(1);
        RulePictures::TearDown();
    }
    // The model compiled with the rule on or off, drawn under the view.
    gl_image picture(const model &m, const view &v, bool rule) {
        gl_scene_reset(context);
        load_ramp();
        free_op_stream(stream);
        stream = new_op_stream();
        build(stream, m);
        gx_hidden_faces(rule ? 1 : 0);
        enter(v);
        EXPECT_EQ(gxcompile(context, stream), 1);
        draw(v);
        gl_image image = gl_read_back(context);
        leave(v);
        return image;
    }
};

const view VIEWS[] = {
    {"oblique", 0.7, 1.0, 90, false, false, false},
    {"plan", 0.0, 0.0, 90, false, false, false},
    {"from below", 2.3, 2.4, 90, false, false, false},
    {"close, corner-on", 0.78, 0.95, 40, false, false, false},
    {"clip plane through the model", 0.7, 1.0, 90, true, false, false},
    {"near plane through the model", 0.4, 1.45, 0.6, false, false, false},
    {"transparent pass", 0.7, 1.0, 90, false, true, false},
    {"outlined polygons", 0.7, 1.0, 90, false, false, true},
};

TEST_F(HiddenFaces, SolidModelGivesTheSamePixelsWithAndWithoutTheRule) {
    struct {
        const char *name;
        model m;
    } models[] = {
        {"boxes, smooth", {2, 2, 0, false}},
        {"boxes, flat", {2, 1, 0, false}},
        {"boxes, turned", {2, 2, 0.5f, false}},
        {"boxes, ragged", {2, 2, 0, true}},
        {"crosses", {1, 2, 0, false}},
        {"points", {0, 2, 0, false}},
        {"points of one colour", {0, 2, 0, false, true}},
    };
    for (const auto &mc : models)
        for (const view &v : VIEWS) {
            SCOPED_TRACE(std::string(mc.name) + ", " + v.name);
            gl_image with = picture(mc.m, v, true);
            bool pieces = stream->pieces != nullptr;
            gl_image without = picture(mc.m, v, false);
            comparison c = compare(with, without);
            EXPECT_EQ(c.differ, 0);
            EXPECT_GT(c.lit, mc.m.mode == 2 ? 200 : 0) << "the model is in view";
            // Runs of boxes and of points take buffers; crosses stay in the list.
            EXPECT_EQ(pieces, mc.m.mode != 1);
        }
}

TEST_F(HiddenFaces, OneCompileServesEveryStateItIsDrawnIn) {
    model m;
    m.sparse = true;
    const view &plain = VIEWS[0], &clipped = VIEWS[4], &blended = VIEWS[6];
    gl_image plain_ref = picture(m, plain, false);
    gl_image clipped_ref = picture(m, clipped, false);
    gl_image blended_ref = picture(m, blended, false);
    // Compiled once with the rule, then drawn in turn under states that need every face
    // and states that need only the seen ones.
    gl_scene_reset(context);
    load_ramp();
    free_op_stream(stream);
    stream = new_op_stream();
    build(stream, m);
    gx_hidden_faces(1);
    enter(plain);
    ASSERT_EQ(gxcompile(context, stream), 1);
    const struct {
        const view *v;
        const gl_image *want;
    } turns[] = {{&plain, &plain_ref},     {&clipped, &clipped_ref}, {&plain, &plain_ref},
                 {&blended, &blended_ref}, {&clipped, &clipped_ref}, {&plain, &plain_ref}};
    for (const auto &t : turns) {
        SCOPED_TRACE(t.v->name);
        enter(*t.v);
        draw(*t.v);
        gl_image image = gl_read_back(context);
        leave(*t.v);
        EXPECT_EQ(compare(image, *t.want).differ, 0);
    }
    // NOTE: a clip plane opens the solid: what it shows differs from the plain frame, so
    // the comparisons above could tell the two kinds of drawing apart.
    EXPECT_GT(compare(plain_ref, clipped_ref).differ, 100);
    gxuncompile(stream);
    EXPECT_EQ(stream->pieces, nullptr);
    EXPECT_EQ(stream->display_list, 0u);
}

} // namespace

namespace {} // namespace

// A stream of box and point runs made, compiled, drawn from its buffers, recompiled
// after an append and freed, again and again: every list, buffer and piece goes with it,
// so the heap (the driver's included) holds no more after hundreds of rounds than after
// the first few, and no list name outlives its stream.
// NOTE: drawn where the seen faces suffice. A display list of box strips (the full list
// a clip plane asks for, or a whole stream compiled without the rule) leaves about 15 KB
// of Mesa 22.3's own heap behind each time it is compiled and deleted, though its name is
// deleted; this test would see that and not a fault of ours.
TEST_F(HiddenFaces, StreamsMadeAndFreedOverAndOverGiveBackTheirListsAndBuffers) {
    load_ramp();
    const view plain = VIEWS[0];
    const model models[] = {{2, 2, 0, true}, {0, 2, 0, false}};
    // One round: what a watched reload does to an object, twice over, in both modes.
    auto round = [&]() {
        for (const model &m : models) {
            op_stream *s = new_op_stream();
            build(s, m);
            ASSERT_EQ(gxcompile(context, s), 1);
            ASSERT_NE(s->pieces, nullptr); // a run of boxes or of points
            enter(plain);
            gxdraw(context, s);
            leave(plain);
            // NOTE: an append releases the compiled stream, as a late add_ops does.
            add(s, OP_BLOCK_CENTRE, 1, 2, 3);
            ASSERT_EQ(s->display_list, 0u);
            ASSERT_EQ(gxcompile(context, s), 1);
            const GLuint list = s->display_list;
            enter(plain);
            gxdraw(context, s);
            leave(plain);
            free_op_stream(s);
            EXPECT_FALSE(glIsList(list));
        }
        glFinish();
    };
    // NOTE: the first rounds fill the driver's caches (compiled state, its pools); the
    // heap is measured from there on.
    for (int k = 0; k < 20; k++)
        ASSERT_NO_FATAL_FAILURE(round());
    const long settled = heap_in_use();
    const int rounds = 300;
    for (int k = 0; k < rounds; k++)
        ASSERT_NO_FATAL_FAILURE(round());
    const long grown = heap_in_use() - settled;
    std::printf("heap in use: %ld bytes after the warm-up, %+ld after %d more rounds\n", settled,
                grown, rounds);
    // A leak of one piece record (a few hundred bytes) a round adds more than this.
    EXPECT_LE(grown, 64 * 1024);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
