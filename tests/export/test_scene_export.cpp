// The scene exporter without a window: streams sent through the parent library on a
// capture link (and the same stream as a recording and as framed messages) played into
// the viewer's logic; the geometry each kind of op stream gives, the GLB read back with
// tinygltf and judged by the glTF validator, and the output paths refused.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "export/export_scene.h"
#include "export/scene_replay.h"
#include "generic/protocol/framing.h"
#include "tests/export/scene_fixture.h"
#include "tests/support/test_files.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The scene the logic holds after what was sent on the link.
export_scene collect(orv_link *link) {
    // The replay calls are not handed the scene: they leave their result in the viewer's logic,
    // and export_collect reads it from there. The order is therefore begin, play, collect.
    replay_begin(800, 600);
    std::string why;
    // A failed replay is recorded without stopping, so the caller still gets whatever scene the
    // logic holds.
    EXPECT_EQ(replay_capture(link, &why), 1) << why;
    export_scene scene;
    export_collect(&scene);
    return scene;
}

// One object's ops and the geometry the renderer would draw of them.
struct walk_case {
    const char *name;
    // Appends the object's ops to a list the test has already initialised; the test frees it.
    std::function<void(orv_ops *)> build;
    // Expected counts of vertices, not of primitives: a triangle counts 3, a segment 2 and a box
    // 36. Points and labels count one each.
    size_t triangle_vertices, box_vertices, line_vertices, points, labels;
};

// Sends n vertices evenly spaced on the unit circle at z 0, starting at (1, 0). For n = 4 they are
// (1, 0), (0, 1), (-1, 0) and (0, -1), within rounding; the first is not repeated at the end, so
// closing the outline is left to the primitive.
void corners(orv_ops *o, int n) {
    for (int k = 0; k < n; k++)
        orv_op3(o, OP_VECTOR, std::cos(k * 6.2831853f / n), std::sin(k * 6.2831853f / n), 0);
}

