// The axes' numbers on site-wide flat data (2 km wide, 90 m of relief) and on the samples,
// drawn in memory by the viewer's own renderer (orvrender, a child fed through its pipes)
// at orvopen's fitted view: each axis's labels are found in a picture of those labels alone, and
// the picture of the whole scene shows those very pixels in the labels' colour, not the data's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "generic/protocol/byte_order.h"
#include "generic/protocol/op_codes.h"
#include "tests/support/png_read.h"
#include "tests/support/test_files.h"
#include "tests/open/scene_pictures.h"
#include "tools/open/open_run.h"
#include "tools/open/open_scene.h"

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;

// The scene's picture as orvopen sends it, drawn by orvrender.
bool scene_pixels(const open_scene &scene, const std::string &stem,
                  std::vector<unsigned char> *rgb) {
    return orvrender_scene_pixels(scene, stem, WIDTH, HEIGHT, rgb);
}

// The tick labels of one axis (the axes' ops are axis by axis, each opening with its
// run of segments), without the axis's name, in the colour the axes are drawn in.
void axis_labels(const orv_ops &axes, int axis, orv_ops *out) {
    int colour = 0, seen = -1;
    float at[3] = {0, 0, 0};
    orv_op_int(out, OP_LINE_WIDTH, 1);
    for (int k = 0; k < axes.count; k++) {
        const uint8_t *unit = axes.units + 16 * k;
        const int code = get_i32(unit + 12);
        if (code == OP_COLOUR_INDEX) colour = get_i32(unit);
        if (code == OP_BEGIN_SEGMENTS) seen++;
        if (code == OP_STATIC_TEXT_POSITION)
            for (int c = 0; c < 3; c++)
                at[c] = get_f32(unit + 4 * c);
        if (code != OP_STATIC_TEXT) continue;
        const int length = get_i32(unit);
        std::string text((const char *)unit + 16, (size_t)length);
        k += (length + 16) / 16;
        if (seen != axis || text == "X" || text == "Y" || text == "Z") continue;
        orv_op_int(out, OP_COLOUR_INDEX, colour);
        orv_op3(out, OP_STATIC_TEXT_POSITION, at[0], at[1], at[2]);
        orv_op_text(out, OP_STATIC_TEXT, text.c_str());
    }
}

// The files' scene at orvopen's first view, a surface of at least the relief among its
// data: every axis's labels drawn and shown.
void expect_every_axis_shown(const std::vector<std::string> &files, double relief) {
    open_options options;
    for (const std::string &f : files)
        options.files.push_back({f, TABLE_UNKNOWN});
    open_data data;
    load_error error;
    ASSERT_TRUE(open_load(options, &data, &error)) << format_load_error(error);
    open_scene scene;
    open_scene_init(&scene);
    open_scene_build(options, data, 0, &scene);
    ASSERT_GT(scene.ops[GROUP_WIREFM].count, 0);
    ASSERT_GT(scene.data_box.max[2] - scene.data_box.min[2], relief);
    std::vector<unsigned char> whole;
    ASSERT_TRUE(scene_pixels(scene, "whole", &whole));

    // Each axis's labels alone, at the same view.
    orv_ops kept[GROUP_COUNT];
    for (int g = 0; g < GROUP_COUNT; g++) {
        orv_ops_init(&kept[g]);
        std::swap(kept[g], scene.ops[g]);
    }
    const char *names[3] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; axis++) {
        SCOPED_TRACE(names[axis]);
        orv_ops_free(&scene.ops[GROUP_AXES]);
        axis_labels(kept[GROUP_AXES], axis, &scene.ops[GROUP_AXES]);
        std::vector<unsigned char> labels;
        ASSERT_TRUE(scene_pixels(scene, std::string("labels-") + names[axis], &labels));
        long found = 0, shown = 0;
        for (size_t p = 0; p + 2 < labels.size(); p += 3) {
            if (labels[p] == labels[0] && labels[p + 1] == labels[1] && labels[p + 2] == labels[2])
                continue;
            found++;
            shown += whole[p] == labels[p] && whole[p + 1] == labels[p + 1] &&
                     whole[p + 2] == labels[p + 2];
        }
        EXPECT_GT(found, 40) << "the axis's numbers are drawn";
        EXPECT_GE(shown, found * 98 / 100) << shown << " of " << found << " pixels shown";
    }
    for (int g = 0; g < GROUP_COUNT; g++)
        std::swap(kept[g], scene.ops[g]);
    for (orv_ops &ops : kept)
        orv_ops_free(&ops);
    open_scene_free(&scene);
}

TEST(AxesPictures, EveryAxisShowsItsNumbersOverSiteWideFlatData) {
    // NOTE: a surface of 41 x 41 posts 50 m apart whose relief rises and falls by 90 m,
    // highest along the west edge, where the default view looks across it.
    std::string obj;
    char line[96];
    const int n = 41;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            std::snprintf(line, sizeof line, "v %d %d %.2f\n", 500000 + 50 * i, 7000000 + 50 * j,
                          300 + 45 * (1 + std::sin(i / 6.0) * std::cos(j / 7.0)));
            obj += line;
        }
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            int a = j * n + i + 1, b = a + 1, c = a + n, d = c + 1;
            std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, d, a, d, c);
            obj += line;
        }
    expect_every_axis_shown({write_test_file("flat-site.obj", obj)}, 80);
}

TEST(AxesPictures, EveryAxisShowsItsNumbersOverTheSamples) {
    // The pit's topography, its holes and their block model, rising on every side.
    std::string dir = std::string(ORV_SOURCE_DIR) + "/samples/";
    expect_every_axis_shown({dir + "pit.obj", dir + "blocks.csv", dir + "collars.csv",
                             dir + "surveys.csv", dir + "assays.csv"},
                            200);
}

} // namespace
