// DXF drawings through the DXF loader: a real drawing from Debian's librecad-data
// (tests/loaders/data/librecad-dev18.dxf, LibreCAD's symbol library
// elektro/dev/dev18.dxf, GPL-2, see samples/README), and small drawings the tests
// write: strings at their elevation in mine-grid doubles, faces, layers as groups with
// their colours, hatches and texts left out, hundreds of layers merged by prefix, and
// every refusal at its place.
#include <cmath>
#include <string>

#include "loaders/drawings/dxf_loader.h"
#include "tests/support/fixture_files.h"

namespace {

using Dxf = FixtureFiles;

// A DXF file of the entity records given (group code and value lines), behind a layer
// table of PIT in colour 1 (red) and TOPO in colour 5 (blue).
std::string drawing_text(const std::string &entities) {
    return "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n"
           "  0\nLAYER\n  2\nPIT\n 70\n0\n 62\n1\n  6\nCONTINUOUS\n"
           "  0\nLAYER\n  2\nTOPO\n 70\n0\n 62\n5\n  6\nCONTINUOUS\n"
           "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n" +
           entities + "  0\nENDSEC\n  0\nEOF\n";
}

// The group named name, or -1.
int group_named(const drawing &d, const std::string &name) {
    for (size_t k = 0; k < d.groups.size(); k++)
        if (d.groups[k].name == name) return (int)k;
    return -1;
}

TEST_F(Dxf, ARealSymbolDrawingGivesItsLinesAndPolylines) {
    drawing d;
    load_error error;
    ASSERT_TRUE(load_dxf(ORV_SOURCE_DIR "/tests/loaders/data/librecad-dev18.dxf", &d, &error))
        << format_load_error(error);
    // Nine LINE and three LWPOLYLINE entities on layer 0, in colour 7 (the foreground,
    // white on the viewer's ground); no faces.
    EXPECT_EQ(drawing_string_count(d), 12u);
    EXPECT_EQ(d.faces.face_count, 0u);
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0].name, "0");
    float rgb[3];
    ASSERT_TRUE(drawing_string_colour(d, 0, rgb));
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3.0f);
    // The first LINE of the file (its line 1516 on), in colour 7, 2-D: at z 0.
    ASSERT_EQ(d.starts[1], 2u);
    const double first[6] = {11.818182, 5.909091, 0, 15.409091, 5.909091, 0};
    for (int k = 0; k < 6; k++)
        EXPECT_DOUBLE_EQ(d.xyz[(size_t)k], first[k]) << k;
}

