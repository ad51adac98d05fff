// Point sets from CSV with a header and from whitespace XYZ files with and without one.
#include <cmath>

#include "loaders/tables/point_table.h"
#include "tests/support/fixture_files.h"

namespace {

using PointTable = FixtureFiles;

TEST_F(PointTable, CsvWithHeaderAndValues) {
    const std::string path = write("p.csv", "Easting,Northing,Elevation,Intensity,Class\n"
                                            "500000.25,7000000.75,350.5,12,ground\n"
                                            "500001,7000001,351,,veg\n");
    point_set p;
    load_error e;
    ASSERT_TRUE(load_point_table(path.c_str(), table_options(), &p, &e)) << format_load_error(e);
    ASSERT_EQ(point_count(p), 2u);
    // Fractions such as .25, .75 and .5 are exact in binary, so plain equality works.
    EXPECT_EQ(p.xyz[0], 500000.25);
    EXPECT_EQ(p.xyz[1], 7000000.75);
    // Coordinates lie point after point, so index 5 is 3 * 1 + 2, the z of the second point.
    EXPECT_EQ(p.xyz[5], 351);
    EXPECT_EQ(p.value_names, std::vector<std::string>{"Intensity"});
    EXPECT_EQ(p.text_names, std::vector<std::string>{"Class"});
    EXPECT_EQ(p.texts, (std::vector<std::string>{"ground", "veg"}));
    EXPECT_EQ(p.values[0], 12);
    // The blank Intensity of the second row keeps its place as NaN, which equals nothing, itself
    // included, so EXPECT_EQ could not test it.
    EXPECT_TRUE(std::isnan(p.values[1]));
}

TEST_F(PointTable, XAndYOnlyStandAtTheGivenZ) {
    const std::string path = write("soil.csv", "sample,x,y,zn\nS1,500,700,45\nS2,510,700,60\n");
    point_set p;
    load_error e;
    // The same file fails first and loads once a height is given, so the option alone makes the
    // difference.
    EXPECT_FALSE(load_point_table(path.c_str(), table_options(), &p, &e));
    EXPECT_EQ(short_error(e), "soil.csv:1:1: a point table needs a z column (looked for z, elev, "
                              "elevation, rl, zc, zcentre)");
    table_options flat;
    flat.fixed_z_set = true;
    flat.fixed_z = 120.5;
    ASSERT_TRUE(load_point_table(path.c_str(), flat, &p, &e)) << format_load_error(e);
    ASSERT_EQ(point_count(p), 2u);
    EXPECT_EQ(p.xyz[3], 510);
    EXPECT_EQ(p.xyz[5], 120.5);
    EXPECT_EQ(p.value_names, std::vector<std::string>{"zn"});
    EXPECT_EQ(p.values[1], 60);
}

TEST_F(PointTable, WhitespaceXyz) {
    struct {
        const char *text;
        size_t points;
        // Without a header row a lone value column becomes "value", and the # line does not supply
        // grade; two are named by position from 1, as "column 4" and "column 5". Dropping an empty
        // nameless column does not renumber the one after it.
        std::vector<std::string> names;
        double last_value;
    } cases[] = {
        {"1 2 3\n4 5 6\n", 2, {}, NAN},
        {"# x y z grade\n1 2 3 0.5\n4\t5\t6\t0.75\n", 2, {"value"}, 0.75},
        {"1 2 3 7 8\n", 1, {"column 4", "column 5"}, 8},
        {"x y z au\n1 2 3 9\n", 1, {"au"}, 9},
        // Rows that end in a comma leave a nameless, empty column: not a value.
        {"x,y,z,\n1,2,3,\n", 1, {}, NAN},
        {"x,y,z,,\n1,2,3,,5\n", 1, {"column 5"}, 5},
    };
    for (const auto &c : cases) {
        const std::string path = write("p.xyz", c.text);
        point_set p;
        load_error e;
        ASSERT_TRUE(load_point_table(path.c_str(), table_options(), &p, &e))
            << c.text << format_load_error(e);
        EXPECT_EQ(point_count(p), c.points) << c.text;
        EXPECT_EQ(p.value_names, c.names) << c.text;
        // The coordinates count up from 1 through the rows, so the last z is three times the
        // number of points: 6 for two.
        EXPECT_EQ(p.xyz[3 * c.points - 1], 3.0 * c.points) << c.text;
        // Calling back() on an empty vector is undefined, and the NAN in those cases would not
        // compare equal anyway.
        if (!c.names.empty()) {
            EXPECT_EQ(p.values.back(), c.last_value) << c.text;
        }
    }
}

} // namespace
