// The builders of the parent library: plain arrays in true coordinates turned into op
// lists, read back entry by entry as the viewer would read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_build_cells.h"
#include "parent/orv_build_labels.h"
#include "parent/orv_build_legends.h"
#include "parent/orv_build_lines.h"
#include "parent/orv_build_mesh.h"

namespace {

// One entry as the viewer reads it: op, integer operand, floats, text.
struct read_entry {
    // The entry's last four bytes decide how the other twelve are to be read, as an integer, as
    // floats or as the length of a text.
    int op;
    // Read from the same first four bytes as f[0], so only one of the two means something for a
    // given op. For a text entry it is the length in bytes.
    int i;
    float f[3];
    // Filled for OP_STATIC_TEXT alone and left empty for other ops.
    std::string text;
};

// Walks the list in units of 16 bytes, with the op in the last word of each. A text entry is the
// one kind that spans several units, so the number of entries returned can be smaller than
// ops->count.
std::vector<read_entry> read_ops(const orv_ops *ops) {
    std::vector<read_entry> out;
    for (int k = 0; k < ops->count; k++) {
        const uint8_t *unit = ops->units + 16 * k;
        read_entry e{};
        e.op = get_i32(unit + 12);
        e.i = get_i32(unit);
        for (int w = 0; w < 3; w++)
            e.f[w] = get_f32(unit + 4 * w);
        if (e.op == OP_STATIC_TEXT) {
            e.text.assign((const char *)unit + 16, (size_t)e.i);
            // Skips the units that hold the characters, while the loop's own k++ steps over the
            // head. A text of 6 bytes takes (6 + 16) / 16 = 1 unit and one of 16 bytes takes 2, so
            // at least one byte is left over after the text. Without the skip, characters would be
            // read as entries.
            k += (e.i + 16) / 16;
        }
        out.push_back(e);
    }
    return out;
}

// The list in short: each entry's op, with its integer for colour, mode and size entries.
std::string outline(const orv_ops *ops) {
    std::string s;
    for (const read_entry &e : read_ops(ops)) {
        if (!s.empty()) s += ' ';
        s += std::to_string(e.op);
        // Integers are printed for these three ops alone, as the first word of a vector or centre
        // is a float whose bits would make the outline unreadable.
        if (e.op == OP_COLOUR_INDEX || e.op == OP_BLOCK_MODE || e.op == OP_POINT_SIZE)
            s += ":" + std::to_string(e.i);
    }
    return s;
}

// "op" and "op:value" of a list of entries.
std::string ops_text(std::initializer_list<std::pair<int, int>> entries) {
    std::string s;
    for (const auto &e : entries) {
        if (!s.empty()) s += ' ';
        s += std::to_string(e.first);
        // A negative value stands for "op alone", which is why the tables below use -1. Zero is
        // still printed, so block mode 0 can be told from a missing value.
        if (e.second >= 0) s += ":" + std::to_string(e.second);
    }
    return s;
}

// Builders subtract this origin before narrowing to float. Near 7000000 neighbouring floats are
// 0.5 apart, so centimetres survive only in coordinates relative to an origin close by.
const orv_origin MINE_GRID = {{512000, 7000000, 0}};

// Traces three cells through the change rule. Cell 0 sends its size, cell 1 has the same size but
// colour 6 in place of 4, so only a colour precedes its centre, and cell 2 keeps colour 6 but
// grows from 5 to 10, so only a size does.
TEST(BuildCells, SizesAndColoursAreSentWhereTheyChangeAndCentresKeepTheirCentimetres) {
    const double centres[] = {512000.01, 7000000.02, 300,     512000.03, 7000000.04,
                              301,       512010,     7000010, 302};
    const double sizes[] = {5, 5, 2, 5, 5, 2, 10, 10, 2};
    const int colours[] = {4, 6, 6};
    orv_cells cells = orv_cells_none();
    cells.centres = centres;
    cells.count = 3;
    cells.mode = 2;
    cells.frame = 1;
    cells.sizes = sizes;
    cells.colours = colours;
    // Equal to colours[0], so the colour sent ahead of the block mode already serves the first
    // cell and is not repeated before its centre.
    cells.colour = 4;
    orv_ops ops;
    orv_ops_init(&ops);
    ASSERT_TRUE(orv_build_cells(&ops, &MINE_GRID, &cells));
    EXPECT_EQ(outline(&ops), ops_text({{OP_COLOUR_INDEX, 4},
                                       {OP_BLOCK_MODE, 2},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_BLOCK_SIZE, -1},
                                       {OP_BLOCK_CENTRE, -1},
                                       {OP_COLOUR_INDEX, 6},
                                       {OP_BLOCK_CENTRE, -1},
                                       {OP_BLOCK_SIZE, -1},
                                       {OP_BLOCK_CENTRE, -1},
                                       {OP_END_BLOCK_MODE, -1}}));
    std::vector<read_entry> e = read_ops(&ops);
    // Entries 6 and 8 are the first two centres. Their northings, 7000000.02 and 7000000.04, must
    // come out as 0.02 and 0.04, which fails if the origin is subtracted after the conversion to
    // float.
    EXPECT_NEAR(e[6].f[1], 0.02f, 1e-6);
    EXPECT_NEAR(e[8].f[1] - e[6].f[1], 0.02f, 1e-6);
    EXPECT_EQ(e[9].f[0], 10.0f);
    orv_ops_free(&ops);

