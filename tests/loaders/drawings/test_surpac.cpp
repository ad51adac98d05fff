// Surpac text string files and DTMs, on files the tests write (no sample of either form
// ships in Debian's or npm's packages): strings by number with their descriptions,
// northing before easting, segments apart; a DTM's triangles over its string file's
// points; binary files refused by name; every refusal at its place.
#include <string>

#include "loaders/drawings/surpac_loader.h"
#include "tests/support/fixture_files.h"

namespace {

using Surpac = FixtureFiles;

// Two segments of string 1 (a crest and a second piece) and one of string 2 (a toe):
// ten points, the first at easting 512000.01, northing 7000000.02.
const char PIT_STR[] = "pit,26-Dec-26,design,\n"
                       "0, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000\n"
                       "1, 7000000.02, 512000.01, 300.000, crest, 5\n"
                       "1, 7000000.000, 512100.000, 300.000,\n"
                       "1, 7000100.000, 512100.000, 300.000,\n"
                       "0, 0.000, 0.000, 0.000,\n"
                       "1, 7000100.000, 512000.000, 301.000, second\n"
                       "1, 7000000.000, 512000.000, 301.000\n"
                       "0, 0.000, 0.000, 0.000,\n"
                       "2, 7000020.000, 512020.000, 280.000, toe\n"
                       "2, 7000020.000, 512080.000, 280.000\n"
                       "2, 7000080.000, 512080.000, 280.000\n"
                       "2, 7000080.000, 512020.000, 280.000\n"
                       "2, 7000020.000, 512020.000, 280.000\n"
                       "0, 0.000, 0.000, 0.000, END\n";

TEST_F(Surpac, StringsComeByNumberWithTheirDescriptionsEastingFirst) {
    drawing d;
    load_error error;
    ASSERT_TRUE(load_surpac_strings(write("pit.str", PIT_STR).c_str(), &d, &error))
        << format_load_error(error);
    ASSERT_EQ(drawing_string_count(d), 3u);
    EXPECT_EQ(d.starts, (std::vector<size_t>{0, 3, 5, 10}));
    ASSERT_EQ(d.groups.size(), 2u);
    EXPECT_EQ(d.groups[0].name, "string 1: crest");
    EXPECT_EQ(d.groups[1].name, "string 2: toe");
    EXPECT_EQ(d.string_group, (std::vector<int>{0, 0, 1}));
    EXPECT_DOUBLE_EQ(d.xyz[0], 512000.01);
    EXPECT_DOUBLE_EQ(d.xyz[1], 7000000.02);
    EXPECT_DOUBLE_EQ(d.xyz[2], 300);
    EXPECT_DOUBLE_EQ(d.xyz[3 * 3 + 2], 301);
    EXPECT_EQ(d.faces.face_count, 0u);
}

TEST_F(Surpac, WindowsLineEndsAreRead) {
    std::string text;
    for (const char *c = PIT_STR; *c; c++)
        text += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    drawing d;
    load_error error;
    ASSERT_TRUE(load_surpac_strings(write("windows.str", text).c_str(), &d, &error))
        << format_load_error(error);
    EXPECT_EQ(d.starts, (std::vector<size_t>{0, 3, 5, 10}));
    EXPECT_EQ(d.groups[1].name, "string 2: toe");
}

TEST_F(Surpac, ASegmentOfOnePointIsASpotHeight) {
    // Found by the fuzzer: a file of single-point segments loaded as an empty drawing.
    drawing d;
    load_error error;
    ASSERT_TRUE(load_surpac_strings(write("spots.str", "spots,,,\n0, 0, 0, 0, 0, 0, 0\n"
                                                       "5, 7000000, 512000, 301.5, spot\n"
                                                       "0, 0, 0, 0,\n5, 7000010, 512010, 302\n"
                                                       "0, 0, 0, 0, END\n")
                                        .c_str(),
                                    &d, &error))
        << format_load_error(error);
    EXPECT_EQ(drawing_string_count(d), 0u);
    EXPECT_EQ(d.points.xyz, (std::vector<double>{512000, 7000000, 301.5, 512010, 7000010, 302}));
    EXPECT_EQ(d.point_group, (std::vector<int>{0, 0}));
    EXPECT_EQ(d.groups[0].name, "string 5: spot");
}

TEST_F(Surpac, ADtmJoinsItsStringFilesPointsNumberedInFileOrder) {
    write("pit.str", PIT_STR);
    std::string dtm = write("pit.dtm", "pit.str,\n0, 0.000, 0.000, 0.000, END\nOBJECT, 1,\n"
                                       "TRISOLATION, 1, neighbours=yes,validated=true,closed=no\n"
                                       "1, 1, 2, 6, 0, 2, 0,\n2, 6, 7, 2, 1, 0, 0\nEND\n");
    drawing d;
    load_error error;
    ASSERT_TRUE(load_surpac_dtm(dtm.c_str(), &d, &error)) << format_load_error(error);
    EXPECT_EQ(d.faces.face_count, 2u);
    EXPECT_EQ(drawing_string_count(d), 0u);
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0].name, "pit.dtm object 1");
    // The string file's ten points are the vertices; triangle 1 joins points 1, 2 and 6
    // (the first of string 2), triangle 2 points 6, 7 and 2.
    ASSERT_EQ(d.faces.xyz.size(), 30u);
    EXPECT_EQ(d.faces.faces, (std::vector<uint32_t>{3, 0, 1, 5, 3, 5, 6, 1}));
    EXPECT_DOUBLE_EQ(d.faces.xyz[0], 512000.01);
    EXPECT_DOUBLE_EQ(d.faces.xyz[1], 7000000.02);
    EXPECT_DOUBLE_EQ(d.faces.xyz[3], 512100);
    EXPECT_DOUBLE_EQ(d.faces.xyz[15 + 0], 512020);
    EXPECT_DOUBLE_EQ(d.faces.xyz[15 + 2], 280);
    ASSERT_EQ(d.faces.normals.size(), d.faces.xyz.size());
}

