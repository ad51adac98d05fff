// The sample files that ship with the project: each read by its real loader with the
// counts the generator wrote, and the generator itself writing the same bytes again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "loaders/tables/block_model.h"
#include "loaders/tables/drillholes.h"
#include "loaders/meshes/mesh_import.h"
#include "loaders/tables/point_table.h"
#include "tests/support/test_files.h"

namespace {

// The trailing slash lets the tests append a bare file name.
const std::string samples = std::string(ORV_SOURCE_DIR) + "/samples/";

// Lines of a file, less its header lines.
size_t rows_of(const std::string &path, size_t header) {
    std::string text = read_file(path);
    size_t lines = 0;
    for (char c : text)
        if (c == '\n') lines++;
    // Counts newline characters, so a last row without a line end would be missed, and blank lines
    // would count as rows. The subtraction is unsigned: header must not exceed the lines found, or
    // the result wraps to a huge number.
    return lines - header;
}

TEST(Samples, TheDrillholeSetLoadsWithItsTwelveHolesAndEveryInterval) {
    drillhole_files files;
    files.collars = {samples + "collars.csv"};
    files.surveys = {samples + "surveys.csv"};
    files.intervals = {samples + "assays.csv"};
    drillhole_set set;
    load_error error;
    ASSERT_TRUE(load_drillholes(files, table_options(), &set, &error)) << format_load_error(error);
    ASSERT_EQ(set.holes.size(), 12u);
    // Summed over the holes, so the total can be held against the rows of assays.csv: an interval
    // dropped or loaded twice would show as a difference.
    size_t intervals = 0;
    for (const drill_hole &hole : set.holes) {
        intervals += hole.intervals.size();
        EXPECT_GT(hole.stations.size(), 5u) << hole.id;
        // Holes go down from collars on the mine grid.
        EXPECT_GT(hole.collar[1], 7000000);
        double bottom[3];
        // The position at the hole's full length is its bottom; index 2 is the height, which must
        // end more than 100 below the collar's.
        drill_position(hole, hole.length, bottom);
        EXPECT_LT(bottom[2], hole.collar[2] - 100) << hole.id;
    }
    EXPECT_EQ(intervals, rows_of(samples + "assays.csv", 1));
    ASSERT_EQ(set.tables.size(), 1u);
    // Vector equality checks the order of the value columns as well as their names.
    EXPECT_EQ(set.tables[0].value_names, (std::vector<std::string>{"AU", "CU"}));
}

TEST(Samples, TheBlockModelPointsAndSurfaceLoadWhole) {
    load_error error;
    block_model model;
    ASSERT_TRUE(load_block_model((samples + "blocks.csv").c_str(), table_options(), &model, &error))
        << format_load_error(error);
    EXPECT_EQ(model.cells.size(), rows_of(samples + "blocks.csv", 1));
    EXPECT_GT(model.cells.size(), 2000u);
    EXPECT_DOUBLE_EQ(model.cells[0].dx, 20);

    point_set points;
    ASSERT_TRUE(
        load_point_table((samples + "points.xyz").c_str(), table_options(), &points, &error))
        << format_load_error(error);
    EXPECT_EQ(point_count(points), 800u);
    EXPECT_EQ(points.value_names.size(), 1u);

    mesh_data pit;
    ASSERT_TRUE(load_mesh((samples + "pit.obj").c_str(), &pit, &error)) << format_load_error(error);
    EXPECT_EQ(pit.face_count, 3200u);
    // Equal to the face count, as it is when each face is a single triangle.
    EXPECT_EQ(pit.triangle_count, 3200u);
    // Index 1 is the first vertex's y; the 1e-6 of slack lets a northing of 7000000 pass despite a
    // tiny rounding error.
    EXPECT_GT(pit.xyz[1], 7000000 - 1e-6);
}

TEST(Samples, TheGeneratorWritesTheSameFilesAgain) {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/orv-samples-XXXXXX";
    std::string folder = mkdtemp(pattern);
    const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string command = std::string(python) + " " + ORV_SOURCE_DIR + "/scripts/make-samples.py " +
                          folder + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char *name :
         {"collars.csv", "surveys.csv", "assays.csv", "blocks.csv", "points.xyz", "pit.obj"}) {
        EXPECT_EQ(read_file(folder + "/" + name), read_file(samples + name)) << name;
        // Each copy is removed once compared, since rmdir below only takes an empty folder.
        std::remove((folder + "/" + name).c_str());
    }
    rmdir(folder.c_str());
}

} // namespace