TEST_F(Dxf, StringsKeepMineGridCentimetresAtTheirElevationAndFacesComeWhole) {
    std::string entities =
        // A closed 2-D polyline at elevation 250.5 on PIT (colour by layer: red).
        "  0\nLWPOLYLINE\n  8\nPIT\n 90\n3\n 70\n1\n 38\n250.5\n"
        " 10\n512000.01\n 20\n7000000.01\n 10\n512010\n 20\n7000000\n 10\n512010\n 20\n7000010\n"
        // A line in its own colour 3 (green) on PIT.
        "  0\nLINE\n  8\nPIT\n 62\n3\n 10\n512000\n 20\n7000000\n 30\n300\n"
        " 11\n512000\n 21\n7000000.02\n 31\n300\n"
        // A 3-D polyline.
        "  0\nPOLYLINE\n  8\nPIT\n 66\n1\n 70\n8\n 10\n0\n 20\n0\n 30\n0\n"
        "  0\nVERTEX\n  8\nPIT\n 10\n512001\n 20\n7000001\n 30\n301\n 70\n32\n"
        "  0\nVERTEX\n  8\nPIT\n 10\n512002\n 20\n7000002\n 30\n302\n 70\n32\n"
        "  0\nSEQEND\n  8\nPIT\n"
        // A 3-D face of three corners (its fourth repeats its third) on TOPO.
        "  0\n3DFACE\n  8\nTOPO\n 10\n0\n 20\n0\n 30\n1\n 11\n1\n 21\n0\n 31\n1\n"
        " 12\n1\n 22\n1\n 32\n1\n 13\n1\n 23\n1\n 33\n1\n"
        // A polyface mesh of four vertices and two faces on a layer without a table row.
        "  0\nPOLYLINE\n  8\nSHELL\n 66\n1\n 70\n64\n 71\n4\n 72\n2\n 10\n0\n 20\n0\n 30\n0\n"
        "  0\nVERTEX\n  8\nSHELL\n 10\n0\n 20\n0\n 30\n5\n 70\n192\n"
        "  0\nVERTEX\n  8\nSHELL\n 10\n1\n 20\n0\n 30\n5\n 70\n192\n"
        "  0\nVERTEX\n  8\nSHELL\n 10\n1\n 20\n1\n 30\n6\n 70\n192\n"
        "  0\nVERTEX\n  8\nSHELL\n 10\n0\n 20\n1\n 30\n6\n 70\n192\n"
        "  0\nVERTEX\n  8\nSHELL\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n 71\n1\n 72\n2\n 73\n3\n"
        "  0\nVERTEX\n  8\nSHELL\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n 71\n1\n 72\n3\n 73\n4\n"
        "  0\nSEQEND\n  8\nSHELL\n"
        // A hatch and a text: filled 2-D areas and texts are not drawn.
        "  0\nTEXT\n  8\nNOTES\n 10\n0\n 20\n0\n 30\n0\n 40\n1\n  1\nPIT A\n";
    drawing d;
    load_error error;
    ASSERT_TRUE(load_dxf(write("pit.dxf", drawing_text(entities)).c_str(), &d, &error))
        << format_load_error(error);
    ASSERT_EQ(drawing_string_count(d), 3u);
    // The closed polyline: four vertices (back to its first), all at the elevation, the
    // first keeping its centimetres at northing seven million.
    ASSERT_EQ(d.starts[1], 4u);
    EXPECT_DOUBLE_EQ(d.xyz[0], 512000.01);
    EXPECT_DOUBLE_EQ(d.xyz[1], 7000000.01);
    for (size_t v = 0; v < 4; v++)
        EXPECT_DOUBLE_EQ(d.xyz[3 * v + 2], 250.5);
    EXPECT_DOUBLE_EQ(d.xyz[9], d.xyz[0]);
    // The line: two centimetres long.
    EXPECT_NEAR(d.xyz[3 * 5 + 1] - d.xyz[3 * 4 + 1], 0.02, 1e-9);
    EXPECT_EQ(d.starts[3] - d.starts[2], 2u);
    EXPECT_DOUBLE_EQ(d.xyz[3 * 7 + 2], 302);
    // Colours: the layer's red for the polyline, the line's own green.
    float rgb[3];
    ASSERT_TRUE(drawing_string_colour(d, 0, rgb));
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[1], 0.0f);
    ASSERT_TRUE(drawing_string_colour(d, 1, rgb));
    EXPECT_EQ(rgb[0], 0.0f);
    EXPECT_EQ(rgb[1], 1.0f);
    // Faces: the 3-D face as a triangle, the polyface mesh's two faces; normals up.
    EXPECT_EQ(d.faces.face_count, 3u);
    EXPECT_EQ(d.faces.triangle_count, 3u);
    ASSERT_EQ(d.faces.normals.size(), d.faces.xyz.size());
    EXPECT_NEAR(std::fabs(d.faces.normals[2]), 1.0, 1e-6);
    // Layers: the groups of what is drawn, the text's layer not among them.
    EXPECT_GE(group_named(d, "PIT"), 0);
    EXPECT_GE(group_named(d, "TOPO"), 0);
    EXPECT_GE(group_named(d, "SHELL"), 0);
    EXPECT_EQ(group_named(d, "NOTES"), -1);
    EXPECT_EQ(d.face_group[0], group_named(d, "TOPO"));
    EXPECT_EQ(d.face_group[2], group_named(d, "SHELL"));
    const drawing_group &topo = d.groups[(size_t)group_named(d, "TOPO")];
    EXPECT_TRUE(topo.has_colour);
    EXPECT_EQ(topo.rgb[2], 1.0f);
}

TEST_F(Dxf, BlocksAreDrawnWhereTheDrawingInsertsThemInTheirOwnColours) {
    // A block of one cyan line on layer 0, inserted twice on layer MARKS, the second
    // time twice as large.
    std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n"
                       "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nMARK\n 70\n0\n"
                       " 10\n0\n 20\n0\n 30\n0\n  0\nLINE\n  8\n0\n 62\n4\n 10\n0\n 20\n0\n"
                       " 30\n0\n 11\n1\n 21\n0\n 31\n0\n  0\nENDBLK\n  0\nENDSEC\n"
                       "  0\nSECTION\n  2\nENTITIES\n"
                       "  0\nINSERT\n  8\nMARKS\n  2\nMARK\n 10\n512000\n 20\n7000000\n 30\n300\n"
                       "  0\nINSERT\n  8\nMARKS\n  2\nMARK\n 10\n512010\n 20\n7000000\n 30\n310\n"
                       " 41\n2\n  0\nENDSEC\n  0\nEOF\n";
    drawing d;
    load_error error;
    ASSERT_TRUE(load_dxf(write("marks.dxf", text).c_str(), &d, &error)) << format_load_error(error);
    ASSERT_EQ(drawing_string_count(d), 2u);
    EXPECT_EQ(d.xyz, (std::vector<double>{512000, 7000000, 300, 512001, 7000000, 300, 512010,
                                          7000000, 310, 512012, 7000000, 310}));
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0].name, "MARKS"); // layer 0 in a block is the insert's layer
    for (size_t k = 0; k < 2; k++) {
        float rgb[3];
        ASSERT_TRUE(drawing_string_colour(d, k, rgb));
        EXPECT_EQ(rgb[0], 0.0f);
        EXPECT_EQ(rgb[1], 1.0f);
        EXPECT_EQ(rgb[2], 1.0f);
    }
}