TEST_F(Surpac, EveryRefusalIsAtItsPlaceAndLeavesNothing) {
    write("pit.str", PIT_STR);
    const std::string head = "pit,26-Dec-26,,\n0, 0, 0, 0, 0, 0, 0\n";
    struct {
        const char *name;
        std::string text, error;
    } cases[] = {
        {"number.str", head + "1, 7000000, 512000, 300\nA, 7000000, 512000, 300\n",
         "number.str:4:1: a string number (a whole number from 0 to 32000) was expected, not "
         "\"A\""},
        {"northing.str", head + "1, 7000000, 512000, 300\n1,  7 000 010, 512000, 300\n",
         "northing.str:4:5: y \"7 000 010\" is not a finite number"},
        {"short.str", head + "1, 7000000, 512000\n",
         "short.str:3:19: a string record needs a "
         "string number, y, x and z"},
        {"unended.str", head + "1, 7000000, 512000, 300\n1, 7000010, 512000, 300\n",
         "unended.str:5:1: the file ends without its end record (0, 0, 0, 0, END)"},
        {"nothing.str", head + "0, 0, 0, 0, END\n",
         "nothing.str:1:1: the string file holds no points"},
        {"binary.str", std::string("\x01\x00\x00\x00pit\x00", 8),
         "binary.str:1:1: a binary Surpac string file: this reader takes the text form (save "
         "the file as text in Surpac)"},
        {"empty.str", "", "empty.str:1:1: the file is empty"},
        // The end of a file without a last line end is just after its last byte (the
        // fuzzer found it given as the line after).
        {"header.str", "pit,26-Dec-26,,", "header.str:1:16: the file ends before its axis record"},
        {"point.dtm", "pit.str,\n0, 0, 0, 0, END\nOBJECT, 1,\n1, 1, 2, 11,\nEND\n",
         "point.dtm:4:10: point \"11\" is not one of the 10 points of pit.str"},
        {"short.dtm", "pit.str,\n0, 0, 0, 0, END\n1, 1, 2\nEND\n",
         "short.dtm:3:1: a triangle record needs its number and three point numbers"},
        {"unended.dtm", "pit.str,\n0, 0, 0, 0, END\n1, 1, 2, 3\n",
         "unended.dtm:4:1: the file ends without its END record"},
        {"unnamed.dtm", ",\n0, 0, 0, 0, END\n1, 1, 2, 3\nEND\n",
         "unnamed.dtm:1:1: the header names no string file"},
        {"lost.dtm", "lost.str,\n0, 0, 0, 0, END\n1, 1, 2, 3\nEND\n",
         "lost.str:1:1: cannot open: No such file or directory"},
        {"binary.dtm", std::string("pit\x00\x02", 5),
         "binary.dtm:1:1: a binary Surpac DTM: this reader takes the text form (save the file "
         "as text in Surpac)"},
    };
    for (const auto &c : cases) {
        drawing d;
        load_error error;
        std::string path = write(c.name, c.text);
        bool dtm = path.compare(path.size() - 4, 4, ".dtm") == 0;
        EXPECT_FALSE(dtm ? load_surpac_dtm(path.c_str(), &d, &error)
                         : load_surpac_strings(path.c_str(), &d, &error))
            << c.name;
        EXPECT_EQ(short_error(error), c.error);
        EXPECT_TRUE(drawing_empty(d) && d.groups.empty()) << c.name;
    }
}

} // namespace