const walk_case walk_cases[] = {
    {"polygon_is_fanned",
     [](orv_ops *o) {
         // A fan over n corners has n - 2 triangles: 5 corners give 3 triangles, so 9 vertices.
         orv_op(o, OP_BEGIN_POLYGON);
         corners(o, 5);
         orv_op(o, OP_END_POLYGON);
     },
     9, 0, 0, 0, 0},
    {"triangles_drop_an_unfinished_last_one",
     [](orv_ops *o) {
         // Seven vertices make two whole triangles, 6 vertices, and the seventh is dropped.
         orv_op(o, OP_BEGIN_TRIANGLES);
         corners(o, 7);
         orv_op(o, OP_END_TRIANGLES);
     },
     6, 0, 0, 0, 0},
    {"strip_and_loop_become_segments",
     [](orv_ops *o) {
         // A strip of 3 corners is 2 segments, so 4 vertices. The closed line of 4 corners has 4
         // segments, counting the one back to its start, so 8 more.
         orv_op(o, OP_BEGIN_LINE);
         corners(o, 3);
         orv_op(o, OP_END_LINE);
         orv_op(o, OP_BEGIN_CLOSED_LINE);
         corners(o, 4);
         orv_op(o, OP_END_CLOSED_LINE);
     },
     0, 0, 4 + 8, 0, 0},
    {"begin_inside_an_open_primitive_goes_on_with_it",
     [](orv_ops *o) {
         // The polygon's begin does not start a polygon: its one corner becomes the third vertex
         // of the open line. That makes 2 segments, 4 line vertices, and no triangle.
         orv_op(o, OP_BEGIN_LINE);
         corners(o, 2);
         orv_op(o, OP_BEGIN_POLYGON);
         corners(o, 1);
         orv_op(o, OP_END_POLYGON);
     },
     0, 0, 4, 0, 0},
    {"stream_ending_inside_a_primitive_is_closed",
     [](orv_ops *o) {
         // Segments take their vertices in pairs, so 4 corners are 2 separate segments and still 4
         // vertices, where a strip would give 6. No end op follows.
         orv_op(o, OP_BEGIN_SEGMENTS);
         corners(o, 4);
     },
     0, 0, 4, 0, 0},
    {"vertices_outside_a_primitive_and_nulled_entries_draw_nothing",
     [](orv_ops *o) {
         // These three come before a begin op and give nothing; the three after it are the one
         // triangle counted.
         corners(o, 3);
         orv_op(o, OP_BEGIN_TRIANGLES);
         corners(o, 3);
         orv_op3(o, OP_VECTOR | OP_NULLED, 9, 9, 9);
         orv_op(o, OP_END_TRIANGLES);
     },
     3, 0, 0, 0, 0},
    {"block_mode_0_draws_centres_and_vectors_as_points",
     [](orv_ops *o) {
         // Two centres and one plain vector give 3 points: in this mode a vector counts as a point
         // although no primitive is open.
         orv_op_int(o, OP_BLOCK_MODE, 0);
         orv_op3(o, OP_BLOCK_SIZE, 1, 1, 1);
         orv_op3(o, OP_BLOCK_CENTRE, 0, 0, 0);
         orv_op3(o, OP_BLOCK_CENTRE, 1, 0, 0);
         orv_op3(o, OP_VECTOR, 1, 1, 1);
         orv_op(o, OP_END_BLOCK_MODE);
     },
     0, 0, 0, 3, 0},
    {"block_mode_1_draws_three_arms_a_cell",
     [](orv_ops *o) {
         // Three arms of one segment each are 6 vertices a cell, so two cells give 12.
         orv_op_int(o, OP_BLOCK_MODE, 1);
         orv_op3(o, OP_BLOCK_SIZE, 1, 2, 3);
         orv_op3(o, OP_BLOCK_CENTRE, 0, 0, 0);
         orv_op3(o, OP_BLOCK_CENTRE, 5, 0, 0);
         orv_op(o, OP_END_BLOCK_MODE);
     },
     0, 0, 12, 0, 0},
    {"block_mode_2_draws_a_box_a_cell",
     [](orv_ops *o) {
         // A box is 6 faces of 2 triangles, 36 vertices, so the three centres give 108. They are
         // counted as boxes, apart from the ordinary triangles.
         orv_op_int(o, OP_BLOCK_MODE, 2);
         orv_op3(o, OP_BLOCK_SIZE, 1, 2, 3);
         for (int k = 0; k < 3; k++)
             orv_op3(o, OP_BLOCK_CENTRE, 10.0f * k, 0, 0);
         orv_op(o, OP_END_BLOCK_MODE);
     },
     0, 108, 0, 0, 0},
    {"each_text_is_a_label",
     [](orv_ops *o) {
         // One position is followed by two texts, and both become labels, the static and the
         // dynamic one.
         orv_op3(o, OP_STATIC_TEXT_POSITION, 1, 2, 3);
         orv_op_text(o, OP_STATIC_TEXT, "PDD001");
         orv_op_text(o, OP_DYNAMIC_TEXT, "1250");
     },
     0, 0, 0, 0, 2},
};

class walk : public ::testing::TestWithParam<walk_case> {};

TEST_P(walk, gives_what_the_renderer_draws) {
    const walk_case &c = GetParam();
    orv_link *link = orv_export_capture();
    ASSERT_NE(link, nullptr);
    orv_ops ops;
    orv_ops_init(&ops);
    c.build(&ops);
    // A single object is sent, so a single group is expected back; the counts below are that
    // group's alone.
    send_object(link, "$other$", ops);
    export_scene scene = collect(link);
    // Fatal on failure, because the next line takes the first group by reference.
    ASSERT_EQ(scene.groups.size(), 1u);
    const export_group &g = scene.groups[0];
    // Points are kept in runs, each with its own vertex list, so their number is the sum over the
    // runs.
    size_t points = 0;
    for (const export_points &run : g.points)
        points += run.vertices.size();
    EXPECT_EQ(g.triangles.size(), c.triangle_vertices);
    EXPECT_EQ(g.boxes.size(), c.box_vertices);
    EXPECT_EQ(g.lines.size(), c.line_vertices);
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(g.labels.size(), c.labels);
    // No case in the table sends OP_NORMAL, so the unit normals checked here are ones the walk has
    // to supply itself.
    for (const auto *list : {&g.triangles, &g.boxes})
        for (const export_vertex &v : *list)
            EXPECT_NEAR(std::hypot(v.normal[0], v.normal[1], v.normal[2]), 1.0, 1e-5);
    // The cases share this body and the list is built afresh for each, so the ops and the link are
    // both released here.
    orv_ops_free(&ops);
    orv_free(link);
}