    // Points: the point sizes around them, one colour for all, no size entry.
    orv_cells points = orv_cells_none();
    points.centres = centres;
    // Takes the first two of the three centres in the shared array; the third must not show up in
    // the list.
    points.count = 2;
    points.colour = 3;
    points.point_pixels = 4;
    // Sent after the block mode ends, so that the 4 pixels chosen for these points do not carry
    // over to what is drawn next.
    points.point_pixels_after = 1;
    // The list is filled again after orv_ops_free without another orv_ops_init, so the test also
    // relies on a freed list being empty and ready for use.
    ASSERT_TRUE(orv_build_cells(&ops, &MINE_GRID, &points));
    EXPECT_EQ(outline(&ops), ops_text({{OP_POINT_SIZE, 4},
                                       {OP_COLOUR_INDEX, 3},
                                       {OP_BLOCK_MODE, 0},
                                       {OP_BLOCK_CENTRE, -1},
                                       {OP_BLOCK_CENTRE, -1},
                                       {OP_END_BLOCK_MODE, -1},
                                       {OP_POINT_SIZE, 1}}));
    orv_ops_free(&ops);
}

// The same strips are built in both kinds. As lines, each strip has its own begin and end and
// sends its colour again; as segments, all share one begin and end, and the colour is sent once
// because the two strips that remain are both 7. Colour 8 belongs to the one-point strip and must
// not appear.
TEST(BuildLines, StripsAreLinesOfTheirOwnOrOneRunOfSegmentsAndShortOnesAreLeftOut) {
    // Three strips: two points, one point (left out), three points.
    const double xyz[] = {0, 0, 0, 1, 0, 0, 5, 5, 5, 2, 0, 0, 3, 0, 0, 4, 0, 0};
    // One more offset than there are strips: strip k runs from point starts[k] up to but not
    // including starts[k + 1], which gives 2, 1 and 3 points here.
    const size_t starts[] = {0, 2, 3, 6};
    const int colours[] = {7, 8, 7};
    const orv_origin none = {{0, 0, 0}};
    orv_ops ops;
    orv_ops_init(&ops);
    orv_lines lines = {xyz, starts, 3, colours, ORV_LINE_STRIPS};
    ASSERT_TRUE(orv_build_lines(&ops, &none, &lines));
    EXPECT_EQ(outline(&ops), ops_text({{OP_COLOUR_INDEX, 7},
                                       {OP_BEGIN_LINE, -1},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_END_LINE, -1},
                                       {OP_COLOUR_INDEX, 7},
                                       {OP_BEGIN_LINE, -1},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_END_LINE, -1}}));
    orv_ops_free(&ops);
    lines.kind = ORV_LINE_SEGMENTS;
    ASSERT_TRUE(orv_build_lines(&ops, &none, &lines));
    EXPECT_EQ(outline(&ops), ops_text({{OP_BEGIN_SEGMENTS, -1},
                                       {OP_COLOUR_INDEX, 7},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_VECTOR, -1},
                                       {OP_END_SEGMENTS, -1}}));
    // The second strip's two segments share their middle point.
    std::vector<read_entry> e = read_ops(&ops);
    // A strip of n points becomes 2(n - 1) segment ends, so three points at x = 2, 3, 4 give 2, 3,
    // 3, 4. Entries 0 to 3 are the begin, the colour and the first strip's two points.
    EXPECT_EQ(e[4].f[0], 2.0f);
    EXPECT_EQ(e[5].f[0], 3.0f);
    EXPECT_EQ(e[6].f[0], 3.0f);
    EXPECT_EQ(e[7].f[0], 4.0f);
    orv_ops_free(&ops);
}

