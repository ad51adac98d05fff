// GOCAD TSurf, PLine and VSet objects: a real TSurf of others (CGAL's test sphere from
// Debian's libcgal-demo 5.5.1-2, CC0, see samples/README), and files the tests write:
// several objects in one file, their names as groups and
// their header colours, PVRTX properties as value columns (no-data values missing),
// ATOM vertices, segments joined into strings, depth-positive z turned over, every
// refusal at its place.
#include <cmath>
#include <string>

#include "loaders/drawings/gocad_loader.h"
#include "tests/support/fixture_files.h"

namespace {

using Gocad = FixtureFiles;

const char MODEL[] = "GOCAD TSurf 1\n"
                     "HEADER {\n"
                     "name: topo\n"
                     "*solid*color: 0.2 0.8 0.3 1\n"
                     "}\n"
                     "GOCAD_ORIGINAL_COORDINATE_SYSTEM\n"
                     "NAME Default\n"
                     "ZPOSITIVE Elevation\n"
                     "END_ORIGINAL_COORDINATE_SYSTEM\n"
                     "PROPERTIES grade\n"
                     "NO_DATA_VALUES -99999\n"
                     "PROPERTY_CLASS_HEADER grade {\n"
                     "low_clip: 0\n"
                     "}\n"
                     "TFACE\n"
                     "PVRTX 1 512000.01 7000000.02 310 1.5\n"
                     "PVRTX 2 512100 7000000 312 2.5\n"
                     "PVRTX 3 512100 7000100 315 -99999\n"
                     "ATOM 4 1\n"
                     "TRGL 1 2 3\n"
                     "TRGL 4 3 2\n"
                     "END\n"
                     "GOCAD PLine 1\n"
                     "HEADER {name:fault_trace}\n"
                     "GOCAD_ORIGINAL_COORDINATE_SYSTEM\n"
                     "ZPOSITIVE Depth\n"
                     "END_ORIGINAL_COORDINATE_SYSTEM\n"
                     "PROPERTIES throw\n"
                     "ILINE\n"
                     "PVRTX 10 512000 7000050 20 5\n"
                     "PVRTX 11 512050 7000050 21 6\n"
                     "PVRTX 12 512100 7000050 22 7\n"
                     "SEG 10 11\n"
                     "SEG 11 12\n"
                     "ILINE\n"
                     "VRTX 13 512000 7000060 20\n"
                     "VRTX 14 512000 7000070 20\n"
                     "SEG 13 14\n"
                     "END\n"
                     "GOCAD VSet 1\n"
                     "HEADER {\n"
                     "name: samples\n"
                     "*atoms*color: #ff0000\n"
                     "}\n"
                     "PROPERTIES au cu\n"
                     "PVRTX 1 512010 7000010 305 1.2 0.3\n"
                     "PVRTX 2 512090 7000090 306 3.4 0.1\n"
                     "END\n";

TEST_F(Gocad, ARealTSurfGivesItsTrianglesOverItsVertices) {
    drawing d;
    load_error error;
    ASSERT_TRUE(load_gocad(ORV_SOURCE_DIR "/tests/loaders/data/cgal-sphere.ts", &d, &error))
        << format_load_error(error);
    // One object, "sphere", of no colour of its own: 162 vertices numbered from 0 and 320
    // triangles, behind a coordinate system of elevations; no strings, points or values.
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0].name, "sphere");
    EXPECT_EQ(d.groups[0].has_colour, 0);
    EXPECT_EQ(drawing_string_count(d), 0u);
    EXPECT_EQ(point_count(d.points), 0u);
    EXPECT_TRUE(d.face_value_names.empty());
    ASSERT_EQ(d.faces.face_count, 320u);
    EXPECT_EQ(d.faces.triangle_count, 320u);
    ASSERT_EQ(d.faces.xyz.size(), 3 * 162u);
    // The first triangle, TRGL 15 0 12: vertices 15 (0.04222 0.48095 -0.12995), 0 (0 0.5
    // 0) and 12 (0.13665 0.48095 0), wherever the loader keeps them.
    ASSERT_GE(d.faces.faces.size(), 4u);
    ASSERT_EQ(d.faces.faces[0], 3u);
    const double corners[3][3] = {{0.04222, 0.48095, -0.12995}, {0, 0.5, 0}, {0.13665, 0.48095, 0}};
    for (int c = 0; c < 3; c++) {
        const size_t v = d.faces.faces[1 + (size_t)c];
        ASSERT_LT(v, 162u);
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(d.faces.xyz[3 * v + (size_t)k], corners[c][k]) << c << " " << k;
    }
    // Every vertex on the sphere of radius 0.5 about the origin, to the file's digits.
    for (size_t v = 0; v < 162; v++) {
        const double *p = &d.faces.xyz[3 * v];
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 0.5, 2e-4) << v;
    }
}

