// The scene orvopen builds from real files read by the real loaders, looked at as the
// op entries it would send: mine-grid coordinates that keep their centimetres, each kind
// in its group, colours by value with a legend, and the fit box around it all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "tests/support/omf_writer.h"
#include "tests/support/test_files.h"
#include "tools/open/open_scene.h"

namespace {

struct entry {
    int op;
    float f[3];
    int i;
    std::string text;
};

// The entries of a list as the viewer reads them, texts with their entries.
std::vector<entry> entries(const orv_ops &ops) {
    std::vector<entry> out;
    for (int k = 0; k < ops.count; k++) {
        const uint8_t *unit = ops.units + 16 * k;
        entry e{};
        e.op = get_i32(unit + 12);
        e.i = get_i32(unit);
        for (int w = 0; w < 3; w++)
            e.f[w] = get_f32(unit + 4 * w);
        if (e.op == OP_STATIC_TEXT) {
            e.text.assign((const char *)unit + 16, (size_t)e.i);
            k += (e.i + 16) / 16;
        }
        out.push_back(e);
    }
    return out;
}

// Block centres drawn as cells (block mode 2), not the legend's swatches (mode 0).
int cell_centres(const orv_ops &ops) {
    int mode = -1, n = 0;
    for (const entry &e : entries(ops)) {
        if (e.op == OP_BLOCK_MODE) mode = e.i;
        if (e.op == OP_BLOCK_CENTRE && mode == 2) n++;
    }
    return n;
}

bool build(const std::vector<std::string> &files, open_options *options, open_data *data,
           open_scene *scene) {
    for (const std::string &f : files)
        options->files.push_back({f, TABLE_UNKNOWN});
    load_error error;
    if (!open_load(*options, data, &error)) {
        ADD_FAILURE() << format_load_error(error);
        return false;
    }
    open_scene_init(scene);
    open_scene_build(*options, *data, 0, scene);
    return true;
}

TEST(OpenScene, TwoCollarsOneCentimetreApartAtNorthingSevenMillionStayOneCentimetreApart) {
    std::string collars = write_test_file("cm_collars.csv", "HOLEID,EAST,NORTH,RL,DEPTH\n"
                                                            "A,512000.00,7000000.00,310.0,100\n"
                                                            "B,512000.00,7000000.01,310.0,100\n"
                                                            "C,512400.00,7000300.00,305.0,80\n");
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({collars}, &options, &data, &scene));
    // The collars' name texts are placed above the collar; each hole's run of segments
    // starts at it.
    std::vector<float> starts_y, starts_x;
    bool line_start = false;
    for (const entry &e : entries(scene.ops[GROUP_DRLHOL])) {
        if (e.op == OP_BEGIN_SEGMENTS) line_start = true;
        if (e.op == OP_VECTOR && line_start) {
            starts_x.push_back(e.f[0]);
            starts_y.push_back(e.f[1]);
            line_start = false;
        }
    }
    ASSERT_EQ(starts_y.size(), 3u);
    EXPECT_NEAR(starts_y[1] - starts_y[0], 0.01, 1e-4);
    EXPECT_FLOAT_EQ(starts_x[1], starts_x[0]);
    // As plain floats the two northings are one and the same number.
    EXPECT_EQ((float)7000000.00, (float)7000000.01);
    EXPECT_NEAR(orv_origin_true(&scene.origin, 1, starts_y[1]), 7000000.01, 1e-4);
    open_scene_free(&scene);
}

TEST(OpenScene, EachKindGoesToItsGroupColouredByItsValueWithALegend) {
    std::string dir = std::string(ORV_SOURCE_DIR) + "/samples/";
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({dir + "collars.csv", dir + "surveys.csv", dir + "assays.csv",
                       dir + "blocks.csv", dir + "points.xyz", dir + "pit.obj"},
                      &options, &data, &scene));
    std::map<int, int> ops_of[GROUP_COUNT];
    std::vector<std::string> texts[GROUP_COUNT];
    float largest = 0;
    for (int g = 0; g < GROUP_COUNT; g++)
        for (const entry &e : entries(scene.ops[g])) {
            ops_of[g][e.op]++;
            if (e.op == OP_STATIC_TEXT) texts[g].push_back(e.text);
            if (e.op == OP_VECTOR || e.op == OP_BLOCK_CENTRE)
                for (float v : e.f)
                    largest = std::fmax(largest, std::fabs(v));
        }
    // Surfaces: the pit's 3200 triangles in one run, a normal at every corner.
    EXPECT_EQ(ops_of[GROUP_WIREFM][OP_BEGIN_TRIANGLES], 1);
    EXPECT_EQ(ops_of[GROUP_WIREFM][OP_VECTOR], 3 * 3200);
    EXPECT_EQ(ops_of[GROUP_WIREFM][OP_NORMAL], 3 * 3200);
    // Drillholes: the twelve names, lines in several colours, a legend titled by AU.
    int names = 0;
    for (const std::string &t : texts[GROUP_DRLHOL])
        if (t.compare(0, 2, "DH") == 0) names++;
    EXPECT_EQ(names, 12);
    // One run of segments a hole, drawn flat so that its colours are exact.
    EXPECT_EQ(ops_of[GROUP_DRLHOL][OP_BEGIN_SEGMENTS], 12);
    EXPECT_EQ(ops_of[GROUP_DRLHOL][OP_BEGIN_LINE], 0);
    EXPECT_GT(ops_of[GROUP_DRLHOL][OP_COLOUR_INDEX], 24);
    EXPECT_NE(std::find(texts[GROUP_DRLHOL].begin(), texts[GROUP_DRLHOL].end(), "AU holes"),
              texts[GROUP_DRLHOL].end());
    // Blocks: lit boxes, one centre per cell of the file, in several colours.
    EXPECT_EQ((size_t)cell_centres(scene.ops[GROUP_MBLOCK]), data.blocks[0].cells.size());
    EXPECT_GT(ops_of[GROUP_MBLOCK][OP_COLOUR_INDEX], 10);
    // Points: one centre per point plus the legend's swatches (block mode 0 twice).
    EXPECT_EQ(ops_of[GROUP_POINT][OP_BLOCK_MODE], 2);
    EXPECT_GE(ops_of[GROUP_POINT][OP_BLOCK_CENTRE], 800);
    // Axes with labels in true coordinates.
    EXPECT_NE(std::find(texts[GROUP_AXES].begin(), texts[GROUP_AXES].end(), "7000200"),
              texts[GROUP_AXES].end());
    // Everything was sent relative to the origin: no coordinate is a mine-grid number.
    EXPECT_LT(largest, 5000);
    // The fit box holds the data (and the legends beside it).
    float lo[3], hi[3];
    orv_origin_local(&scene.origin, scene.data_box.min[0], scene.data_box.min[1],
                     scene.data_box.min[2], lo);
    orv_origin_local(&scene.origin, scene.data_box.max[0], scene.data_box.max[1],
                     scene.data_box.max[2], hi);
    for (int k = 0; k < 3; k++) {
        EXPECT_LE(scene.fit_min[k], lo[k]);
        EXPECT_GE(scene.fit_max[k], hi[k]);
    }
    open_scene_free(&scene);
}

