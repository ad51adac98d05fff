// OMF version 1 projects: files the test writes as the format lays them out (60-byte
// header, zlib-compressed little-endian arrays, the objects' JSON keyed by id), with
// each kind of element, and broken ones refused with the byte of the fault. No OMF file
// ships in a Debian or npm package, so the writer here is the only source of files.
#include <cmath>
#include <cstring>

#include "loaders/omf/omf_loader.h"
#include "loaders/registry.h"
#include "tests/support/fixture_files.h"
#include "tests/support/omf_writer.h"

namespace {

using Omf = FixtureFiles;

// Everything an OMF 1 project holds, with origins on the project and the geometries.
std::string whole_project() {
    // One writer makes all the arrays and objects, since file() at the end lays out what the
    // element calls on this same writer have gathered and named.
    omf_writer w;
    // Two number columns, a colour and a text column on three vertices, so that each kind of data
    // has its own place to arrive in. The NAN in "au" stands for a missing value and has to come
    // through as NaN, not as 0 or a dropped vertex.
    const std::string points = w.element(
        "PointSetElement", "samples",
        {{"__class__", "PointSetGeometry"},
         {"origin", {1, 2, 3}},
         {"vertices", w.array("Vector3Array", {0.125, 0.25, 10, 1, 1, 11, 2, 2, 12})}},
        {w.scalar("au", "vertices", {0.5, NAN, 2.5}), w.scalar("cu", "vertices", {7, 8, 9}),
         w.object({{"__class__", "ColorData"},
                   {"name", "shade"},
                   {"location", "vertices"},
                   {"array", w.array("ColorArray", {255, 0, 0, 0, 255, 0, 0, 0, 51}, true)}}),
         w.object(
             {{"__class__", "StringData"},
              {"name", "rock"},
              {"location", "vertices"},
              {"array", w.object({{"__class__", "StringArray"}, {"array", {"a", "b", "c"}}})}})});
    // Three vertices joined by the segments 0-1 and 1-2. The last argument, true, goes with the
    // arrays of whole numbers (indices and colours) and is left off for coordinates and scalars.
    const std::string lines =
        w.element("LineSetElement", "pit crest",
                  {{"__class__", "LineSetGeometry"},
                   {"vertices", w.array("Vector3Array", {0, 0, 0, 10, 0, 0, 10, 10, 0})},
                   {"segments", w.array("Int2Array", {0, 1, 1, 2}, true)}});
    // A 10 by 10 square cut along the diagonal from vertex 0 to vertex 2, wound counter-clockwise
    // seen from above and rising by 1 over its y length, so its normals lean only slightly from
    // straight up.
    const std::string surface =
        w.element("SurfaceElement", "topography",
                  {{"__class__", "SurfaceGeometry"},
                   {"vertices", w.array("Vector3Array", {0, 0, 5, 10, 0, 5, 10, 10, 6, 0, 10, 6})},
                   {"triangles", w.array("Int3Array", {0, 1, 2, 0, 2, 3}, true)}});
    // The tensors are cell widths, not node places: widths 10 and 20 put nodes at u = 0, 10 and
    // 30, and width 5 puts them at v = 0 and 5. offset_w therefore needs 3 x 2 = 6 values, one a
    // node.
    const std::string grid = w.element("SurfaceElement", "water table",
                                       {{"__class__", "SurfaceGridGeometry"},
                                        {"origin", {100, 200, -5}},
                                        {"tensor_u", {10, 20}},
                                        {"tensor_v", {5}},
                                        {"axis_u", {1, 0, 0}},
                                        {"axis_v", {0, 1, 0}},
                                        {"offset_w", w.array("ScalarArray", {0, 1, 2, 3, 4, 5})}});
    // Uneven widths along w (5, then 15) and different cell counts along v and the other axes make
    // a wrong cell order or a wrong centre show. The grades equal their own index, 0 to 11, for
    // the same reason.
    const std::string volume =
        w.element("VolumeElement", "resource model",
                  {{"__class__", "VolumeGridGeometry"},
                   {"origin", {0, 0, -100}},
                   {"tensor_u", {10, 10}},
                   {"tensor_v", {20, 20, 20}},
                   {"tensor_w", {5, 15}},
                   {"axis_u", {1, 0, 0}},
                   {"axis_v", {0, 1, 0}},
                   {"axis_w", {0, 0, 1}}},
                  {w.scalar("grade", "cells", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})});
    // The project's origin is added to that of each geometry: the first sample's x is 512000 + 1 +
    // 0.125. The order of this list is the order in which the meshes are checked below.
    return w.file({points, lines, surface, grid, volume}, {512000, 7012000, 300});
}