TEST_F(Gocad, EachObjectIsAGroupWithItsColourAndItsPropertiesAsValues) {
    drawing d;
    load_error error;
    ASSERT_TRUE(load_gocad(write("model.ts", MODEL).c_str(), &d, &error))
        << format_load_error(error);
    ASSERT_EQ(d.groups.size(), 3u);
    EXPECT_EQ(d.groups[0].name, "topo");
    EXPECT_EQ(d.groups[1].name, "fault_trace");
    EXPECT_EQ(d.groups[2].name, "samples");
    EXPECT_TRUE(d.groups[0].has_colour);
    EXPECT_FLOAT_EQ(d.groups[0].rgb[1], 0.8f);
    EXPECT_FALSE(d.groups[1].has_colour);
    EXPECT_FLOAT_EQ(d.groups[2].rgb[0], 1.0f);

    // The surface: two triangles over its four vertices, the ATOM (the fourth) standing
    // for vertex 1; grade per vertex, vertex 3's no-data value missing; coloured by its
    // header.
    EXPECT_EQ(d.faces.face_count, 2u);
    EXPECT_EQ(d.faces.faces, (std::vector<uint32_t>{3, 0, 1, 2, 3, 3, 2, 1}));
    ASSERT_EQ(d.face_value_names, (std::vector<std::string>{"grade"}));
    ASSERT_EQ(d.face_values.size(), 4u);
    EXPECT_DOUBLE_EQ(d.face_values[0], 1.5);
    EXPECT_DOUBLE_EQ(d.face_values[1], 2.5);
    EXPECT_TRUE(std::isnan(d.face_values[2]));
    EXPECT_DOUBLE_EQ(d.face_values[3], 1.5); // the ATOM's
    EXPECT_DOUBLE_EQ(d.faces.xyz[9], 512000.01);
    EXPECT_DOUBLE_EQ(d.faces.xyz[10], 7000000.02);
    ASSERT_EQ(d.faces.colours.size(), d.faces.xyz.size());
    EXPECT_FLOAT_EQ(d.faces.colours[1], 0.8f);

    // The line: two strings (the segments of each ILINE joined), z turned over, throw
    // per vertex.
    ASSERT_EQ(drawing_string_count(d), 2u);
    EXPECT_EQ(d.starts, (std::vector<size_t>{0, 3, 5}));
    EXPECT_DOUBLE_EQ(d.xyz[2], -20);
    EXPECT_EQ(d.value_names, (std::vector<std::string>{"throw"}));
    EXPECT_EQ(d.values[0], 5);
    EXPECT_EQ(d.values[2], 7);
    EXPECT_TRUE(std::isnan(d.values[3])); // VRTX: no value

    // The vertex set: two points with au and cu.
    ASSERT_EQ(d.points.xyz.size(), 6u);
    EXPECT_EQ(d.points.value_names, (std::vector<std::string>{"au", "cu"}));
    EXPECT_EQ(d.points.values, (std::vector<double>{1.2, 0.3, 3.4, 0.1}));
    EXPECT_EQ(d.point_group, (std::vector<int>{2, 2}));
}

TEST_F(Gocad, AByteOrderMarkAndWindowsLineEndsAreRead) {
    std::string text = "\xef\xbb\xbf";
    for (const char *c = MODEL; *c; c++)
        text += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    drawing d;
    load_error error;
    ASSERT_TRUE(load_gocad(write("windows.ts", text).c_str(), &d, &error))
        << format_load_error(error);
    ASSERT_EQ(d.groups.size(), 3u);
    EXPECT_EQ(d.groups[0].name, "topo");
    EXPECT_FLOAT_EQ(d.groups[0].rgb[1], 0.8f);
    EXPECT_EQ(d.faces.face_count, 2u);
    EXPECT_EQ(drawing_string_count(d), 2u);
    EXPECT_EQ(d.points.values, (std::vector<double>{1.2, 0.3, 3.4, 0.1}));
}