// The texts of a group's legend that are not band ranges (its title, how it was made).
std::vector<std::string> titles(const orv_ops &ops) {
    std::vector<std::string> out;
    for (const entry &e : entries(ops))
        if (e.op == OP_STATIC_TEXT && e.text[0] != ' ') out.push_back(e.text);
    return out;
}

// Colour indices of the points drawn (block mode 0 runs before the legend's swatches).
std::vector<int> point_colours(const orv_ops &ops, size_t count) {
    std::vector<int> out;
    int colour = -1;
    for (const entry &e : entries(ops)) {
        if (e.op == OP_COLOUR_INDEX) colour = e.i;
        if (e.op == OP_BLOCK_CENTRE && out.size() < count) out.push_back(colour);
    }
    return out;
}

// A real drillhole database: 160 holes 5 m apart on a grid of 20 by 8 (a grade-control
// pattern), a few exploration holes far out. The names must not pile up into a blot.
TEST(OpenScene, HoleNamesThatWouldOverlapAreLeftOut) {
    std::string text = "HOLEID,EAST,NORTH,RL,DEPTH\n";
    for (int k = 0; k < 160; k++)
        text += "GC" + std::to_string(1000 + k) + "," + std::to_string(500000 + 5 * (k % 20)) +
                "," + std::to_string(7000000 + 5 * (k / 20)) + ",300,30\n";
    text += "EX01,499400,7000000,300,200\nEX02,500600,7000600,300,200\n";
    std::string collars = write_test_file("gc_collars.csv", text);
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({collars}, &options, &data, &scene));
    std::vector<std::string> names;
    std::vector<std::pair<float, float>> at;
    float x = 0, y = 0;
    for (const entry &e : entries(scene.ops[GROUP_DRLHOL])) {
        if (e.op == OP_STATIC_TEXT_POSITION) {
            x = e.f[0];
            y = e.f[1];
        }
        if (e.op == OP_STATIC_TEXT && (e.text.rfind("GC", 0) == 0 || e.text.rfind("EX", 0) == 0)) {
            names.push_back(e.text);
            at.push_back({x, y});
        }
    }
    // The first hole and the ones far out keep their names; most of the pattern does not.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "GC1000");
    EXPECT_NE(std::find(names.begin(), names.end(), "EX01"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "EX02"), names.end());
    EXPECT_LT(names.size(), 20u);
    // Every hole is still drawn, each in its one run of segments.
    int lines = 0;
    for (const entry &e : entries(scene.ops[GROUP_DRLHOL]))
        lines += e.op == OP_BEGIN_SEGMENTS;
    EXPECT_EQ(lines, 162);
    // No two names kept stand within a name's width of each other at the fitted scale
    // (1200 m over 570 pixels: 7 letters of 7 pixels are about 100 m).
    for (size_t a = 0; a < at.size(); a++)
        for (size_t b = a + 1; b < at.size(); b++)
            EXPECT_GE(std::hypot(at[a].first - at[b].first, at[a].second - at[b].second), 90)
                << names[a] << " " << names[b];
    open_scene_free(&scene);
}