INSTANTIATE_TEST_SUITE_P(cases, walk, ::testing::ValuesIn(walk_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A box of the cells builder's frame (scale, axis codes, turn) has the renderer's
// corners: the size turned a quarter about z, then scaled; each face lit outwards and
// wound counter-clockwise seen from outside, in the colour in force.
TEST(walk_box, turned_and_scaled_box_is_closed_lit_outwards_and_coloured) {
    orv_link *link = orv_export_capture();
    // A table of one colour. Colour indices count from 1, so the OP_COLOUR_INDEX of 1 below picks
    // this entry.
    float rgb[] = {0.2f, 0.4f, 0.6f};
    orv_colours(link, rgb, 1);
    orv_ops ops;
    orv_ops_init(&ops);
    orv_op_int(&ops, OP_BLOCK_MODE, 2);
    // The three vectors sent between the block mode and the block size are read as the frame, by
    // position: scale, axis codes, turn. Swapping two of them gives a different box.
    orv_op3(&ops, OP_VECTOR, 2, 1, 1);               // scale
    orv_op3(&ops, OP_VECTOR, 3, 0, 0);               // about z only
    orv_op3(&ops, OP_VECTOR, (float)M_PI / 2, 0, 0); // a quarter turn
    orv_op3(&ops, OP_BLOCK_SIZE, 4, 2, 6);
    orv_op_int(&ops, OP_COLOUR_INDEX, 1);
    // The scale acts on the size and not on the centre: the box is checked below to lie evenly
    // about (100, 200, 300) although x is scaled by 2.
    orv_op3(&ops, OP_BLOCK_CENTRE, 100, 200, 300);
    orv_op(&ops, OP_END_BLOCK_MODE);
    send_object(link, "$mblock$", ops);
    export_scene scene = collect(link);
    const std::vector<export_vertex> &box = scene.groups.at(0).boxes;
    ASSERT_EQ(box.size(), 36u);
    // Started far outside the box on the wrong sides, so the first vertex measured replaces both
    // bounds.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    const float centre[3] = {100, 200, 300};
    // The vertices are not shared through an index: each three in a row are one triangle, 12 in
    // all.
    for (size_t t = 0; t < box.size(); t += 3) {
        const float *a = box[t].position, *b = box[t + 1].position, *c = box[t + 2].position;
        float e1[3], e2[3], mid[3];
        for (int k = 0; k < 3; k++) {
            e1[k] = b[k] - a[k];
            e2[k] = c[k] - a[k];
            // The triangle's middle, measured from the centre of the box.
            mid[k] = (a[k] + b[k] + c[k]) / 3 - centre[k];
        }
        // The cross product of two edges points to the side from which a, b, c run
        // counter-clockwise. Only its sign against the normal is used, so it is not brought to
        // unit length.
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                      e1[0] * e2[1] - e1[1] * e2[0]};
        const float *normal = box[t].normal;
        EXPECT_GT(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2], 0)
            << "triangle " << t / 3;
        // The box is convex and mid starts at its centre, so a positive product means the normal
        // points out of it. On the face at x = 2 with normal (1, 0, 0) the product is 2.
        EXPECT_GT(mid[0] * normal[0] + mid[1] * normal[1] + mid[2] * normal[2], 0) << t / 3;
        for (int v = 0; v < 3; v++) {
            EXPECT_FLOAT_EQ(box[t + v].colour[0], 0.2f);
            EXPECT_FLOAT_EQ(box[t + v].colour[2], 0.6f);
            EXPECT_FLOAT_EQ(box[t + v].colour[3], 1.0f) << "opaque pass: no alpha";
            for (int k = 0; k < 3; k++) {
                lo[k] = std::fmin(lo[k], box[t + v].position[k] - centre[k]);
                hi[k] = std::fmax(hi[k], box[t + v].position[k] - centre[k]);
            }
        }
    }
    // (x, y) sizes 4 and 2 turned a quarter give 2 and 4; the scale doubles x.
    const float expected[3] = {2, 2, 3};
    // These are half sizes. The size (4, 2, 6) turned is (2, 4, 6) and scaled is (4, 4, 6), so the
    // halves are 2, 2 and 3. Scaling before the turn would give (2, 8, 6), with halves 1, 4 and 3,
    // so the check tells the two orders apart.
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(hi[k], expected[k], 1e-4) << k;
        EXPECT_NEAR(lo[k], -expected[k], 1e-4) << k;
    }
    orv_ops_free(&ops);
    orv_free(link);
}

