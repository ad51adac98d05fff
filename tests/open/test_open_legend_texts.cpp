// Legend texts of values far from a metre: 2.8e40 and 1e-12 shown by their significant
// figures, not cut to 31 digits or rounded to 0; values of everyday size as before.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_format.h"
#include "tests/support/test_files.h"
#include "tools/open/open_scene.h"

namespace {

// Each case pairs a value with the step between neighbouring legend values, since the step decides
// how much is rounded away: -0.0001 at step 1 reads "0" with no minus sign, while 1e-12 keeps its
// figure at step 1e-13 and even at step 0.
TEST(LegendTexts, ValuesShowTheirSignificantFigures) {
    struct {
        double value, step;
        const char *text;
    } cases[] = {
        {2.8e40, 1e39, "2.8e+40"},
        {2.85e40, 5e38, "2.85e+40"},
        {1e-12, 1e-13, "1e-12"},
        {1.5e-12, 1e-13, "1.5e-12"},
        {1e-12, 0, "1e-12"},
        {-3e-9, 2.5e-10, "-3e-09"},
        {2.5e17, 5e16, "2.5e+17"},
        // Everyday values as they always were.
        {7000100, 50, "7000100"},
        {12.5, 2.5, "12.5"},
        {-0.0001, 1, "0"},
        {0.25, 0.25, "0.25"},
        {0, 1e-13, "0"},
        {3, 0, "3"},
    };
    for (const auto &c : cases) {
        char out[32];
        orv_format_value(c.value, c.step, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.value << " step " << c.step;
    }
}

// The legend lines ("     low - high") of the points group.
std::vector<std::string> point_legend(const std::string &table) {
    open_options options;
    options.files.push_back({write_test_file("values.csv", table), TABLE_UNKNOWN});
    open_data data;
    load_error error;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; a failed load is
    // recorded and the build still runs.
    EXPECT_TRUE(open_load(options, &data, &error)) << format_load_error(error);
    open_scene scene;
    open_scene_init(&scene);
    open_scene_build(options, data, 0, &scene);
    std::vector<std::string> lines;
    const orv_ops &ops = scene.ops[GROUP_POINT];
    for (int k = 0; k < ops.count; k++) {
        // An entry is 16 bytes with its op code in the last four; for a text, the first four hold
        // its length and the characters start in the next unit.
        const uint8_t *unit = ops.units + 16 * k;
        if (get_i32(unit + 12) != OP_STATIC_TEXT) continue;
        const int length = get_i32(unit);
        std::string text((const char *)unit + 16, (size_t)length);
        if (text.find(" - ") != std::string::npos) lines.push_back(text);
        // Skips the units holding the characters, so they are not read as ops: length 15 takes 1
        // unit, length 16 takes 2. The loop's own k++ then passes the entry itself.
        k += (length + 16) / 16;
    }
    // The strings in lines are copies, so they outlive the ops freed here.
    open_scene_free(&scene);
    return lines;
}

TEST(LegendTexts, TinyAndHugeValuesGiveBandsThatDiffer) {
    for (const char *scale : {"e-12", "e30"}) {
        SCOPED_TRACE(scale);
        std::string table = "x,y,z,v\n";
        // Values run from 1 to 11 times the scale.
        for (int k = 0; k <= 100; k++)
            table += std::to_string(k) + ",0,0," + std::to_string(1 + k / 10.0) + scale + "\n";
        std::vector<std::string> lines = point_legend(table);
        // Without this, an empty legend would pass all the checks below.
        ASSERT_GE(lines.size(), 3u);
        std::set<std::string> distinct(lines.begin(), lines.end());
        EXPECT_EQ(distinct.size(), lines.size());
        for (const std::string &line : lines) {
            EXPECT_EQ(line.find("0 - 0"), std::string::npos) << line;
            EXPECT_LT(line.size(), 40u) << line;
            // 1e-12 to 1.1e-11 has exponents -12 and -11, so "e-1" matches both.
            EXPECT_NE(line.find(scale[0] == 'e' && scale[1] == '-' ? "e-1" : "e+"),
                      std::string::npos)
                << line;
        }
    }
}

} // namespace