TEST(OpenScene, SkewedGradesAreBandedByQuantilesOrTheUsersCutOffsAndAConstantByOneBand) {
    // A soil survey's zinc: most samples near background, a few anomalies far above.
    std::string text = "sample,x,y,elev,zinc,density\n";
    const double zinc[] = {20, 22, 25, 26, 28, 30, 31, 33, 35, 38, 40, 45, 60, 90, 400, 2500};
    for (int k = 0; k < 16; k++)
        text += "S" + std::to_string(k) + "," + std::to_string(1000 + 10 * k) + ",2000,300," +
                std::to_string(zinc[k]) + ",2.7\n";
    std::string soil = write_test_file("soil_zinc.csv", text);
    {
        open_options options;
        open_data data;
        open_scene scene;
        ASSERT_TRUE(build({soil}, &options, &data, &scene));
        EXPECT_EQ(titles(scene.ops[GROUP_POINT]),
                  (std::vector<std::string>{"zinc points", "quantile bands"}));
        // Spread over the colours: linear bands would give 14 of the 16 the lowest one.
        std::vector<int> colours = point_colours(scene.ops[GROUP_POINT], 16);
        EXPECT_EQ(colours.front(), COLOUR_RAMP);
        EXPECT_EQ(colours.back(), COLOUR_RAMP + RAMP_STEPS - 1);
        EXPECT_GT(std::count(colours.begin(), colours.end(), COLOUR_RAMP + RAMP_STEPS / 2 - 1) +
                      std::count(colours.begin(), colours.end(), COLOUR_RAMP + RAMP_STEPS / 2),
                  0);
        open_scene_free(&scene);
    }
    {
        open_options options;
        options.bands = {30, 100};
        open_data data;
        open_scene scene;
        ASSERT_TRUE(build({soil}, &options, &data, &scene));
        EXPECT_EQ(titles(scene.ops[GROUP_POINT]),
                  (std::vector<std::string>{"zinc points", "bands at your cut-offs"}));
        std::vector<int> colours = point_colours(scene.ops[GROUP_POINT], 16);
        EXPECT_EQ(std::count(colours.begin(), colours.end(), COLOUR_RAMP), 5); // below 30
        EXPECT_EQ(std::count(colours.begin(), colours.end(), COLOUR_RAMP + RAMP_STEPS - 1), 2);
        open_scene_free(&scene);
    }
    {
        open_options options;
        options.value = "density";
        open_data data;
        open_scene scene;
        ASSERT_TRUE(build({soil}, &options, &data, &scene));
        std::vector<std::string> texts;
        for (const entry &e : entries(scene.ops[GROUP_POINT]))
            if (e.op == OP_STATIC_TEXT) texts.push_back(e.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"     2.7", "density points"}));
        open_scene_free(&scene);
    }
}

// Real files put ids, line numbers, normals and counts before the value: none of them is
// the default colour, and a file with nothing else is not coloured.
TEST(OpenScene, TheDefaultColourIsANamedValueNeverAnIdACoordinateANormalOrACount) {
    std::string survey =
        write_test_file("profiles.csv", "sample_id,profile,x,y,z,nx,ny,nz,count,cu\n"
                                        "1001,7,100,200,50,0,0,1,3,0.5\n"
                                        "1002,7,110,200,51,0,0,1,2,1.5\n"
                                        "1003,8,120,200,52,0,0,1,4,2.5\n");
    std::string cells = write_test_file("ijk_cells.csv", "IJK,IX,IY,IZ,XC,YC,ZC,zinc\n"
                                                         "0,0,0,0,5,5,5,40\n1,1,0,0,15,5,5,90\n");
    std::string normals = write_test_file("normals.xyz", "0 0 0 0 0 1\n1 0 0 0 0 1\n"
                                                         "0 1 0 0.6 0 0.8\n");
    const struct {
        std::string file;
        open_group group;
        std::vector<std::string> titles;
    } cases[] = {
        {survey, GROUP_POINT, {"cu points"}},
        {cells, GROUP_MBLOCK, {"zinc blocks"}},
        {normals, GROUP_POINT, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        open_options options;
        open_data data;
        open_scene scene;
        ASSERT_TRUE(build({c.file}, &options, &data, &scene));
        EXPECT_EQ(titles(scene.ops[c.group]), c.titles);
        open_scene_free(&scene);
    }
}

TEST(OpenScene, TheCutoffDropsLowBlocksAndTheValueOptionPicksTheColumn) {
    std::string blocks = write_test_file("cut_blocks.csv", "XC,YC,ZC,XINC,YINC,ZINC,AU,CU\n"
                                                           "10,10,10,5,5,5,0.2,3\n"
                                                           "15,10,10,5,5,5,1.5,2\n"
                                                           "20,10,10,5,5,5,0.9,1\n"
                                                           "25,10,10,5,5,5,NA,4\n");
    open_options options;
    options.cutoff_set = true;
    options.cutoff = 0.9;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({blocks}, &options, &data, &scene));
    EXPECT_EQ(cell_centres(scene.ops[GROUP_MBLOCK]), 2); // 1.5 and 0.9 stay
    open_scene_free(&scene);

    open_options by_cu;
    by_cu.value = "cu";
    by_cu.cutoff_set = true;
    by_cu.cutoff = 2;
    open_data cu_data;
    open_scene cu_scene;
    ASSERT_TRUE(build({blocks}, &by_cu, &cu_data, &cu_scene));
    EXPECT_EQ(cu_data.blocks[0].cells.size(), 3u); // CU 3, 2 and 4
    std::vector<std::string> texts;
    for (const entry &e : entries(cu_scene.ops[GROUP_MBLOCK]))
        if (e.op == OP_STATIC_TEXT) texts.push_back(e.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "CU blocks"), texts.end());
    open_scene_free(&cu_scene);
}

