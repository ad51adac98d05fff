// Drillholes sent in few draws: each hole's stretches as one run of segments gives the
// very pixels that a line strip per stretch gave, drawn in memory by the viewer's own
// renderer (orvrender, a child fed through its pipes), on the samples (with the surface
// and the block model whose smooth shading the holes are drawn after) and on many curved
// holes with gaps between their intervals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generic/protocol/byte_order.h"
#include "generic/protocol/op_codes.h"
#include "tests/support/png_read.h"
#include "tests/support/test_files.h"
#include "tests/open/scene_pictures.h"
#include "tools/open/open_run.h"
#include "tools/open/open_scene.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;

// The scene's picture as orvopen sends it, drawn by orvrender.
bool scene_pixels(const open_scene &scene, const std::string &stem,
                  std::vector<unsigned char> *rgb) {
    return orvrender_scene_pixels(scene, stem, WIDTH, HEIGHT, rgb);
}

// How many entries of an op stream are of the code (a text's units passed over).
long count_op(const orv_ops &ops, int op) {
    long n = 0;
    for (int k = 0; k < ops.count; k++) {
        const uint8_t *unit = ops.units + 16 * k;
        int code = get_i32(unit + 12);
        n += code == op;
        if (code == OP_STATIC_TEXT) k += (get_i32(unit) + 16) / 16;
    }
    return n;
}

// The files loaded, the scene built with the holes' lines of the kind, and its picture.
void picture(const std::vector<std::string> &files, orv_line_kind kind,
             std::vector<unsigned char> *rgb, long *begins) {
    open_options options;
    for (const std::string &f : files)
        options.files.push_back({f, TABLE_UNKNOWN});
    open_data data;
    load_error error;
    ASSERT_TRUE(open_load(options, &data, &error)) << format_load_error(error);
    open_scene scene;
    open_scene_init(&scene);
    scene.hole_lines = kind;
    open_scene_build(options, data, 0, &scene);
    const orv_ops &holes = scene.ops[GROUP_DRLHOL];
    *begins = count_op(holes, kind == ORV_LINE_SEGMENTS ? OP_BEGIN_SEGMENTS : OP_BEGIN_LINE);
    bool drawn = scene_pixels(scene, kind == ORV_LINE_SEGMENTS ? "segments" : "strips", rgb);
    open_scene_free(&scene);
    ASSERT_TRUE(drawn);
}

// Pixels that differ between the two pictures, the first one's place and colours said.
long differences(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b,
                 std::string *first) {
    long n = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
        if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
        if (n++ > 0) continue;
        size_t p = i / 3;
        *first = "first at (" + std::to_string(p % WIDTH) + ", " + std::to_string(p / WIDTH) +
                 "): strips " + std::to_string(a[i]) + "," + std::to_string(a[i + 1]) + "," +
                 std::to_string(a[i + 2]) + ", segments " + std::to_string(b[i]) + "," +
                 std::to_string(b[i + 1]) + "," + std::to_string(b[i + 2]);
    }
    return n;
}

// Pixels of the colour the holes' values are drawn in: not the background's.
long drawn(const std::vector<unsigned char> &rgb) {
    long n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += rgb[i] != rgb[0] || rgb[i + 1] != rgb[1] || rgb[i + 2] != rgb[2];
    return n;
}

// The two ways side by side: the same pixels, with something drawn, and the segments in
// one run a hole.
void expect_same_pictures(const std::vector<std::string> &files, long holes) {
    std::vector<unsigned char> strips, segments;
    long strip_draws = 0, segment_draws = 0;
    picture(files, ORV_LINE_STRIPS, &strips, &strip_draws);
    picture(files, ORV_LINE_SEGMENTS, &segments, &segment_draws);
    EXPECT_EQ(segment_draws, holes);
    EXPECT_GT(strip_draws, 3 * holes);
    EXPECT_GT(drawn(strips), 2000);
    std::string first;
    EXPECT_EQ(differences(strips, segments, &first), 0) << first;
}

TEST(HoleLinePictures, TheSamplesAmongSurfaceAndBlocks) {
    std::string dir = std::string(ORV_SOURCE_DIR) + "/samples/";
    expect_same_pictures({dir + "pit.obj", dir + "blocks.csv", dir + "collars.csv",
                          dir + "surveys.csv", dir + "assays.csv"},
                         12);
}

TEST(HoleLinePictures, ManyCurvedHolesWithGaps) {
    // NOTE: 400 holes on a 20 x 20 grid, each turning as it goes down, with intervals of
    // two lengths and a gap after every third, graded so that the colours change often.
    std::string collars = "HOLEID,EAST,NORTH,RL,DEPTH\n", surveys = "HOLEID,DEPTH,AZIMUTH,DIP\n",
                assays = "HOLEID,FROM,TO,AU\n";
    char line[160];
    for (int h = 0; h < 400; h++) {
        std::snprintf(line, sizeof line, "H%03d,%.2f,%.2f,%.2f,200\n", h, 512000.0 + 25 * (h % 20),
                      7000000.0 + 25 * (h / 20), 320.0 + 3 * std::sin(h * 0.3));
        collars += line;
        for (int s = 0; s <= 5; s++) {
            std::snprintf(line, sizeof line, "H%03d,%d,%.1f,%.1f\n", h, 40 * s,
                          std::fmod(h * 37.0 + s * 9.0, 360.0), -60.0 - 4 * s);
            surveys += line;
        }
        double at = 2;
        for (int k = 0; at < 195; k++) {
            double to = at + (k % 2 ? 3 : 7);
            std::snprintf(line, sizeof line, "H%03d,%.1f,%.1f,%.3f\n", h, at, to,
                          2.5 + 2.5 * std::sin(h * 0.7 + k * 1.3));
            assays += line;
            at = to + (k % 3 == 2 ? 4 : 0);
        }
    }
    expect_same_pictures({write_test_file("hlp_collars.csv", collars),
                          write_test_file("hlp_surveys.csv", surveys),
                          write_test_file("hlp_assays.csv", assays)},
                         400);
}

} // namespace