// The scene of the GLB tests: a red lit surface, green drillhole traces with a name, blue
// cells, points, a hidden group and a see-through one, and the camera.
struct mixed_scene {
    // The fractions .5 and .25 are exact in binary, so adding the small whole coordinates of the
    // scene stays exact and the tests can compare with equality.
    static constexpr double origin[3] = {512000.0, 7012345.5, 1250.25};
    // Sends one object for each kind of geometry, then the view. The numbers here are the ones the
    // GLB test reads back, so a change must be made in both places.
    static void send(orv_link *link) {
        // Entries 1 to 4: red, green, blue and yellow.
        float rgb[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0};
        orv_colours(link, rgb, 4);
        orv_background(link, 4);
        orv_ops o;
        orv_ops_init(&o);
        orv_op_int(&o, OP_COLOUR_INDEX, 1);
        orv_op3(&o, OP_NORMAL, 0, 0, 1);
        orv_op(&o, OP_BEGIN_TRIANGLES);
        orv_op3(&o, OP_VECTOR, -10, -10, 0);
        orv_op3(&o, OP_VECTOR, 10, -10, 0);
        orv_op3(&o, OP_VECTOR, 10, 10, 0.5f);
        orv_op(&o, OP_END_TRIANGLES);
        send_object(link, "$wirefm$", o);
        orv_ops_free(&o);
        // The list is filled again without another orv_ops_init, so orv_ops_free has to leave it
        // empty and ready for use. The same holds for the objects that follow.
        orv_op_int(&o, OP_COLOUR_INDEX, 2);
        orv_op(&o, OP_BEGIN_LINE);
        // Three vertices of a strip, which reach the file as two segments, 4 vertices.
        orv_op3(&o, OP_VECTOR, 0, 0, 0);
        orv_op3(&o, OP_VECTOR, 0, 0, -5);
        orv_op3(&o, OP_VECTOR, 1, 0, -10);
        orv_op(&o, OP_END_LINE);
        // This position becomes the translation of the label's node, below its group.
        orv_op3(&o, OP_STATIC_TEXT_POSITION, 0, 0, 1);
        orv_op_text(&o, OP_STATIC_TEXT, "PDD001");
        send_object(link, "$drlhol$", o);
        orv_ops_free(&o);
        orv_op_int(&o, OP_BLOCK_MODE, 2);
        // Boxes of side 2 centred at x 0 and 2 meet at x = 1. Together they span x from -1 to 3, y
        // from -1 to 1 and z from -4 to -2, the bounds the GLB test expects.
        orv_op3(&o, OP_BLOCK_SIZE, 2, 2, 2);
        orv_op_int(&o, OP_COLOUR_INDEX, 3);
        orv_op3(&o, OP_BLOCK_CENTRE, 0, 0, -3);
        orv_op3(&o, OP_BLOCK_CENTRE, 2, 0, -3);
        orv_op(&o, OP_END_BLOCK_MODE);
        send_object(link, "$mblock$", o);
        orv_ops_free(&o);
        // Carried to the file in the extras of the points primitive.
        orv_op_int(&o, OP_POINT_SIZE, 4);
        orv_op_int(&o, OP_BLOCK_MODE, 0);
        orv_op_int(&o, OP_COLOUR_INDEX, 4);
        orv_op3(&o, OP_BLOCK_CENTRE, 5, 5, 5);
        orv_op(&o, OP_END_BLOCK_MODE);
        send_object(link, "$point$", o, false); // hidden
        orv_ops_free(&o);
        orv_op_int(&o, OP_COLOUR_INDEX, 4);
        orv_op(&o, OP_BEGIN_POLYGON);
        orv_op3(&o, OP_VECTOR, -5, -5, 2);
        orv_op3(&o, OP_VECTOR, 5, -5, 2);
        orv_op3(&o, OP_VECTOR, 5, 5, 2);
        orv_op3(&o, OP_VECTOR, -5, 5, 2);
        orv_op(&o, OP_END_POLYGON);
        send_object(link, "$other$", o);
        orv_object_mode(link, "$other$", 2); // the blended pass alone
        // The alpha expected on the blended group's colours; the surface, outside the blended
        // pass, keeps alpha 1.
        orv_transparency(link, 0.25f);
        orv_ops_free(&o);
        // The view is state of the link and not part of an object; it comes back in the extras of
        // the root node.
        orv_azimuth(link, 0.5f);
        orv_dip(link, 0.75f);
        orv_fov(link, 0.6f);
        orv_target(link, 1, 2, 3);
        orv_eye(link, 0, 0, 40);
        orv_depth(link, -20, -60);
        const double below[1][4] = {{0, 0, -1, 100}};
        orv_clip_planes(link, below, 1);
    }
};
// With C++17, which std::filesystem needs, a static constexpr member is already inline and this
// line is redundant. Under earlier standards the member needs it once a reference is bound to it,
// as EXPECT_EQ does.
constexpr double mixed_scene::origin[3];