// A lidar cloud whose points are mostly coloured 0, 0, 0: none may take the background's
// colour (black, colour 1), or it vanishes.
TEST(OpenScene, BlackPointsStandOutFromTheBlackBackground) {
    std::string cloud = "ply\nformat ascii 1.0\nelement vertex 10\nproperty float x\n"
                        "property float y\nproperty float z\nproperty uchar red\n"
                        "property uchar green\nproperty uchar blue\nend_header\n";
    for (int k = 0; k < 10; k++)
        cloud += std::to_string(k) + " " + std::to_string(k % 3) + " 1.5 " +
                 (k == 9 ? "200 180 160\n" : "0 0 0\n");
    std::string path = write_test_file("lidar_black.ply", cloud);
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({path}, &options, &data, &scene));
    const float *background = &scene.palette.rgb[3 * (COLOUR_BLACK - 1)];
    int points = 0;
    int colour = 0;
    for (const entry &e : entries(scene.ops[GROUP_POINT])) {
        if (e.op == OP_COLOUR_INDEX) colour = e.i;
        if (e.op != OP_BLOCK_CENTRE) continue;
        points++;
        const float *rgb = &scene.palette.rgb[3 * (colour - 1)];
        float difference = 0;
        for (int c = 0; c < 3; c++)
            difference = std::fmax(difference, std::fabs(rgb[c] - background[c]));
        EXPECT_GE(difference, 0.25f) << "point " << points << " colour " << colour;
    }
    EXPECT_EQ(points, 10);
    open_scene_free(&scene);
}

// A scanned cloud with normals (as mesh tools export them): the viewer lights no points,
// so each point goes as a lit triangle across its normal, the normal sent with it.
TEST(OpenScene, PointsWithNormalsAreSentAsLitSplatsAcrossTheirNormals) {
    std::string cloud = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                        "property float y\nproperty float z\nproperty float nx\n"
                        "property float ny\nproperty float nz\nend_header\n"
                        "0 0 0 0 0 1\n10 0 0 0 0 1\n0 10 0 1 0 0\n10 10 0 0 0.6 0.8\n";
    std::string path = write_test_file("scan_normals.ply", cloud);
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({path}, &options, &data, &scene));
    std::vector<entry> ops = entries(scene.ops[GROUP_POINT]);
    std::vector<std::vector<float>> normals;
    std::vector<std::vector<float>> corners;
    bool triangles = false;
    for (const entry &e : ops) {
        if (e.op == OP_BEGIN_TRIANGLES) triangles = true;
        if (e.op == OP_END_TRIANGLES) triangles = false;
        if (triangles && e.op == OP_NORMAL) normals.push_back({e.f[0], e.f[1], e.f[2]});
        if (triangles && e.op == OP_VECTOR) corners.push_back({e.f[0], e.f[1], e.f[2]});
        EXPECT_NE(e.op, OP_BLOCK_CENTRE); // no unlit points
    }
    ASSERT_EQ(normals.size(), 4u);
    ASSERT_EQ(corners.size(), 12u);
    EXPECT_EQ(normals[2], (std::vector<float>{1, 0, 0}));
    EXPECT_NEAR(normals[3][1], 0.6f, 1e-6);
    // Each triangle lies across its normal, about its point.
    for (size_t k = 0; k < 4; k++) {
        float centre[3] = {0, 0, 0};
        for (size_t c = 0; c < 3; c++)
            for (int w = 0; w < 3; w++)
                centre[w] += corners[3 * k + c][(size_t)w] / 3;
        for (size_t c = 0; c < 3; c++) {
            float along = 0;
            for (int w = 0; w < 3; w++)
                along += (corners[3 * k + c][(size_t)w] - centre[w]) * normals[k][(size_t)w];
            EXPECT_NEAR(along, 0, 1e-3) << k;
        }
        float true_xyz[3];
        for (int w = 0; w < 3; w++)
            true_xyz[w] = (float)orv_origin_true(&scene.origin, w, centre[w]);
        EXPECT_NEAR(true_xyz[0], (float)(10 * (k % 2)), 1e-3) << k;
        EXPECT_NEAR(true_xyz[1], (float)(10 * (k / 2)), 1e-3) << k;
    }
    open_scene_free(&scene);
}

TEST(OpenScene, SurfaceColoursComeFromTheFileOrOneColourPerFile) {
    std::string plain =
        write_test_file("plain.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    std::string coloured =
        write_test_file("coloured.obj", "v 0 0 1 1 0 0\nv 1 0 1 1 0 0\nv 1 1 1 0 0 1\nf 1 2 3\n");
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({plain, coloured}, &options, &data, &scene));
    std::vector<int> colours;
    int polygons = 0;
    for (const entry &e : entries(scene.ops[GROUP_WIREFM])) {
        if (e.op == OP_COLOUR_INDEX) colours.push_back(e.i);
        if (e.op == OP_BEGIN_POLYGON) polygons++;
    }
    EXPECT_EQ(polygons, 1); // the square stays one polygon
    // The plain file in the first file colour; the second file's corners red and blue.
    ASSERT_GE(colours.size(), 4u);
    EXPECT_EQ(colours[0], COLOUR_FILE);
    EXPECT_NE(std::find(colours.begin(), colours.end(), open_cube_colour(1, 0, 0)), colours.end());
    EXPECT_NE(std::find(colours.begin(), colours.end(), open_cube_colour(0, 0, 1)), colours.end());
    EXPECT_EQ(COLOUR_CUBE + 26, COLOUR_CATEGORY - 1); // the cube, then the categories
    EXPECT_EQ(scene.palette.count, COLOUR_CATEGORY + CATEGORY_COLOURS - 1);
    open_scene_free(&scene);
}