// Loads the whole project once and follows each element into its record, with numbers worked out
// by hand from both origins.
TEST_F(Omf, EveryKindOfElementGivesItsRecordWithItsNameAndData) {
    load_output out;
    load_error error;
    ASSERT_TRUE(load_omf(write("project.omf", whole_project()), &out, &error))
        << short_error(error);
    ASSERT_EQ(out.points.size(), 1u);
    // The line set, the surface and the surface grid all become meshes, in that order; only the
    // points and the volume have records of their own kind.
    ASSERT_EQ(out.meshes.size(), 3u);
    ASSERT_EQ(out.blocks.size(), 1u);

    const point_set &p = out.points[0];
    EXPECT_EQ(p.name, "samples");
    // Project origin, geometry origin and vertex added in double precision.
    EXPECT_EQ(p.xyz[0], 512001.125);
    EXPECT_EQ(p.xyz[1], 7012002.25);
    EXPECT_EQ(p.xyz[2], 313);
    EXPECT_EQ(p.xyz[8], 315);
    // Only the numeric columns are named here. The colour data goes to p.colours and the strings
    // to p.text_names.
    EXPECT_EQ(p.value_names, (std::vector<std::string>{"au", "cu"}));
    // Values lie vertex by vertex, not column by column: 0.5, 7, NaN, 8, 2.5, 9. So index 2 is
    // "au" of the second vertex and index 3 its "cu".
    ASSERT_EQ(p.values.size(), 6u);
    EXPECT_EQ(p.values[0], 0.5);
    EXPECT_TRUE(std::isnan(p.values[2]));
    EXPECT_EQ(p.values[3], 8);
    EXPECT_EQ(p.values[5], 9);
    // Bytes are scaled by 255, so the third vertex's blue of 51 gives 0.2.
    EXPECT_EQ(p.colours, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 0.2f}));
    EXPECT_EQ(p.text_names, (std::vector<std::string>{"rock"}));

    const mesh_data &line = out.meshes[0];
    EXPECT_EQ(line.name, "pit crest");
    EXPECT_EQ(line.line_count, 2u);
    EXPECT_EQ(line.face_count, 0u);
    // Each item in faces begins with its vertex count: 2, 0, 1 is the segment from vertex 0 to
    // vertex 1. Triangles use the same list with a leading 3.
    EXPECT_EQ(line.faces, (std::vector<uint32_t>{2, 0, 1, 2, 1, 2}));
    EXPECT_EQ(line.xyz[3], 512010);

    const mesh_data &surface = out.meshes[1];
    EXPECT_EQ(surface.name, "topography");
    EXPECT_EQ(surface.triangle_count, 2u);
    EXPECT_EQ(surface.faces, (std::vector<uint32_t>{3, 0, 1, 2, 3, 0, 2, 3}));
    ASSERT_EQ(surface.normals.size(), 12u);
    // The z of the first vertex's normal. A rise of 1 in 10 gives 10 / sqrt(101), about 0.995,
    // while a reversed winding would make it negative.
    EXPECT_GT(surface.normals[2], 0.9f);

    // A 2 x 1 grid of cells: 3 x 2 nodes, u fastest, lifted by offset_w.
    const mesh_data &grid = out.meshes[2];
    EXPECT_EQ(grid.name, "water table");
    ASSERT_EQ(grid.xyz.size(), 18u);
    EXPECT_EQ(grid.triangle_count, 4u);
    // Node 1 is one step along u: x = 512000 + 100 + 10, z = 300 - 5 + 1. Node 5 is at the far
    // corner: x = 512000 + 100 + 30, y = 7012000 + 200 + 5, z = 300 - 5 + 5.
    const double second[3] = {512110, 7012200, 296}, last[3] = {512130, 7012205, 300};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(grid.xyz[3 + k], second[k]) << k;
        EXPECT_EQ(grid.xyz[15 + k], last[k]) << k;
    }

    // 2 x 3 x 2 cells, w fastest, then v, then u.
    const block_model &model = out.blocks[0];
    EXPECT_EQ(model.name, "resource model");
    ASSERT_EQ(model.cells.size(), 12u);
    // A cell's index is 6 u + 2 v + w, so cells 1, 2 and 6 are one step from cell 0 along w, v and
    // u in turn.
    const block_cell &c0 = model.cells[0], &c1 = model.cells[1], &c2 = model.cells[2],
                     &c6 = model.cells[6];
    EXPECT_EQ(c0.x, 512005);
    EXPECT_EQ(c0.y, 7012010);
    // Cells are placed by their centres. The grid's floor is at 300 - 100 = 200, so the 5 high
    // cell has its centre at 202.5 and the 15 high one above it at 200 + 5 + 7.5 = 212.5.
    EXPECT_EQ(c0.z, 202.5);
    EXPECT_EQ(c0.dz, 5);
    EXPECT_EQ(c1.z, 212.5);
    EXPECT_EQ(c1.dz, 15);
    EXPECT_EQ(c2.y, 7012030);
    EXPECT_EQ(c6.x, 512015);
    EXPECT_EQ(model.value_names, (std::vector<std::string>{"grade"}));
    EXPECT_EQ(model.values[6], 6);
}

