// The loaders' registry: every file sorted to its row and what it gives (by extension,
// by the header row, or as the caller names it), the unknown-extension message made
// from the rows, recognising from bytes already held, and loading through a row.
#include <unistd.h>

#include "loaders/meshes/mesh_formats.h"
#include "loaders/meshes/mesh_loader.h"
#include "loaders/registry.h"
#include "tests/support/fixture_files.h"

namespace {

using Registry = FixtureFiles;

const char *const TRIANGLE_OBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST_F(Registry, EachFileGoesToItsRowAndKind) {
    struct {
        const char *name, *bytes;
        const char *format;
        load_kind kind;
    } cases[] = {
        {"pit.obj", TRIANGLE_OBJ, "OBJ", LOAD_MESH},
        {"PIT.PLY", "", "PLY", LOAD_MESH}, // by extension alone: not even read
        {"pit.Stl", "", "STL", LOAD_MESH},
        {"pit.off", "", "OFF", LOAD_MESH},
        {"pit.dxf", "", "DXF", LOAD_DRAWING}, // strings and faces by layer
        {"pit.str", "", "Surpac", LOAD_DRAWING},
        {"pit.DTM", "", "Surpac", LOAD_DRAWING},
        {"model.ts", "", "GOCAD", LOAD_DRAWING},
        {"faults.pl", "", "GOCAD", LOAD_DRAWING},
        {"samples.vs", "", "GOCAD", LOAD_DRAWING},
        {"collar.csv", "HoleID,East,North,RL\nDH1,1,2,3\n", "table", LOAD_COLLARS},
        {"survey.TXT", "hole,depth,azimuth,dip\n", "table", LOAD_SURVEYS},
        {"assays", "holeid,from,to,au\n", "table", LOAD_INTERVALS}, // no extension
        {"model.tsv", "xc\tyc\tzc\txinc\tyinc\tzinc\n", "table", LOAD_BLOCKS},
        {"cloud.xyz", "# scan\n1 2 3\n4 5 6\n", "table", LOAD_POINTS},
        {"dir.csv/cloud", "1,2,3\n", "table", LOAD_POINTS}, // a dot in a folder is no extension
        {"dem.TIF", "", "grid", LOAD_MESH},
        {"hill.asc", "NCOLS 2\nnrows 2\n", "grid", LOAD_MESH},
        {"scan.asc", "# scan\n1 2 3\n", "grid", LOAD_POINTS}, // an XYZ export, to the tables
        {"collar.asc", "hole,x,y,z\nA,1,2,3\n", "grid", LOAD_COLLARS},
        {"drone.las", "", "LAS", LOAD_POINTS},
        {"drone.laz", "", "LAS", LOAD_POINTS}, // refused when loaded, with what to do
        {"model.omf", "", "OMF", LOAD_MESH},
    };
    for (const auto &c : cases) {
        std::string path = folder + "/" + c.name;
        if (std::string(c.name).find('/') != std::string::npos) {
            ASSERT_EQ(system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
        }
        write_whole_file(path, c.bytes);
        load_choice choice;
        load_error e;
        ASSERT_TRUE(load_recognise(path, TABLE_UNKNOWN, table_options(), &choice, &e))
            << c.name << ": " << format_load_error(e);
        ASSERT_NE(choice.format, nullptr) << c.name;
        EXPECT_STREQ(choice.format->name, c.format) << c.name;
        EXPECT_EQ(choice.kind, c.kind) << c.name << " gives " << load_kind_name(choice.kind);
        EXPECT_NE(choice.format->gives & load_bit(choice.kind), 0u) << c.name;
    }
}

TEST_F(Registry, AKindTheCallerNamesMakesATableWithoutReadingIt) {
    // The file does not exist: a named kind needs nothing of it, whatever its extension.
    const struct {
        table_kind forced;
        load_kind kind;
    } cases[] = {{TABLE_COLLAR, LOAD_COLLARS},
                 {TABLE_SURVEY, LOAD_SURVEYS},
                 {TABLE_INTERVAL, LOAD_INTERVALS},
                 {TABLE_BLOCK, LOAD_BLOCKS},
                 {TABLE_POINT, LOAD_POINTS}};
    for (const auto &c : cases) {
        load_choice choice;
        load_error e;
        ASSERT_TRUE(load_recognise(folder + "/absent.obj", c.forced, table_options(), &choice, &e));
        ASSERT_NE(choice.format, nullptr);
        EXPECT_STREQ(choice.format->name, "table");
        EXPECT_EQ(choice.kind, c.kind) << table_kind_name(c.forced);
    }
}

TEST_F(Registry, RefusalsNameTheFileAndWhatTheRowsRead) {
    const std::string lists =
        "surfaces are read from .obj, .ply, .stl, .off and .dxf files, elevation grids from "
        ".tif, .tiff, .asc, .grd, .dem, .hgt, .img, .bil and .vrt files, point clouds from .las "
        "and .laz files, mining models from .omf files, strings and surfaces from .str, .dtm, "
        ".ts, .pl and .vs files, tables from .csv, .txt, .tsv, .dat, .xyz and .pts files";
    EXPECT_EQ(load_extension_list(), lists);
    struct {
        const char *name, *bytes;
        bool format; // whether a row took the file (and its recognise step refused it)
        std::string error;
    } cases[] = {
        {"pit.FBX", "", false, "pit.FBX:1:1: unknown extension \".FBX\": " + lists},
        {"pit.", "", false, "pit.:1:1: unknown extension \".\": " + lists},
        {"notes.txt", "name,colour\nA,red\n", true,
         "notes.txt:1:1: cannot tell the kind of table: no hole id column (holeid, hole_id, "
         "bhid, hole) for drillholes, and no x (x, east, easting, xc, xcentre), y (y, north, "
         "northing, yc, ycentre), z (z, elev, elevation, rl, zc, zcentre) for points or blocks"},
    };
    for (const auto &c : cases) {
        const std::string path = write(c.name, c.bytes);
        load_choice choice;
        load_error e;
        EXPECT_FALSE(load_recognise(path, TABLE_UNKNOWN, table_options(), &choice, &e)) << c.name;
        EXPECT_EQ(choice.format != nullptr, c.format) << c.name;
        EXPECT_EQ(short_error(e), c.error);
    }
    load_choice choice;
    load_error e;
    EXPECT_FALSE(load_recognise(folder + "/gone.csv", TABLE_UNKNOWN, table_options(), &choice, &e));
    EXPECT_EQ(short_error(e), "gone.csv:1:1: cannot open: No such file or directory");
    // A mesh is told by its name; the missing file is found when it is loaded.
    ASSERT_TRUE(load_recognise(folder + "/gone.obj", TABLE_UNKNOWN, table_options(), &choice, &e));
    load_output out;
    EXPECT_FALSE(load_file(choice, folder + "/gone.obj", table_options(), &out, &e));
    EXPECT_EQ(short_error(e), "gone.obj:1:1: cannot read: No such file or directory");
    EXPECT_TRUE(out.meshes.empty());
}

TEST_F(Registry, TheHeaderIsReadOnUntilItsRowEnds) {
    // A header row far longer than one read, its hole id and x, y, z at its far end; then
    // the same header without a line end at all.
    std::string header = "sample";
    for (int k = 0; header.size() < 20000; k++)
        header += ",value_" + std::to_string(k);
    header += ",holeid,x,y,z";
    for (const std::string &bytes : {header + "\nDH1,1,2,3\n", header}) {
        load_input input;
        load_input_open(&input, write("wide.csv", bytes));
        table_kind kind = TABLE_UNKNOWN;
        load_error e;
        ASSERT_TRUE(table_head_kind(&input, table_options(), &kind, &e)) << format_load_error(e);
        EXPECT_EQ(kind, TABLE_COLLAR);
        EXPECT_GE(input.bytes.size(), header.size());
        EXPECT_EQ(input.bytes.compare(0, header.size(), header), 0);
        load_input_close(&input);
    }
}

TEST_F(Registry, RecognisingWorksOnBytesAlreadyHeld) {
    // Bytes read before (from a pipe, say) are what the kind is told from: the path
    // itself is never opened.
    load_input input;
    load_input_open(&input, folder + "/from-a-pipe");
    input.bytes = "x,y,z,xinc,yinc,zinc\n1,2,3,1,1,1\n";
    input.ended = 1;
    table_kind kind = TABLE_UNKNOWN;
    load_error e;
    ASSERT_TRUE(table_head_kind(&input, table_options(), &kind, &e)) << format_load_error(e);
    EXPECT_EQ(kind, TABLE_BLOCK);
    EXPECT_EQ(input.file, nullptr);
    // Held bytes that stop inside the first row are read on from the file.
    const std::string path = write("survey.csv", "hole,depth,azimuth,dip\nDH1,0,90,-60\n");
    load_input_open(&input, path);
    ASSERT_TRUE(load_input_more(&input, &e)) << format_load_error(e);
    EXPECT_EQ(input.ended, 1);
    input.bytes.resize(5); // "hole,": the rest is past what a first look took
    input.ended = 0;
    load_input_close(&input);
    input.file = fopen(path.c_str(), "rb");
    ASSERT_NE(input.file, nullptr);
    ASSERT_EQ(fseek(input.file, 5, SEEK_SET), 0);
    ASSERT_TRUE(table_head_kind(&input, table_options(), &kind, &e)) << format_load_error(e);
    EXPECT_EQ(kind, TABLE_SURVEY);
    load_input_close(&input);
}

TEST_F(Registry, LoadingThroughARowFillsTheRecordOfItsKind) {
    struct {
        const char *name, *bytes;
    } files[] = {
        {"pit.obj", TRIANGLE_OBJ},
        {"cloud.csv", "x,y,z,au\n1,2,3,0.5\n4,5,6,0.7\n"},
        {"model.csv", "xc,yc,zc,xinc,yinc,zinc\n5,5,5,10,10,10\n"},
        {"collar.csv", "holeid,x,y,z\nDH1,0,0,100\n"},
        {"survey.csv", "holeid,depth,azimuth,dip\nDH1,0,0,-90\n"},
        {"assay.csv", "holeid,from,to,au\nDH1,0,1,2.5\n"},
    };
    load_output out;
    for (const auto &f : files) {
        const std::string path = write(f.name, f.bytes);
        load_choice choice;
        load_error e;
        ASSERT_TRUE(load_recognise(path, TABLE_UNKNOWN, table_options(), &choice, &e));
        ASSERT_TRUE(load_file(choice, path, table_options(), &out, &e)) << format_load_error(e);
    }
    ASSERT_EQ(out.meshes.size(), 1u);
    EXPECT_EQ(out.meshes[0].triangle_count, 1u);
    ASSERT_EQ(out.points.size(), 1u);
    EXPECT_EQ(point_count(out.points[0]), 2u);
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0].cells.size(), 1u);
    ASSERT_EQ(out.hole_files.collars.size(), 1u);
    EXPECT_EQ(out.hole_files.collars[0], folder + "/collar.csv");
    ASSERT_EQ(out.hole_files.surveys.size(), 1u);
    ASSERT_EQ(out.hole_files.intervals.size(), 1u);
    // A point table that fails leaves what was loaded before as it was.
    const std::string bad = write("bad.csv", "x,y,z\n1,2,oops\n");
    load_choice choice;
    load_error e;
    ASSERT_TRUE(load_recognise(bad, TABLE_UNKNOWN, table_options(), &choice, &e));
    EXPECT_FALSE(load_file(choice, bad, table_options(), &out, &e));
    EXPECT_EQ(out.points.size(), 1u);
}

TEST(RegistryRows, MeshRowsAgreeWithTheMeshFormatsTable) {
    // The mesh loader picks its pre-pass by extension from its own table: every row of
    // the registry loaded by it must name a format that table knows by the same name.
    // (Grids and OMF give meshes through loaders of their own.)
    size_t count = 0;
    const load_format *rows = load_formats(&count);
    int meshes = 0;
    for (size_t k = 0; k < count; k++) {
        if (rows[k].load != mesh_load) continue;
        meshes++;
        mesh_format format = mesh_format_of(std::string("a.") + rows[k].extensions);
        EXPECT_NE(format, MESH_UNKNOWN) << rows[k].name;
        EXPECT_STREQ(mesh_format_name(format), rows[k].name);
    }
    // DXF is a drawing's row: its strings as well as its faces.
    EXPECT_EQ(meshes, 4);
}

} // namespace