TEST_F(Dxf, AByteOrderMarkAndWindowsLineEndsAreRead) {
    std::string text = "\xef\xbb\xbf" + drawing_text("  0\nLINE\n  8\nPIT\n 10\n0\n 20\n0\n 30\n0\n"
                                                     " 11\n1\n 21\n1\n 31\n1\n");
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    drawing d;
    load_error error;
    ASSERT_TRUE(load_dxf(write("windows.dxf", crlf).c_str(), &d, &error))
        << format_load_error(error);
    EXPECT_EQ(drawing_string_count(d), 1u);
    EXPECT_EQ(d.xyz[5], 1.0);
}

TEST_F(Dxf, HundredsOfLayersAreGroupedByTheirNamePrefix) {
    std::string entities;
    for (int k = 0; k < 150; k++) {
        std::string layer = (k % 2 ? "CONTOUR_" : "BENCH-") + std::to_string(1000 + k);
        entities += "  0\nLINE\n  8\n" + layer + "\n 10\n0\n 20\n" + std::to_string(k) +
                    "\n 30\n0\n 11\n1\n 21\n" + std::to_string(k) + "\n 31\n0\n";
    }
    drawing d;
    load_error error;
    ASSERT_TRUE(load_dxf(write("contours.dxf", drawing_text(entities)).c_str(), &d, &error))
        << format_load_error(error);
    EXPECT_EQ(drawing_string_count(d), 150u);
    ASSERT_EQ(d.groups.size(), 2u);
    EXPECT_EQ(d.groups[(size_t)d.string_group[0]].name, "BENCH");
    EXPECT_EQ(d.groups[(size_t)d.string_group[1]].name, "CONTOUR");

    // Below the limit every layer stays its own group.
    drawing few;
    ASSERT_TRUE(
        load_dxf(write("few.dxf", drawing_text(entities.substr(0, entities.size() / 15))).c_str(),
                 &few, &error))
        << format_load_error(error);
    EXPECT_EQ(few.groups.size(), drawing_string_count(few));
}

TEST_F(Dxf, EveryRefusalIsAtItsPlaceAndLeavesNothing) {
    const std::string line =
        "  0\nLINE\n  8\nPIT\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n1\n";
    // drawing_text has 36 lines before the entities.
    struct {
        const char *name;
        std::string text, error;
    } cases[] = {
        {"northing.dxf", drawing_text("  0\nLINE\n  8\nPIT\n 10\n0\n 20\n7000000,5\n"),
         "northing.dxf:44:1: coordinate \"7000000,5\" is not a finite number"},
        {"code.dxf", drawing_text(line + " 1O\nX\n"),
         "code.dxf:53:2: a group code (a whole number from 0 to 1071) was expected, not \"1O\""},
        {"cut.dxf", drawing_text(line).substr(0, drawing_text(line).size() - 4),
         "cut.dxf:55:1: group code without a value line"},
        {"huge.dxf", drawing_text("  0\nLINE\n  8\nPIT\n 10\n1e999\n"),
         "huge.dxf:42:1: coordinate \"1e999\" is not a finite number"},
        {"empty.dxf", "", "empty.dxf:1:1: the file is empty"},
        // Found by the fuzzer: the reader reads on for ever over a carriage return that
        // ends no line, and over a broken binary DXF.
        {"return.dxf", "  0\nSECTION\n  2\nENT\rITIES\n",
         "return.dxf:4:4: a control character (byte 0x0d) in a text DXF"},
        {"binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22),
         "binary.dxf:1:1: a binary DXF: this reader takes text DXF only (save the drawing as "
         "text DXF)"},
        // Faults the reader finds itself, at the line it names (here the file's end,
        // which it had read to: the fuzzer found it naming a line past it).
        {"unended.dxf", "  0\nSECTION\n  2\nENTITIES\n" + line,
         "unended.dxf:21:1: the DXF reader cannot read the file on from here"},
        {"seqend.dxf",
         "  0\nSECTION\n  2\nENTITIES\n" + line +
             "  0\nPOLYLINE\n  8\nPF\n 66\n1\n 70\n64\n  0\nVERTEX\n 10\n0\n  0\nENDSEC\n"
             "  0\nEOF\n",
         "seqend.dxf:37:1: the DXF reader cannot read the file on from here"},
        {"text.dxf", drawing_text("  0\nTEXT\n  8\nPIT\n 10\n0\n 20\n0\n 30\n0\n 40\n1\n  1\nA\n"),
         "text.dxf:1:1: the drawing holds no lines, polylines, 3-D faces or polyface meshes"},
    };
    for (const auto &c : cases) {
        drawing d;
        load_error error;
        EXPECT_FALSE(load_dxf(write(c.name, c.text).c_str(), &d, &error)) << c.name;
        EXPECT_EQ(short_error(error), c.error);
        EXPECT_TRUE(drawing_empty(d) && d.groups.empty()) << c.name;
    }
    load_error error;
    drawing d;
    EXPECT_FALSE(load_dxf((folder + "/missing.dxf").c_str(), &d, &error));
    EXPECT_EQ(short_error(error), "missing.dxf:1:1: cannot open: No such file or directory");
}

} // namespace