// Each case has one fault, and the message has to name it. The files go through the registry, as a
// user's would, not straight to load_omf.
TEST_F(Omf, BrokenFilesAreRefusedAtTheirByteAndGiveNothing) {
    const std::string good = whole_project();
    // The last 8 bytes of the 60-byte header hold where the JSON starts. The cases below need this
    // number to cut the file there and to work out the expected bytes.
    uint64_t json_start;
    std::memcpy(&json_start, good.data() + 52, 8);
    const std::string js = std::to_string(json_start);
    // Gives a copy of the good file with one piece of its JSON replaced. The search begins at the
    // JSON so that a chance match in the compressed arrays is not taken, and a new length moves no
    // array, as they lie before it.
    auto edit_json = [&](const std::string &from, const std::string &to) {
        std::string b = good;
        size_t at = b.find(from, json_start);
        EXPECT_NE(at, std::string::npos) << from;
        // EXPECT_NE does not stop the test, and replace at npos would throw, so a text that isn't
        // found leaves the copy unchanged.
        if (at != std::string::npos) b.replace(at, from.size(), to);
        return b;
    };
    // A block grid turned, a segment past the last vertex, data of the wrong length.
    omf_writer turned;
    // The axes are of unit length and at right angles, so the turn is the only thing to refuse.
    // With no arrays in the file the JSON follows the header directly, hence byte 60 in the
    // message.
    std::string turned_file = turned.file({turned.element("VolumeElement", "turned",
                                                          {{"__class__", "VolumeGridGeometry"},
                                                           {"tensor_u", {1}},
                                                           {"tensor_v", {1}},
                                                           {"tensor_w", {1}},
                                                           {"axis_u", {0.6, 0.8, 0}},
                                                           {"axis_v", {-0.8, 0.6, 0}},
                                                           {"axis_w", {0, 0, 1}}})});
    // Two vertices allow the indices 0 and 1, so the segment's end at 2 is the first index out of
    // range.
    omf_writer far;
    std::string far_file =
        far.file({far.element("LineSetElement", "far",
                              {{"__class__", "LineSetGeometry"},
                               {"vertices", far.array("Vector3Array", {0, 0, 0, 1, 1, 1})},
                               {"segments", far.array("Int2Array", {0, 2}, true)}})});
    omf_writer shortdata;
    std::string short_file = shortdata.file(
        {shortdata.element("PointSetElement", "few",
                           {{"__class__", "PointSetGeometry"},
                            {"vertices", shortdata.array("Vector3Array", {0, 0, 0, 1, 1, 1})}},
                           {shortdata.scalar("au", "vertices", {1})})});
    std::string bad_zlib = good;
    // A zlib stream's first two bytes, read as one big-endian number, must be a multiple of 31.
    // The fault is reported at byte 62, just after both.
    bad_zlib[61] = (char)0xFF; // the first array's second byte: its zlib header's check fails
    // The zeros bring the file to 64 bytes, longer than an OMF header, so that its signature and
    // not its size is what gets it refused.
    std::string zip = "PK\x03\x04" + std::string(60, '\0');
    // An expected error may be only the start of the message where the rest hangs on compressed
    // sizes, such as "an array of ". In "syntax.omf" the second comma is the 13th character, thus
    // 12 bytes past the JSON's start.
    struct {
        const char *name;
        std::string bytes, error;
    } cases[] = {
        {"v2.omf", zip,
         "v2.omf:1:1: an OMF version 2 file (a zip archive) is not read: only version 1 is; save "
         "the project as OMF version 1 (at byte 0)"},
        {"text.omf", "{\"elements\": []}",
         "text.omf:1:1: not an OMF file: it does not begin with OMF's magic bytes (at byte 0)"},
        {"head.omf", good.substr(0, 40),
         "head.omf:1:1: the file ends inside its 60-byte header (at byte 40)"},
        {"version.omf", omf_writer().file({}, {0, 0, 0}, "OMF-v0.8.1"),
         "version.omf:1:1: OMF version \"OMF-v0.8.1\" is not read (version 1, \"OMF-v0.9.0\", is) "
         "(at "
         "byte 4)"},
        {"start.omf", good.substr(0, json_start),
         "start.omf:1:1: the JSON's start " + js + " is outside the file (" + js +
             " bytes) (at byte 52)"},
        {"syntax.omf", good.substr(0, json_start) + "{\"a\": [1, 2,, 3]}",
         "syntax.omf:1:1: the JSON does not parse: parse error at line 1, column 13: syntax error "
         "while parsing value - unexpected ','; expected '[', '{', or a literal (at byte " +
             std::to_string(json_start + 12) + ")"},
        {"outside.omf", edit_json("\"start\":60}", "\"start\":99999999}"),
         "outside.omf:1:1: an array of "},
        {"inflate.omf", bad_zlib,
         "inflate.omf:1:1: an array does not inflate: incorrect header check (at byte 62)"},
        {"segment.omf", far_file, "segment.omf:1:1: segments item 0 names vertex 2 of 2 (at byte "},
        {"data.omf", short_file, "data.omf:1:1: data \"au\" has 1 values for 2 vertices (at byte "},
        {"turned.omf", turned_file,
         "turned.omf:1:1: object VolumeGridGeometry 00000000-0000-4000-8000-000000000001: a "
         "rotated "
         "block grid is not read (its axis_u is not along x) (at byte 60)"},
        {"kind.omf", edit_json("\"LineSetElement\"", "\"LineElement\""),
         "kind.omf:1:1: object LineElement "},
        {"empty.omf", omf_writer().file({}),
         "empty.omf:1:1: the project has no elements (at byte 60)"},
    };
    for (const auto &c : cases) {
        const std::string path = write(c.name, c.bytes);
        load_choice choice;
        load_error error;
        // Recognition has to succeed even for the broken files: "text.omf" holds nothing of OMF
        // but its name. Only then can the OMF loader give its own reason.
        ASSERT_TRUE(load_recognise(path, TABLE_UNKNOWN, table_options(), &choice, &error));
        EXPECT_STREQ(choice.format->name, "OMF");
        load_output out;
        EXPECT_FALSE(load_file(choice, path, table_options(), &out, &error)) << c.name;
        // Compares no more than the length of the expected text, which lets the cases leave off a
        // tail that varies.
        EXPECT_EQ(short_error(error).substr(0, c.error.size()), c.error);
        // A refused file must leave no half-read records behind, even when the fault is in a late
        // element.
        EXPECT_TRUE(out.meshes.empty() && out.points.empty() && out.blocks.empty()) << c.name;
    }
}

} // namespace