orv_export_options with_origin() {
    orv_export_options options = orv_export_defaults();
    for (int k = 0; k < 3; k++)
        options.origin[k] = mixed_scene::origin[k];
    // The numbers and this flag are set together: the flag marks the origin as given.
    options.has_origin = 1;
    return options;
}

// Finds a child of node 0 by name. The result refers into the model, which must outlive it.
const tinygltf::Node &group_node(const tinygltf::Model &m, const std::string &name) {
    for (int index : m.nodes[0].children)
        if (m.nodes[index].name == name) return m.nodes[index];
    // An ASSERT cannot be used in a function that returns a value, so a missing name is recorded
    // as a failure and the root is returned to let the test go on.
    ADD_FAILURE() << "no group node " << name;
    return m.nodes[0];
}

// Gives the first primitive whose extras hold that kind, as a pointer into the model. It is null
// when the node has no mesh or the kind is absent, so callers assert before using it.
const tinygltf::Primitive *primitive_of(const tinygltf::Model &m, const tinygltf::Node &node,
                                        const char *kind) {
    if (node.mesh < 0) return nullptr;
    for (const tinygltf::Primitive &p : m.meshes[node.mesh].primitives)
        if (p.extras.Get("kind").Get<std::string>() == kind) return &p;
    return nullptr;
}