TEST_F(Gocad, ALaterObjectsNewPropertyWidensTheColumnsOfTheEarlierOnes) {
    std::string text = "GOCAD VSet 1\nHEADER {name:a}\nPROPERTIES au\nPVRTX 1 0 0 0 1\nEND\n"
                       "GOCAD VSet 1\nHEADER {name:b}\nPROPERTIES cu au\nPVRTX 1 1 1 1 2 3\nEND\n";
    drawing d;
    load_error error;
    ASSERT_TRUE(load_gocad(write("two.vs", text).c_str(), &d, &error)) << format_load_error(error);
    EXPECT_EQ(d.points.value_names, (std::vector<std::string>{"au", "cu"}));
    ASSERT_EQ(d.points.values.size(), 4u);
    EXPECT_EQ(d.points.values[0], 1);
    EXPECT_TRUE(std::isnan(d.points.values[1]));
    EXPECT_EQ(d.points.values[2], 3);
    EXPECT_EQ(d.points.values[3], 2);
}

TEST_F(Gocad, EveryRefusalIsAtItsPlaceAndLeavesNothing) {
    struct {
        const char *name;
        std::string text, error;
    } cases[] = {
        {"other.ts", "solid pit\nfacet\n",
         "other.ts:1:1: a GOCAD file begins with \"GOCAD TSurf\", \"GOCAD PLine\" or \"GOCAD "
         "VSet\", not \"solid\""},
        {"voxet.ts", "GOCAD TSurf 1\nVRTX 1 0 0 0\nEND\nGOCAD Voxet 1\nEND\n",
         "voxet.ts:4:7: GOCAD Voxet objects are not read (TSurf, PLine and VSet objects are)"},
        {"coordinate.ts", "GOCAD TSurf 1\nTFACE\nVRTX 1 0 0 0\nVRTX 2 1 0 x\nEND\n",
         "coordinate.ts:4:12: coordinate \"x\" is not a finite number"},
        {"vertex.ts", "GOCAD TSurf 1\nVRTX 1 0 0 0\nVRTX 2 1 0 0\nTRGL 1 2 9\nEND\n",
         "vertex.ts:4:10: TRGL names vertex \"9\", which the object does not have"},
        {"corners.ts", "GOCAD TSurf 1\nVRTX 1 0 0 0\nVRTX 2 1 0 0\nTRGL 1 2\nEND\n",
         "corners.ts:4:9: TRGL needs more vertex ids"},
        {"atom.ts", "GOCAD TSurf 1\nVRTX 1 0 0 0\nATOM 2 5\nEND\n",
         "atom.ts:3:8: ATOM names vertex \"5\", which the object does not have"},
        {"values.vs", "GOCAD VSet 1\nPROPERTIES au cu\nPVRTX 1 0 0 0 1.5\nEND\n",
         "values.vs:3:18: PVRTX 1 has 1 values for 2 properties"},
        // The fuzzer's find: properties named again after vertices that carry the first
        // list (a vertex set's values would not line up).
        {"late.vs", "GOCAD VSet 1\nPROPERTIES au\nPVRTX 1 0 0 0 1\nPROPERTIES au cu\nEND\n",
         "late.vs:4:1: PROPERTIES after the object's first vertex"},
        {"value.vs", "GOCAD VSet 1\nPROPERTIES au\nPVRTX 1 0 0 0 high\nEND\n",
         "value.vs:3:15: value \"high\" of au is not a finite number"},
        {"segment.pl", "GOCAD PLine 1\nILINE\nVRTX 1 0 0 0\nSEG 1 2\nEND\n",
         "segment.pl:4:7: SEG names vertex \"2\", which the object does not have"},
        {"unended.pl", "GOCAD PLine 1\nILINE\nVRTX 1 0 0 0\nVRTX 2 1 0 0\nSEG 1 2\n",
         "unended.pl:1:1: the object begun here has no END before the file ends"},
        {"bare.ts", "GOCAD TSurf 1\nHEADER {name:x}\nEND\n",
         "bare.ts:1:1: the file's objects hold no triangles, segments or vertices"},
        {"empty.ts", "", "empty.ts:1:1: the file is empty"},
    };
    for (const auto &c : cases) {
        drawing d;
        load_error error;
        EXPECT_FALSE(load_gocad(write(c.name, c.text).c_str(), &d, &error)) << c.name;
        EXPECT_EQ(short_error(error), c.error);
        EXPECT_TRUE(drawing_empty(d) && d.groups.empty()) << c.name;
    }
}

} // namespace