// Faces come out grouped by primitive, not in file order: triangles, then polygons, segments and
// points, although the quad stands first in the array. Normals go with the corners of triangles
// and polygons but not with line ends or points.
TEST(BuildMesh, EachKindOfFaceInItsPrimitiveWithCornerColoursAndNormals) {
    const double xyz[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const int colours[] = {22, 23, 24, 25};
    // A quad, a triangle, a line and a point, in that order in the file.
    const uint32_t faces[] = {4, 0, 1, 2, 3, 3, 0, 1, 2, 2, 0, 2, 1, 3};
    orv_mesh mesh = orv_mesh_none();
    mesh.xyz = xyz;
    mesh.vertex_count = 4;
    mesh.normals = normals;
    mesh.vertex_colours = colours;
    mesh.faces = faces;
    // Counts words, not faces: each face is its corner count followed by that many vertex indices,
    // so the four faces here take 5 + 4 + 3 + 2 = 14.
    mesh.face_words = sizeof faces / sizeof faces[0];
    mesh.style = 2;
    mesh.colour = 5;
    mesh.point_pixels = 4;
    const orv_origin none = {{0, 0, 0}};
    orv_ops ops;
    orv_ops_init(&ops);
    ASSERT_TRUE(orv_build_mesh(&ops, &none, &mesh));
    // Colours vary by corner: the ops alone first, then the colours in order.
    std::string ops_only;
    std::vector<int> corner_colours;
    for (const read_entry &e : read_ops(&ops)) {
        ops_only += std::to_string(e.op) + " ";
        if (e.op == OP_COLOUR_INDEX) corner_colours.push_back(e.i);
    }
    auto n = [](int op) { return std::to_string(op) + " "; };
    std::string c = n(OP_COLOUR_INDEX) + n(OP_NORMAL) + n(OP_VECTOR);
    EXPECT_EQ(ops_only, n(OP_RENDERING_STYLE) + n(OP_COLOUR_INDEX) + n(OP_BEGIN_TRIANGLES) + c + c +
                            c + n(OP_END_TRIANGLES) + n(OP_BEGIN_POLYGON) + c + c + c + c +
                            n(OP_END_POLYGON) + n(OP_BEGIN_SEGMENTS) + n(OP_COLOUR_INDEX) +
                            n(OP_VECTOR) + n(OP_COLOUR_INDEX) + n(OP_VECTOR) + n(OP_END_SEGMENTS) +
                            n(OP_COLOUR_INDEX) + n(OP_POINT_SIZE) + n(OP_BLOCK_MODE) +
                            n(OP_BLOCK_CENTRE) + n(OP_END_BLOCK_MODE));
    // The leading 5 is the mesh's own colour. Then come the triangle's three corners, the quad's
    // four and the line's two ends. The point goes back to colour 5 and does not take vertex 3's
    // 25.
    EXPECT_EQ(corner_colours, (std::vector<int>{5, 22, 23, 24, 22, 23, 24, 25, 22, 24, 5}));
    EXPECT_EQ(read_ops(&ops).back().op, OP_END_BLOCK_MODE);
    EXPECT_EQ(read_ops(&ops)[read_ops(&ops).size() - 2].f[1], 1.0f); // vertex 3
    orv_ops_free(&ops);
}

// The triangles' entries, written a triangle at a time into taken room, are the units
// of the same entries appended one by one, with and without face normals, corner
// normals and corner colours, in a kept list and in a streaming one whose chunks end
// inside triangles.
TEST(BuildMesh, TrianglesWrittenAtOnceAreTheEntriesAppendedOneByOne) {
    const int side = 40; // 3200 triangles: about ten chunks of a streaming list
    std::vector<double> xyz;
    std::vector<float> normals;
    std::vector<int> colours;
    for (int j = 0; j <= side; j++)
        for (int i = 0; i <= side; i++) {
            xyz.insert(xyz.end(), {512000.25 + i, 7000000.5 + j, 0.125 * (i ^ j)});
            normals.insert(normals.end(), {0.01f * i, -0.02f * j, 1});
            colours.push_back(20 + (i + j) % 9);
        }
    std::vector<uint32_t> faces;
    std::vector<float> face_normals;
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            // Vertices are numbered row by row with side + 1 in a row, so the first square has a =
            // 0, b = 1, c = 42 and d = 41, and is cut along the diagonal from a to c.
            uint32_t a = (uint32_t)(j * (side + 1) + i), b = a + 1, c = a + side + 2,
                     d = a + side + 1;
            faces.insert(faces.end(), {3, a, b, c, 3, a, c, d});
            // One normal per triangle, two per square. They differ wherever i is not 0, so a
            // normal written for the wrong triangle changes the bytes.
            face_normals.insert(face_normals.end(), {0, 0, 1, 0, 0.5f * i, 1});
        }
    // The three low bits of the counter switch the optional arrays on and off, covering all eight
    // combinations; 5, for example, means face normals and corner colours without corner normals.
    for (int with = 0; with < 8; with++) {
        SCOPED_TRACE("face normals " + std::to_string(with & 1) + ", normals " +
                     std::to_string((with >> 1) & 1) + ", colours " + std::to_string(with >> 2));
        orv_mesh mesh = orv_mesh_none();
        mesh.xyz = xyz.data();
        mesh.vertex_count = xyz.size() / 3;
        mesh.face_normals = (with & 1) ? face_normals.data() : nullptr;
        mesh.normals = (with & 2) ? normals.data() : nullptr;
        mesh.vertex_colours = (with & 4) ? colours.data() : nullptr;
        mesh.faces = faces.data();
        mesh.face_words = faces.size();
        mesh.colour = 7;
        // The expected list is built with the plain append calls. It fixes the order within a
        // triangle: the face normal once, then for each corner its colour, its normal and its
        // position.
        orv_ops want;
        orv_ops_init(&want);
        orv_op_style(&want, mesh.style, 0);
        orv_op_int(&want, OP_COLOUR_INDEX, mesh.colour);
        orv_op(&want, OP_BEGIN_TRIANGLES);
        for (size_t f = 0; f < faces.size() / 4; f++) {
            if (mesh.face_normals)
                orv_op3(&want, OP_NORMAL, face_normals[3 * f], face_normals[3 * f + 1],
                        face_normals[3 * f + 2]);
            for (int k = 1; k <= 3; k++) {
                // Word 0 of each four is the corner count, so the corners are words 1 to 3.
                uint32_t v = faces[4 * f + k];
                if (mesh.vertex_colours) orv_op_int(&want, OP_COLOUR_INDEX, colours[v]);
                if (mesh.normals)
                    orv_op3(&want, OP_NORMAL, normals[3 * v], normals[3 * v + 1],
                            normals[3 * v + 2]);
                float l[3];
                orv_origin_local(&MINE_GRID, xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2], l);
                orv_op3(&want, OP_VECTOR, l[0], l[1], l[2]);
            }
        }
        orv_op(&want, OP_END_TRIANGLES);
        // Whole units are compared byte for byte, so the floats must match in their exact bits,
        // not just closely.
        const std::vector<uint8_t> wanted(want.units, want.units + 16 * want.count);
        orv_ops kept;
        orv_ops_init(&kept);
        ASSERT_TRUE(orv_build_mesh(&kept, &MINE_GRID, &mesh));
        EXPECT_TRUE(std::vector<uint8_t>(kept.units, kept.units + 16 * kept.count) == wanted);
        std::vector<uint8_t> streamed;
        orv_ops stream;
        orv_ops_init(&stream);
        // The callback has no captures, so the vector that gathers the chunks is handed over as
        // the untyped pointer. Chunks are joined in the order they arrive, and the cut points must
        // leave no trace in the result.
        orv_ops_stream(
            &stream,
            [](void *to, const orv_ops *messages) {
                auto *bytes = (std::vector<uint8_t> *)to;
                bytes->insert(bytes->end(), messages->units,
                              messages->units + 16 * messages->count);
                return 1;
            },
            &streamed);
        ASSERT_TRUE(orv_build_mesh(&stream, &MINE_GRID, &mesh));
        // Passes on what is still held after the last chunk; the comparison must come after it.
        ASSERT_TRUE(orv_ops_flush(&stream));
        EXPECT_TRUE(streamed == wanted) << streamed.size() << " bytes streamed";
        orv_ops_free(&want);
        orv_ops_free(&kept);
        orv_ops_free(&stream);
    }
}