TEST(glb, groups_geometry_colours_and_true_coordinates_read_back) {
    orv_link *link = orv_export_capture();
    mixed_scene::send(link);
    std::string path = test_folder() + "/mixed.glb";
    orv_export_options options = with_origin();
    ASSERT_EQ(orv_export_captured(link, path.c_str(), &options), 1) << orv_export_error();
    orv_free(link);
    tinygltf::Model m = read_glb(path);
    ASSERT_EQ(m.scenes.size(), 1u);
    const tinygltf::Node &root = m.nodes[m.scenes[0].nodes[0]];
    // z-up turned to glTF's y-up by the root alone.
    ASSERT_EQ(root.rotation.size(), 4u);
    // A quaternion in the order x, y, z, w: a turn of -90 degrees about x, which takes (0, 0, 1)
    // to (0, 1, 0).
    EXPECT_NEAR(root.rotation[0], -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(root.rotation[3], std::sqrt(0.5), 1e-12);
    const tinygltf::Value &view = root.extras.Get("orv_view");
    EXPECT_NEAR(view.Get("azimuth").GetNumberAsDouble(), 0.5, 1e-6);
    EXPECT_NEAR(view.Get("eye").Get(2).GetNumberAsDouble(), 40, 1e-6);
    EXPECT_NEAR(view.Get("background").Get(1).GetNumberAsDouble(), 1, 1e-6); // entry 4: yellow
    ASSERT_EQ(view.Get("clip_planes").ArrayLen(), 1u);
    EXPECT_EQ(view.Get("clip_planes").Get(0).Get(2).GetNumberAsDouble(), -1);
    EXPECT_EQ(view.Get("clip_planes").Get(0).Get(3).GetNumberAsDouble(), 100);

    std::vector<std::string> names;
    for (int index : root.children)
        names.push_back(m.nodes[index].name);
    // Comparing whole vectors checks the order too, which is the order mixed_scene::send sends the
    // objects in. The hidden group is among them.
    EXPECT_EQ(names, (std::vector<std::string>{"Wireframes", "Drillholes", "Model Cells", "Points",
                                               "Other Data"}));
    for (int index : root.children) {
        const tinygltf::Node &n = m.nodes[index];
        ASSERT_EQ(n.translation.size(), 3u) << n.name;
        // The translation is held in doubles and the vertices in floats. A float near 7012345
        // moves in steps of 0.5, so large coordinates put into the vertices would lose detail;
        // kept here, the origin must come back exactly.
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(n.translation[k], mixed_scene::origin[k])
                << n.name << " keeps the origin whole";
    }

    // The surface: lit, red, its corner in true coordinates through the translation.
    const tinygltf::Node &surface = group_node(m, "Wireframes");
    const tinygltf::Primitive *tri = primitive_of(m, surface, "triangles");
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->mode, TINYGLTF_MODE_TRIANGLES);
    // A lit material is one without KHR_materials_unlit, so the map of extensions has to be empty.
    EXPECT_TRUE(m.materials[tri->material].extensions.empty()) << "lit";
    EXPECT_EQ(m.materials[tri->material].alphaMode, "OPAQUE");
    std::vector<float> pos = accessor_floats(m, tri->attributes.at("POSITION"));
    std::vector<float> col = accessor_floats(m, tri->attributes.at("COLOR_0"));
    ASSERT_EQ(pos.size(), 9u);
    // Three floats a vertex: pos[0] is x of the first corner, -10, and pos[7] is y of the third,
    // 10.
    EXPECT_EQ(pos[0] + surface.translation[0], 512000.0 - 10);
    EXPECT_EQ(pos[7] + surface.translation[1], 7012345.5 + 10);
    // Four floats a vertex, red with alpha 1 three times over.
    EXPECT_EQ(col, (std::vector<float>{1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}));

    // The traces: unlit segments in green, and the hole's name as a child node.
    const tinygltf::Node &holes = group_node(m, "Drillholes");
    const tinygltf::Primitive *lines = primitive_of(m, holes, "lines");
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->mode, TINYGLTF_MODE_LINE);
    EXPECT_EQ(m.materials[lines->material].extensions.count("KHR_materials_unlit"), 1u);
    // The strip's middle vertex is written twice, once for each segment, so there are 4 vertices
    // of 3 floats.
    EXPECT_EQ(accessor_floats(m, lines->attributes.at("POSITION")).size(), 4u * 3);
    ASSERT_EQ(holes.children.size(), 1u);
    const tinygltf::Node &name = m.nodes[holes.children[0]];
    EXPECT_EQ(name.name, "PDD001");
    // Relative to the group, whose own translation already adds the origin.
    EXPECT_EQ(name.translation, (std::vector<double>{0, 0, 1}));

    // Cells: both boxes in one primitive of the group's mesh.
    const tinygltf::Node &cells = group_node(m, "Model Cells");
    ASSERT_GE(cells.mesh, 0);
    EXPECT_EQ(m.meshes[cells.mesh].primitives.size(), 1u);
    const tinygltf::Primitive *boxes = primitive_of(m, cells, "blocks");
    ASSERT_NE(boxes, nullptr);
    const tinygltf::Accessor &box_positions = m.accessors[boxes->attributes.at("POSITION")];
    // Two cells of 36 vertices.
    EXPECT_EQ(box_positions.count, 72u);
    EXPECT_EQ(box_positions.minValues, (std::vector<double>{-1, -1, -4}));
    EXPECT_EQ(box_positions.maxValues, (std::vector<double>{3, 1, -2}));

    // The hidden group is there, marked hidden, its points at their size.
    const tinygltf::Node &points = group_node(m, "Points");
    EXPECT_FALSE(points.extras.Get("visible").Get<bool>());
    EXPECT_TRUE(surface.extras.Get("visible").Get<bool>());
    const tinygltf::Primitive *dots = primitive_of(m, points, "points");
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->mode, TINYGLTF_MODE_POINTS);
    // Core glTF has no point size, so the value travels in the extras.
    EXPECT_EQ(dots->extras.Get("point_size").GetNumberAsDouble(), 4);

    // The see-through group: blended, with the table's alpha.
    const tinygltf::Node &glass = group_node(m, "Other Data");
    const tinygltf::Primitive *pane = primitive_of(m, glass, "triangles");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(m.materials[pane->material].alphaMode, "BLEND");
    std::vector<float> alpha = accessor_floats(m, pane->attributes.at("COLOR_0"));
    // Index 3 is the alpha of the first vertex.
    EXPECT_FLOAT_EQ(alpha[3], 0.25f);
    // Last in the test, because the macro may skip from here and the checks above have then
    // already run.
    EXPECT_VALID_GLTF(path);
}