TEST(OpenScene, APlyWithoutFacesIsAPointCloudInThePointsGroup) {
    std::string cloud = write_test_file("cloud.ply", "ply\nformat ascii 1.0\nelement vertex 3\n"
                                                     "property float x\nproperty float y\n"
                                                     "property float z\nproperty uchar red\n"
                                                     "property uchar green\nproperty uchar blue\n"
                                                     "end_header\n0 0 0 255 0 0\n1 0 0 255 0 0\n"
                                                     "0 1 0 0 255 0\n");
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({cloud}, &options, &data, &scene));
    EXPECT_EQ(scene.ops[GROUP_WIREFM].count, 0);
    std::vector<int> colours;
    int centres = 0;
    for (const entry &e : entries(scene.ops[GROUP_POINT])) {
        if (e.op == OP_BLOCK_CENTRE) centres++;
        if (e.op == OP_COLOUR_INDEX) colours.push_back(e.i);
    }
    EXPECT_EQ(centres, 3);
    EXPECT_NE(std::find(colours.begin(), colours.end(), open_cube_colour(1, 0, 0)), colours.end());
    EXPECT_NE(std::find(colours.begin(), colours.end(), open_cube_colour(0, 1, 0)), colours.end());
    open_scene_free(&scene);
}

// An OMF project of a line set, a surface, a point set and a block grid; without the
// block grid when small is set.
std::string omf_project(bool small) {
    omf_writer w;
    std::vector<std::string> elements;
    elements.push_back(
        w.element("LineSetElement", "crest",
                  {{"__class__", "LineSetGeometry"},
                   {"vertices", w.array("Vector3Array", {0, 0, 0, 10, 0, 0, 10, 10, 0})},
                   {"segments", w.array("Int2Array", {0, 1, 1, 2}, true)}}));
    elements.push_back(
        w.element("SurfaceElement", "floor",
                  {{"__class__", "SurfaceGeometry"},
                   {"vertices", w.array("Vector3Array", {0, 0, 5, 10, 0, 5, 10, 10, 6})},
                   {"triangles", w.array("Int3Array", {0, 1, 2}, true)}}));
    elements.push_back(w.element("PointSetElement", "samples",
                                 {{"__class__", "PointSetGeometry"},
                                  {"vertices", w.array("Vector3Array", {1, 1, 1, 2, 2, 2})}},
                                 {w.scalar("au", "vertices", {0.5, 1.5})}));
    if (!small)
        elements.push_back(w.element("VolumeElement", "model",
                                     {{"__class__", "VolumeGridGeometry"},
                                      {"tensor_u", {5, 5}},
                                      {"tensor_v", {5}},
                                      {"tensor_w", {5}}},
                                     {w.scalar("cu", "cells", {0.2, 0.4})}));
    return w.file(elements, {512000, 7012000, 0});
}

TEST(OpenScene, AnOmfProjectGivesEveryElementToItsGroupAndReloadsWhole) {
    const std::string path = write_test_file("project.omf", omf_project(false));
    open_options options;
    options.y_up = true;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({path}, &options, &data, &scene));
    ASSERT_EQ(data.meshes.size(), 2u);
    ASSERT_EQ(data.points.size(), 1u);
    ASSERT_EQ(data.blocks.size(), 1u);
    // --up y turns both meshes the file gave, not only the last.
    EXPECT_EQ(data.meshes[0].xyz[3 + 1], 0);
    EXPECT_EQ(data.meshes[0].xyz[3 + 2], 7012000);
    EXPECT_EQ(data.meshes[1].xyz[1], -5);
    EXPECT_GT(scene.ops[GROUP_WIREFM].count, 0);
    EXPECT_EQ(cell_centres(scene.ops[GROUP_MBLOCK]), 2);
    int points = 0;
    for (const entry &e : entries(scene.ops[GROUP_POINT]))
        points += e.op == OP_BLOCK_CENTRE;
    EXPECT_GE(points, 2);
    open_scene_free(&scene);

    // The rewrite without the block grid replaces all the file gave.
    write_test_file("project.omf", omf_project(true));
    load_error error;
    ASSERT_TRUE(open_reload(options, path, &data, &error)) << format_load_error(error);
    EXPECT_EQ(data.meshes.size(), 2u);
    EXPECT_EQ(data.points.size(), 1u);
    EXPECT_TRUE(data.blocks.empty());
    // A broken rewrite keeps it.
    write_test_file("project.omf", "broken");
    EXPECT_FALSE(open_reload(options, path, &data, &error));
    EXPECT_EQ(data.meshes.size(), 2u);
    EXPECT_EQ(data.points.size(), 1u);
}

TEST(OpenScene, AGridIsASurfaceInWireframesAndTheStrideReachesIt) {
    const std::string meuse = std::string(ORV_SOURCE_DIR) + "/samples/grids/meuse.tif";
    size_t vertices[2];
    for (int stride = 1; stride <= 2; stride++) {
        open_options options;
        options.table.grid_stride = stride;
        open_data data;
        open_scene scene;
        ASSERT_TRUE(build({meuse}, &options, &data, &scene));
        ASSERT_EQ(data.meshes.size(), 1u);
        vertices[stride - 1] = data.meshes[0].xyz.size() / 3;
        int triangles = 0;
        for (const entry &e : entries(scene.ops[GROUP_WIREFM]))
            triangles += e.op == OP_BEGIN_TRIANGLES;
        EXPECT_GE(triangles, 1);
        EXPECT_EQ(scene.ops[GROUP_POINT].count, 0);
        open_scene_free(&scene);
    }
    EXPECT_LT(vertices[1], vertices[0] / 3);
}