// Each label is three entries: the integer given as last argument, the position relative to the
// origin, and the text. A text 20 bytes over the limit must come back at exactly ORV_TEXT_MAX.
TEST(BuildLabels, EmptyTextsShowAQuestionMarkAndLongOnesAreCut) {
    struct label_case {
        std::string text;
        std::string shown;
    };
    const label_case cases[] = {
        {"PDD001", "PDD001"},
        {"", "?"},
        {std::string((size_t)ORV_TEXT_MAX + 20, 'x'), std::string((size_t)ORV_TEXT_MAX, 'x')},
    };
    for (const label_case &c : cases) {
        orv_ops ops;
        orv_ops_init(&ops);
        ASSERT_TRUE(
            orv_build_label(&ops, &MINE_GRID, 512001.5, 7000002.25, 310, c.text.c_str(), 2));
        std::vector<read_entry> e = read_ops(&ops);
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(e[0].i, 2);
        EXPECT_EQ(e[1].f[0], 1.5f);
        EXPECT_EQ(e[1].f[1], 2.25f);
        EXPECT_EQ(e[2].text, c.shown);
        orv_ops_free(&ops);
    }
}

// Labels are taken in array order, the earlier one winning. Widths 2 and 8 at distance 6 collide
// because 6 is less than the larger width, though it exceeds their mean of 5. With width 5 at x =
// 0, 4 and 8, the second is dropped and the third stays, being 8 from the first.
TEST(BuildLabels, LabelsThatWouldCoverAKeptOneAreLeftOutInOrderOfPriority) {
    const struct {
        const char *what;
        std::vector<double> xyz, width;
        // One digit per label, 1 for kept and 0 for left out.
        std::string keep;
    } cases[] = {
        {"apart", {0, 0, 0, 10, 0, 0, 0, 10, 0}, {5, 5, 5}, "111"},
        {"the second too close to the first", {0, 0, 0, 3, 4, 0, 20, 0, 0}, {6, 6, 6}, "101"},
        {"the wider label decides", {0, 0, 0, 6, 0, 0}, {2, 8}, "10"},
        {"only plan distance counts", {0, 0, 0, 0, 0, 500}, {5, 5}, "10"},
        {"a left-out label takes no room", {0, 0, 0, 4, 0, 0, 8, 0, 0}, {5, 5, 5}, "101"},
        {"far into the mine grid", {512000, 7000000, 0, 512000, 7000003, 0}, {5, 5}, "10"},
    };
    for (const auto &c : cases) {
        size_t n = c.width.size();
        // Prefilled with a value that is neither 0 nor 1, so a label the function never decides on
        // shows up as 7 in the compared string.
        std::vector<char> keep(n, 7);
        size_t kept = orv_labels_apart(c.xyz.data(), c.width.data(), n, keep.data());
        std::string got;
        for (char k : keep)
            got += (char)('0' + k);
        EXPECT_EQ(got, c.keep) << c.what;
        EXPECT_EQ(kept, (size_t)std::count(c.keep.begin(), c.keep.end(), '1')) << c.what;
    }
}