// The same stream as live messages, as a recording (the
// 1020 bytes a record keeps) and as a file of framed messages gives the same file; a
// reset drops what came before it, and nothing after command 0 counts.
TEST(glb, recording_stream_and_capture_give_the_same_scene) {
    orv_link *link = orv_export_capture();
    // This list is kept and sent twice, once before the reset and once after the quit, under two
    // names that must both be missing from the result.
    orv_ops o;
    orv_ops_init(&o);
    orv_op(&o, OP_BEGIN_POLYGON);
    corners(&o, 4);
    orv_op(&o, OP_END_POLYGON);
    send_object(link, "$string$", o); // gone with the reset
    orv_reset(link);
    mixed_scene::send(link);
    orv_send(link, CMD_QUERY_VIEW, nullptr, 0); // no one answers; the stream goes on
    orv_quit(link);
    send_object(link, "$axes$", o); // after the end
    orv_ops_free(&o);

    std::string folder = test_folder();
    orv_export_options options = with_origin();
    // The three outputs have different file names, so a fixed title keeps a name from making their
    // bytes differ.
    options.title = "same";
    std::string live = folder + "/live.glb", recorded = folder + "/recorded.glb",
                framed = folder + "/framed.glb";
    ASSERT_EQ(orv_export_captured(link, live.c_str(), &options), 1) << orv_export_error();

    // The captured messages, as a file of frames and as 1024-byte records.
    std::string frames = folder + "/stream.bin", records = folder + "/stream.orv";
    {
        // The descriptor's path opens the captured stream afresh, so it is read from the first
        // byte although the export above has already played it.
        std::string bytes = slurp("/proc/self/fd/" + std::to_string(link->to_child));
        write_whole_file(frames, bytes);
        channel *ch = channel_open(open(frames.c_str(), O_RDONLY), -1);
        std::string out;
        int32_t code;
        uint8_t arguments[ARG_AREA_BYTES];
        while (channel_available(ch))
            if (receive_command(ch, &code, arguments)) {
                uint8_t record[RECORD_BYTES];
                put_i32(record, code);
                // Four bytes of command and 1020 of arguments fill the 1024-byte record; anything
                // in the argument area beyond that is left out.
                std::memcpy(record + 4, arguments, RECORD_ARG_BYTES);
                out.append((const char *)record, sizeof record);
            }
        // The descriptor is taken from the channel, so it is closed before the channel is freed.
        close(ch->input_fd);
        channel_free(ch);
        write_whole_file(records, out);
    }
    orv_free(link);
    ASSERT_EQ(orv_export_recording(records.c_str(), recorded.c_str(), &options), 1)
        << orv_export_error();
    ASSERT_EQ(orv_export_stream(frames.c_str(), framed.c_str(), &options), 1) << orv_export_error();
    std::string bytes = slurp(live);
    EXPECT_EQ(slurp(recorded), bytes);
    EXPECT_EQ(slurp(framed), bytes);

    tinygltf::Model m = read_glb(live);
    std::vector<std::string> names;
    for (int index : m.nodes[0].children)
        names.push_back(m.nodes[index].name);
    EXPECT_EQ(names.size(), 5u);
    // Strings would be the group of the object sent before the reset, and Axes/Grid that of the
    // one sent after the quit.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Strings"), 0) << "reset";
    EXPECT_EQ(std::count(names.begin(), names.end(), "Axes/Grid"), 0) << "after the quit";
}