TEST(OpenScene, DrawingsGiveStringsInTheirColoursFacesLitAndVertexSetsAsValuedPoints) {
    // A DXF of a red-layer polyline at its elevation and a green 3-D face; a GOCAD line
    // without a colour and a vertex set with grades.
    std::string dxf = write_test_file(
        "scene_pit.dxf",
        "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nPIT\n 62\n1\n"
        "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
        "  0\nLWPOLYLINE\n  8\nPIT\n 90\n3\n 38\n300\n 10\n512000\n 20\n7000000\n"
        " 10\n512100\n 20\n7000000\n 10\n512100\n 20\n7000100\n"
        "  0\n3DFACE\n  8\nTOPO\n 62\n3\n 10\n512000\n 20\n7000000\n 30\n290\n"
        " 11\n512100\n 21\n7000000\n 31\n290\n 12\n512100\n 22\n7000100\n 32\n290\n"
        " 13\n512100\n 23\n7000100\n 33\n290\n  0\nENDSEC\n  0\nEOF\n");
    std::string gocad = write_test_file(
        "scene_model.pl", "GOCAD PLine 1\nHEADER {name:fault}\nILINE\nVRTX 1 512000 7000050 310\n"
                          "VRTX 2 512100 7000050 310\nSEG 1 2\nEND\nGOCAD VSet 1\n"
                          "HEADER {name:samples}\nPROPERTIES au\nPVRTX 1 512010 7000010 295 1.5\n"
                          "PVRTX 2 512090 7000090 296 3.5\nEND\n");
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({dxf, gocad}, &options, &data, &scene));
    ASSERT_EQ(data.drawings.size(), 2u);
    EXPECT_STREQ(open_group_name(GROUP_STRING), "$string$");

    // Strings: the polyline (three points) in the cube's red, the fault in a file colour.
    std::vector<int> colours;
    int lines = 0, vectors = 0;
    float first[3] = {0, 0, 0};
    for (const entry &e : entries(scene.ops[GROUP_STRING])) {
        if (e.op == OP_COLOUR_INDEX) colours.push_back(e.i);
        if (e.op == OP_BEGIN_LINE) lines++;
        if (e.op == OP_VECTOR && vectors++ == 0) std::copy(e.f, e.f + 3, first);
    }
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(vectors, 5);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0], open_cube_colour(1, 0, 0));
    EXPECT_GE(colours[1], COLOUR_FILE);
    EXPECT_LT(colours[1], COLOUR_FILE + COLOUR_FILE_COUNT);
    // Sent relative to the origin, the polyline's first point at its elevation.
    EXPECT_FLOAT_EQ(first[0], (float)(512000 - scene.origin.offset[0]));
    EXPECT_FLOAT_EQ(first[2], (float)(300 - scene.origin.offset[2]));

    // The face: one lit triangle in green, with normals.
    std::map<int, int> ops;
    std::vector<int> face_colours;
    for (const entry &e : entries(scene.ops[GROUP_WIREFM])) {
        ops[e.op]++;
        if (e.op == OP_COLOUR_INDEX) face_colours.push_back(e.i);
    }
    EXPECT_EQ(ops[OP_BEGIN_TRIANGLES], 1);
    EXPECT_EQ(ops[OP_VECTOR], 3);
    EXPECT_EQ(ops[OP_NORMAL], 3);
    EXPECT_NE(std::find(face_colours.begin(), face_colours.end(), open_cube_colour(0, 1, 0)),
              face_colours.end());

    // The vertex set: two points coloured by au, with its legend.
    std::vector<std::string> texts;
    for (const entry &e : entries(scene.ops[GROUP_POINT]))
        if (e.op == OP_STATIC_TEXT) texts.push_back(e.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "au points"), texts.end());
    EXPECT_EQ(cell_centres(scene.ops[GROUP_POINT]), 0); // points, not cells
    open_scene_free(&scene);
}

TEST(OpenScene, AGocadSurfaceKeepsItsColourUnlessValueNamesOneOfItsProperties) {
    std::string surface = write_test_file(
        "graded.ts", "GOCAD TSurf 1\nHEADER {\nname: ore\n*solid*color: 1 0 0 1\n}\n"
                     "PROPERTIES grade\nNO_DATA_VALUES -1\nTFACE\nPVRTX 1 0 0 0 0.5\n"
                     "PVRTX 2 10 0 0 2.5\nPVRTX 3 10 10 0 -1\nPVRTX 4 0 10 0 1.5\n"
                     "TRGL 1 2 3\nTRGL 1 3 4\nEND\n");
    for (const char *value : {"", "GRADE"}) {
        SCOPED_TRACE(value);
        open_options options;
        options.value = value;
        open_data data;
        open_scene scene;
        ASSERT_TRUE(build({surface}, &options, &data, &scene));
        std::vector<int> colours;
        std::vector<std::string> texts;
        for (const entry &e : entries(scene.ops[GROUP_WIREFM])) {
            if (e.op == OP_COLOUR_INDEX) colours.push_back(e.i);
            if (e.op == OP_STATIC_TEXT) texts.push_back(e.text);
        }
        auto has = [&](int c) {
            return std::find(colours.begin(), colours.end(), c) != colours.end();
        };
        if (*value == '\0') {
            // The header's red, no legend.
            EXPECT_TRUE(has(open_cube_colour(1, 0, 0)));
            EXPECT_TRUE(texts.empty());
        } else {
            // Ramp colours by grade, grey where it is missing, and a legend.
            EXPECT_FALSE(has(open_cube_colour(1, 0, 0)));
            EXPECT_TRUE(has(COLOUR_GREY));
            EXPECT_TRUE(has(COLOUR_RAMP));
            EXPECT_NE(std::find(texts.begin(), texts.end(), "grade surface"), texts.end());
        }
        open_scene_free(&scene);
    }
}