// Builds the legend for two boxes and compares the returned view with a fill computed directly,
// with no room kept for the thin strip and 100 pixels, the legend's width, for the box that
// reaches the corner.
TEST(BuildLegends, TheCornerIsUsedWhenClearElseTheFillKeepsTheLegendsWidthFree) {
    orv_ramp ramp = orv_ramp_make(0, 10, 12, 5);
    const orv_legend_layout layout = {100, 20, 0.5, 2};
    // Seen from above, a thin strip leaves the window's top right corner free; a box
    // that fills the window's width reaches up into it.
    const float flat_lo[3] = {-500, -20, 0}, flat_hi[3] = {500, 20, 1};
    const float cube_lo[3] = {-500, -300, -50}, cube_hi[3] = {500, 300, 50};
    struct legend_case {
        const float *lo, *hi;
        int room;
    };
    const legend_case cases[] = {{flat_lo, flat_hi, 0}, {cube_lo, cube_hi, 100}};
    for (const legend_case &c : cases) {
        orv_ops ops;
        orv_ops_init(&ops);
        orv_legend_item item = {&ops, ramp, "Au g/t"};
        orv_fill_view view;
        ASSERT_TRUE(orv_build_legends(&item, 1, &layout, c.lo, c.hi, 0, 0, 1, ORV_DEFAULT_FOV, 800,
                                      600, &view));
        orv_fill_view want =
            orv_fill_compute(c.lo, c.hi, 0, 0, 1, ORV_DEFAULT_FOV, 800, 600, c.room);
        EXPECT_EQ(std::memcmp(&view, &want, sizeof view), 0) << "room " << c.room;
        // The top swatch stands a title row and a half below the window's top margin,
        // ten pixels in from the legend's left edge.
        std::vector<read_entry> e = read_ops(&ops);
        ASSERT_GT(e.size(), 3u);
        ASSERT_EQ(e[3].op, OP_BLOCK_CENTRE);
        double x, y;
        // Projects the swatch's model position back through the returned view, which checks that
        // legend and view fit together and not only that each looks right alone.
        ASSERT_TRUE(orv_fill_pixel(&view, e[3].f, &x, &y));
        // From the right edge of the filled share, go back the legend's 100 pixels and in by 10.
        // Below, 1.5 rows of 20 put the swatch 30 pixels under the top margin.
        EXPECT_NEAR(x, 800 * (1 + ORV_FILL_SHARE) / 2 - 100 + 10, 0.01);
        EXPECT_NEAR(y, 600 * (1 - ORV_FILL_SHARE) / 2 + 1.5 * 20, 0.01);
        EXPECT_EQ(e.back().text, "Au g/t");
        orv_ops_free(&ops);
    }
    // Without legends, the plain fill.
    orv_fill_view view;
    // With a count of 0 the item pointer may be null, and the view must still be filled in, here
    // from a turned direction and with no room kept.
    ASSERT_TRUE(orv_build_legends(nullptr, 0, &layout, cube_lo, cube_hi, 0.3f, 0.5f, 1,
                                  ORV_DEFAULT_FOV, 800, 600, &view));
    orv_fill_view want =
        orv_fill_compute(cube_lo, cube_hi, 0.3f, 0.5f, 1, ORV_DEFAULT_FOV, 800, 600, 0);
    EXPECT_EQ(std::memcmp(&view, &want, sizeof view), 0);
}

} // namespace