TEST(glb, empty_stream_is_a_valid_file_with_no_groups) {
    orv_link *link = orv_export_capture();
    // The stream holds one message but no object, so the file has its root node and no children.
    orv_redraw(link);
    std::string path = test_folder() + "/empty.glb";
    orv_export_options options = orv_export_defaults();
    ASSERT_EQ(orv_export_captured(link, path.c_str(), &options), 1) << orv_export_error();
    orv_free(link);
    tinygltf::Model m = read_glb(path);
    EXPECT_TRUE(m.nodes[0].children.empty());
    EXPECT_VALID_GLTF(path);
}

struct refusal {
    const char *name;
    // A function and not a plain string, because two cases must first create a folder or a FIFO at
    // the path they return.
    std::function<std::string(const std::string &folder)> path; // made in the folder
    // A part of the message; the test checks separately that the message starts with the path.
    const char *says;
};

const refusal refusals[] = {
    {"not_a_scene_name", [](const std::string &f) { return f + "/scene.png"; },
     "a scene is written as .glb or .html"},
    {"a_folder_at_the_path",
     [](const std::string &f) {
         std::filesystem::create_directories(f + "/folder.glb");
         return f + "/folder.glb";
     },
     "it is a folder"},
    {"a_fifo_at_the_path",
     [](const std::string &f) {
         // Opening a FIFO for writing normally waits for a reader, and there is none here, so the
         // refusal has to come before such an open or the test would hang.
         mkfifo((f + "/fifo.html").c_str(), 0600);
         return f + "/fifo.html";
     },
     "it is not a regular file"},
    {"a_missing_folder", [](const std::string &f) { return f + "/missing/scene.glb"; },
     "No such file or directory"},
};

class refused : public ::testing::TestWithParam<refusal> {};

TEST_P(refused, before_anything_is_played_and_nothing_is_left) {
    // A folder for each case, so the listing at the end cannot meet files of another one.
    std::string folder = test_folder() + "/" + GetParam().name;
    std::filesystem::create_directories(folder);
    std::string path = GetParam().path(folder);
    orv_link *link = orv_export_capture();
    orv_redraw(link);
    orv_export_options options = orv_export_defaults();
    EXPECT_EQ(orv_export_captured(link, path.c_str(), &options), 0);
    orv_free(link);
    // Read after the link is freed, so the message must not depend on the link.
    std::string error = orv_export_error();
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    // Names starting with .orv-scene- must not remain. The folder or FIFO that a case made itself
    // may stay, so the test does not ask for an empty folder.
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".orv-scene-", 0), std::string::npos)
            << entry.path();
}

INSTANTIATE_TEST_SUITE_P(cases, refused, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(glb, a_file_that_is_not_a_recording_is_refused_with_its_name) {
    // 100 bytes are less than one record of 1024.
    std::string short_file = write_test_file("short.orv", std::string(100, '\0'));
    std::string out = test_folder() + "/short.glb";
    orv_export_options options = orv_export_defaults();
    EXPECT_EQ(orv_export_recording(short_file.c_str(), out.c_str(), &options), 0);
    // The whole message is compared, and it names the input file, where the refusals above name
    // the output.
    EXPECT_EQ(std::string(orv_export_error()),
              short_file + ": not a recording (it holds no whole 1024-byte record)");
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

} // namespace