TEST(OpenScene, ValueNamingAGocadLinesPropertyColoursItsSegments) {
    std::string line = write_test_file(
        "throws.pl", "GOCAD PLine 1\nHEADER {name:fault}\nPROPERTIES throw\nILINE\n"
                     "PVRTX 1 0 0 0 1\nPVRTX 2 10 0 0 3\nPVRTX 3 20 0 0 9\nVRTX 4 30 0 0\n"
                     "SEG 1 2\nSEG 2 3\nSEG 3 4\nEND\n");
    open_options options;
    options.value = "throw";
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({line}, &options, &data, &scene));
    std::map<int, int> ops;
    std::vector<int> colours;
    std::vector<std::string> texts;
    int mode = 0, vectors = 0; // mode: 1 inside the run of segments
    for (const entry &e : entries(scene.ops[GROUP_STRING])) {
        ops[e.op]++;
        if (e.op == OP_VECTOR && mode == 1) vectors++;
        if (e.op == OP_BEGIN_SEGMENTS) mode = 1;
        if (e.op == OP_END_SEGMENTS) mode = 0;
        if (e.op == OP_COLOUR_INDEX && mode == 1) colours.push_back(e.i);
        if (e.op == OP_STATIC_TEXT) texts.push_back(e.text);
    }
    // Three segments in one run: values 2 and 6 in two ramp colours, the last grey (its
    // end has no throw).
    EXPECT_EQ(ops[OP_BEGIN_SEGMENTS], 1);
    EXPECT_EQ(vectors, 6);
    EXPECT_EQ(ops[OP_BEGIN_LINE], 0);
    ASSERT_EQ(colours.size(), 3u); // a colour entry where the colour changes
    EXPECT_NE(colours[0], colours[1]);
    EXPECT_GE(colours[0], COLOUR_RAMP);
    EXPECT_EQ(colours[2], COLOUR_GREY);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "throw strings"), texts.end());
    open_scene_free(&scene);
}

TEST(OpenScene, AWatchedDrawingIsReplacedByItsRewriteAndKeptOverABrokenOne) {
    std::string line = write_test_file("watched.pl", "GOCAD PLine 1\nILINE\nVRTX 1 0 0 0\n"
                                                     "VRTX 2 10 0 0\nSEG 1 2\nEND\n");
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({line}, &options, &data, &scene));
    open_scene_free(&scene);
    write_test_file("watched.pl", "GOCAD PLine 1\nILINE\nVRTX 1 0 0 0\nVRTX 2 10 0 0\n"
                                  "VRTX 3 10 10 0\nSEG 1 2\nSEG 2 3\nEND\n");
    load_error error;
    ASSERT_TRUE(open_reload(options, line, &data, &error)) << format_load_error(error);
    ASSERT_EQ(data.drawings.size(), 1u);
    EXPECT_EQ(data.drawings[0].xyz.size(), 9u);
    write_test_file("watched.pl", "GOCAD PLine 1\nILINE\nVRTX 1 0 0 0\nSEG 1 2\nEND\n");
    EXPECT_FALSE(open_reload(options, line, &data, &error));
    EXPECT_EQ(format_load_error(error),
              line + ":4:7: SEG names vertex \"2\", which the object does not have");
    EXPECT_EQ(data.drawings[0].xyz.size(), 9u); // as it was
}

TEST(OpenScene, AReloadReplacesWhatTheFileGaveAndABrokenRewriteKeepsIt) {
    std::string collars = write_test_file("reload_collars.csv", "HOLEID,EAST,NORTH,RL,DEPTH\n"
                                                                "A,100,100,50,60\n");
    std::string assays = write_test_file("reload_assays.csv", "HOLEID,FROM,TO,AU\nA,0,10,1.5\n");
    open_options options;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({collars, assays}, &options, &data, &scene));
    ASSERT_EQ(data.holes.holes[0].intervals.size(), 1u);
    open_scene_free(&scene);

    write_test_file("reload_assays.csv", "HOLEID,FROM,TO,AU\nA,0,10,1.5\nA,10,20,2.5\n");
    load_error error;
    ASSERT_TRUE(open_reload(options, assays, &data, &error)) << format_load_error(error);
    EXPECT_EQ(data.holes.holes[0].intervals.size(), 2u);

    write_test_file("reload_assays.csv", "HOLEID,FROM,TO,AU\nA,0,10,1.5\nA,30,20,2.5\n");
    EXPECT_FALSE(open_reload(options, assays, &data, &error));
    EXPECT_EQ(format_load_error(error), assays + ":3:3: from 30 is past to 20");
    EXPECT_EQ(data.holes.holes[0].intervals.size(), 2u); // as it was

    // A rebuild with the kept origin changes the drillholes' ops and nothing else.
    open_scene before, after;
    open_scene_init(&before);
    open_scene_build(options, data, 0, &before);
    write_test_file("reload_assays.csv", "HOLEID,FROM,TO,AU\nA,0,10,1.5\nA,10,20,9.5\n");
    ASSERT_TRUE(open_reload(options, assays, &data, &error));
    open_scene_init(&after);
    after.origin = before.origin;
    open_scene_build(options, data, 1, &after);
    EXPECT_FALSE(open_group_same(&before, &after, GROUP_DRLHOL));
    EXPECT_TRUE(open_group_same(&before, &after, GROUP_AXES));
    EXPECT_TRUE(open_group_same(&before, &after, GROUP_WIREFM));
    open_scene_free(&before);
    open_scene_free(&after);
}

} // namespace

// A text column colours by category: each class its own colour of the category
// colours, grey for a missing one, and a legend of the class names; a numeric column of
// codes does the same when categories are asked for.
TEST(OpenScene, ACategoryColumnColoursEachClassAndItsLegendNamesThem) {
    std::string text = "XC,YC,ZC,XINC,YINC,ZINC,DOMAIN,ROCK\n";
    const char *rocks[] = {"ox", "fr", "tr", "ox", "", "qz", "fr", "sk", "bx", "gn", "sc", "am"};
    for (int k = 0; k < 12; k++)
        text += std::to_string(10 + 5 * k) + ",10,10,5,5,5," + std::to_string(k % 3) + "," +
                rocks[k] + "\n";
    std::string blocks = write_test_file("rock_blocks.csv", text);
    struct {
        const char *value;
        bool categories;
        std::vector<std::string> names;
    } cases[] = {
        {"rock", false, {"am", "bx", "fr", "gn", "ox", "qz", "sc", "sk", "tr"}},
        {"domain", true, {"0", "1", "2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        open_options options;
        options.value = c.value;
        options.categories = c.categories;
        open_data data;
        open_scene scene;
        ASSERT_TRUE(build({blocks}, &options, &data, &scene));
        std::vector<int> colours;
        std::vector<std::string> legend;
        for (const entry &e : entries(scene.ops[GROUP_MBLOCK])) {
            if (e.op == OP_COLOUR_INDEX) colours.push_back(e.i);
            if (e.op == OP_STATIC_TEXT && e.text.compare(0, 5, "     ") == 0)
                legend.push_back(e.text.substr(5));
        }
        // The legend lists the classes in order from the top down.
        EXPECT_EQ(legend, c.names);
        for (size_t k = 0; k < c.names.size(); k++)
            EXPECT_NE(std::find(colours.begin(), colours.end(), COLOUR_CATEGORY + (int)k),
                      colours.end())
                << c.names[k];
        if (!c.categories) {
            EXPECT_NE(std::find(colours.begin(), colours.end(), (int)COLOUR_GREY), colours.end())
                << "the cell without a rock";
        }
        open_scene_free(&scene);
    }
}

// A palette file gives a code its colour (any case); a class has one colour in every
// group, here the holes' LITH and the points' ROCK; a log ramp's legend names its bands
// in the values themselves.
TEST(OpenScene, APaletteFileColoursItsCodesInEveryGroupAndALogRampTellsValues) {
    std::string collars = write_test_file("pal_collars.csv", "HOLEID,EAST,NORTH,RL,DEPTH\n"
                                                             "A,100,100,50,30\n");
    std::string assays = write_test_file("pal_assays.csv", "HOLEID,FROM,TO,AU,ROCK\n"
                                                           "A,0,10,0.01,ox\nA,10,30,10,QZ\n");
    std::string points = write_test_file("pal_points.csv", "X,Y,Z,AU,ROCK\n"
                                                           "90,90,40,0.1,qz\n91,90,40,1,sk\n");
    std::string palette = write_test_file("rocks.txt", "# code r g b\nqz 255 0 255\n"
                                                       "ox,0,1,0\n");
    open_options options;
    options.value = "rock";
    options.palette = palette;
    open_data data;
    open_scene scene;
    ASSERT_TRUE(build({collars, assays, points}, &options, &data, &scene));
    // The classes of the scene: QZ, ox, qz, sk sorted; each file code's colour to its own.
    auto colour_of = [&](int index) {
        const float *rgb = &scene.palette.rgb[3 * (index - 1)];
        return std::vector<float>{rgb[0], rgb[1], rgb[2]};
    };
    EXPECT_EQ(colour_of(COLOUR_CATEGORY + 0), (std::vector<float>{1, 0, 1})) << "QZ";
    EXPECT_EQ(colour_of(COLOUR_CATEGORY + 1), (std::vector<float>{0, 1, 0})) << "ox";
    EXPECT_EQ(colour_of(COLOUR_CATEGORY + 2), (std::vector<float>{1, 0, 1})) << "qz";
    std::vector<int> hole_colours, point_colours;
    for (const entry &e : entries(scene.ops[GROUP_DRLHOL]))
        if (e.op == OP_COLOUR_INDEX) hole_colours.push_back(e.i);
    for (const entry &e : entries(scene.ops[GROUP_POINT]))
        if (e.op == OP_COLOUR_INDEX) point_colours.push_back(e.i);
    EXPECT_NE(std::find(hole_colours.begin(), hole_colours.end(), COLOUR_CATEGORY + 1),
              hole_colours.end());
    EXPECT_NE(std::find(point_colours.begin(), point_colours.end(), COLOUR_CATEGORY + 3),
              point_colours.end())
        << "sk, the fourth class of the scene";
    open_scene_free(&scene);

    // A palette line that is not CODE R G B is refused with its place.
    std::string bad = write_test_file("bad_rocks.txt", "qz 1 0 1\nox 1 x 0\n");
    open_options refused;
    refused.palette = bad;
    refused.files.push_back({points, TABLE_UNKNOWN});
    open_data none;
    load_error error;
    EXPECT_FALSE(open_load(refused, &none, &error));
    EXPECT_EQ(format_load_error(error).substr(bad.size()),
              ":2:6: colour channel \"x\" is not a number from 0 to 1 (or 0 to 255)");

    open_options log;
    log.value = "au";
    log.ramp.log = true;
    open_data log_data;
    open_scene log_scene;
    ASSERT_TRUE(build({points}, &log, &log_data, &log_scene));
    std::vector<std::string> legend;
    for (const entry &e : entries(log_scene.ops[GROUP_POINT]))
        if (e.op == OP_STATIC_TEXT) legend.push_back(e.text);
    // log10 of 0.1 and 1 is -1 and 0: bands of 0.1 in the logarithm, told as values.
    EXPECT_NE(std::find(legend.begin(), legend.end(), "     0.1 - 0.126"), legend.end());
    open_scene_free(&log_scene);
}
