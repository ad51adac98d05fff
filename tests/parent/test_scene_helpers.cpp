// The scene helpers' arithmetic: the colour ramp and table plan, the local origin, label
// texts and tick steps, the legend and axes as op entries, and the fit's frame and depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_scene.h"

namespace {

// One entry of a built list as the viewer would read it, with its text when it has one.
struct read_entry {
    int op;
    float f[3];
    int i;
    std::string text;
};

std::vector<read_entry> read_ops(const orv_ops *ops) {
    std::vector<read_entry> out;
    for (int k = 0; k < ops->count; k++) {
        const uint8_t *unit = ops->units + 16 * k;
        read_entry e{};
        e.op = get_i32(unit + 12);
        e.i = get_i32(unit);
        for (int w = 0; w < 3; w++)
            e.f[w] = get_f32(unit + 4 * w);
        if (e.op == OP_STATIC_TEXT || e.op == OP_DYNAMIC_TEXT) {
            e.text.assign((const char *)unit + 16, (size_t)e.i);
            k += (e.i + 16) / 16;
        }
        out.push_back(e);
    }
    return out;
}

TEST(Ramp, ValuesFallIntoTheirBandsAndOutsideValuesIntoTheEndBands) {
    orv_ramp ramp = orv_ramp_make(10, 20, 5, 4);
    struct {
        double value;
        int band;
    } cases[] = {{10, 0}, {12.49, 0}, {12.5, 1}, {17.6, 3}, {20, 3}, {-1e9, 0}, {1e9, 3}, {NAN, 0}};
    for (auto c : cases) {
        EXPECT_EQ(orv_ramp_band(&ramp, c.value), c.band) << c.value;
        EXPECT_EQ(orv_ramp_index(&ramp, c.value), 5 + c.band) << c.value;
    }
    double lo, hi;
    orv_ramp_band_range(&ramp, 1, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 12.5);
    EXPECT_DOUBLE_EQ(hi, 15);
    orv_ramp_band_range(&ramp, 3, &lo, &hi);
    EXPECT_DOUBLE_EQ(hi, 20);
}

TEST(Ramp, ASingleValueStillGetsARangeWithWidth) {
    orv_ramp ramp = orv_ramp_make(4, 4, 1, 8);
    EXPECT_LT(ramp.low, 4);
    EXPECT_GT(ramp.high, 4);
    int band = orv_ramp_band(&ramp, 4);
    EXPECT_GE(band, 0);
    EXPECT_LT(band, 8);
    orv_ramp zero = orv_ramp_make(0, 0, 1, 2);
    EXPECT_GT(zero.high, zero.low);
}

TEST(Ramp, RoundRampsHaveRoundEdgesAndNoMoreBandsThanAsked) {
    struct {
        double low, high;
        int steps;
        double want_low, want_high;
        int want_steps;
    } cases[] = {
        {0.0, 2.007, 10, 0, 2.25, 9},   // 0.25 wide
        {0.157, 3.206, 10, 0, 3.5, 7},  // 0.5 wide, from 0
        {312.4, 319.9, 8, 312, 320, 8}, // 1 wide
        {-7.5, 7.5, 6, -7.5, 7.5, 6},   // 2.5 wide
        {4, 4, 10, 2, 6, 10},           // no width: widened as orv_ramp_make does
    };
    for (auto c : cases) {
        orv_ramp r = orv_ramp_round(c.low, c.high, 3, c.steps);
        EXPECT_NEAR(r.low, c.want_low, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(r.high, c.want_high, 1e-9) << c.low << ".." << c.high;
        EXPECT_EQ(r.steps, c.want_steps) << c.low << ".." << c.high;
        EXPECT_EQ(r.first_index, 3);
        // The bands use the whole ramp: the last band the last colour.
        EXPECT_EQ(orv_ramp_band_colour(&r, 0), 3);
        EXPECT_EQ(orv_ramp_band_colour(&r, r.steps - 1), 3 + c.steps - 1);
        EXPECT_LE(r.low, c.low);
        EXPECT_GE(r.high, c.high);
    }
}

TEST(Palette, ARampGoesFromBlueToRedAndIsRefusedWholeWhenItDoesNotFit) {
    orv_palette palette;
    orv_palette_init(&palette);
    EXPECT_EQ(orv_palette_add(&palette, 0, 0, 0), 1);
    EXPECT_EQ(orv_palette_add_ramp(&palette, 10), 2);
    EXPECT_EQ(palette.count, 11);
    const float *first = palette.rgb + 3 * 1, *last = palette.rgb + 3 * 10;
    EXPECT_GT(first[2], first[0]); // blue
    EXPECT_GT(last[0], last[2]);   // red
    EXPECT_EQ(orv_palette_add_ramp(&palette, 54), 0);
    EXPECT_EQ(palette.count, 11);
    EXPECT_EQ(orv_palette_add_ramp(&palette, 53), 12);
    EXPECT_EQ(palette.count, 64);
    EXPECT_EQ(orv_palette_add(&palette, 1, 1, 1), 0);
}

TEST(Origin, MineGridCoordinatesKeepTheirCentimetresAndSmallOnesStayPut) {
    orv_box box;
    orv_box_init(&box);
    orv_box_add(&box, 512345.25, 7000000.00, 250);
    orv_box_add(&box, 513100.75, 7000800.00, 610);
    orv_origin origin = orv_origin_choose(&box);
    // The centre rounded to hundreds, the power of ten below the box's 800 m.
    EXPECT_DOUBLE_EQ(origin.offset[0], 512700);
    EXPECT_DOUBLE_EQ(origin.offset[1], 7000400);
    EXPECT_DOUBLE_EQ(origin.offset[2], 400);
    float a[3], b[3];
    orv_origin_local(&origin, 512345.25, 7000000.00, 250, a);
    orv_origin_local(&origin, 512345.25, 7000000.01, 250, b);
    EXPECT_NEAR(b[1] - a[1], 0.01, 1e-5);
    EXPECT_NEAR(orv_origin_true(&origin, 0, a[0]), 512345.25, 1e-4);
    // Without the origin the float loses the centimetre at this northing.
    EXPECT_NE((float)7000000.01 - (float)7000000.00, 0.01f);

    orv_box small;
    orv_box_init(&small);
    orv_box_add(&small, -50, 20, 3);
    orv_box_add(&small, 900, 40, 8);
    orv_origin none = orv_origin_choose(&small);
    EXPECT_EQ(none.offset[0], 0);
    EXPECT_EQ(none.offset[1], 0);
    orv_box empty;
    orv_box_init(&empty);
    EXPECT_EQ(orv_origin_choose(&empty).offset[0], 0);
}

TEST(Labels, ValuesShowTheDecimalsTheirStepNeeds) {
    struct {
        double value, step;
        const char *text;
    } cases[] = {
        {7000100, 50, "7000100"},     {12.5, 2.5, "12.5"}, {0.25, 0.25, "0.25"}, {-0.0001, 1, "0"},
        {1.0 / 3, 2.0 / 15, "0.333"}, {-12, 2, "-12"},     {3, 0, "3"},
    };
    for (auto c : cases) {
        char out[32];
        orv_format_value(c.value, c.step, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.value << " step " << c.step;
    }
}

TEST(Labels, TickStepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct {
        double span;
        int target;
        double step;
    } cases[] = {{1000, 5, 200},   {800, 5, 200}, {37, 5, 5}, {0.9, 5, 0.2},
                 {12000, 4, 2000}, {0, 5, 1},     {-3, 5, 1}};
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(orv_tick_step(c.span, c.target), c.step) << c.span;
}

TEST(Legend, OneSwatchPerBandFromTheTopWithItsRangeBeside) {
    orv_ramp ramp = orv_ramp_make(0, 10, 3, 4);
    orv_ops ops;
    orv_ops_init(&ops);
    const float anchor[3] = {100, 50, 20}, step[3] = {0, -5, 0};
    ASSERT_EQ(orv_legend_ops(&ops, &ramp, "Au g/t", anchor, step, 2), 1);
    std::vector<read_entry> entries = read_ops(&ops);
    std::vector<int> colours;
    std::vector<float> swatch_y;
    std::vector<std::string> texts;
    bool in_block = false;
    for (const read_entry &e : entries) {
        if (e.op == OP_BLOCK_MODE) {
            EXPECT_EQ(e.i, 0); // points: squares that face the viewer
            in_block = true;
        }
        if (e.op == OP_END_BLOCK_MODE) in_block = false;
        if (in_block && e.op == OP_COLOUR_INDEX) colours.push_back(e.i);
        if (e.op == OP_BLOCK_CENTRE) swatch_y.push_back(e.f[1]);
        if (e.op == OP_STATIC_TEXT) texts.push_back(e.text);
    }
    EXPECT_EQ(colours, (std::vector<int>{6, 5, 4, 3}));
    EXPECT_EQ(swatch_y, (std::vector<float>{50, 45, 40, 35}));
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_NE(texts[0].find("7.5 - 10"), std::string::npos) << texts[0];
    EXPECT_NE(texts[3].find("0 - 2.5"), std::string::npos) << texts[3];
    EXPECT_EQ(texts[4], "Au g/t");
    orv_ops_free(&ops);
}

TEST(Axes, TicksAreLabelledInTrueCoordinatesAndDrawnInLocalOnes) {
    orv_box box;
    orv_box_init(&box);
    orv_box_add(&box, 500020, 7000000, 100);
    orv_box_add(&box, 500980, 7000400, 300);
    orv_origin origin = orv_origin_choose(&box);
    orv_ops ops;
    orv_ops_init(&ops);
    ASSERT_EQ(orv_axes_ops(&ops, &origin, &box, 7), 1);
    std::vector<std::string> texts;
    float largest = 0;
    for (const read_entry &e : read_ops(&ops)) {
        if (e.op == OP_STATIC_TEXT) texts.push_back(e.text);
        if (e.op == OP_VECTOR || e.op == OP_STATIC_TEXT_POSITION)
            for (float v : e.f)
                largest = std::fmax(largest, std::fabs(v));
    }
    auto has = [&](const char *t) {
        for (const std::string &s : texts)
            if (s == t) return true;
        return false;
    };
    EXPECT_TRUE(has("500200"));
    EXPECT_TRUE(has("500800"));
    EXPECT_FALSE(has("500000")); // outside the box
    EXPECT_TRUE(has("7000000"));
    EXPECT_TRUE(has("7000400"));
    // At the low corner only y keeps its labels: z's 100 and 150 lie within 8% of the
    // largest side (77 m) of it, where they would cover y's 7000000.
    EXPECT_FALSE(has("100"));
    EXPECT_FALSE(has("150"));
    EXPECT_TRUE(has("200"));
    EXPECT_TRUE(has("300"));
    EXPECT_TRUE(has("X") && has("Y") && has("Z"));
    EXPECT_LT(largest, 2000); // local coordinates only
    orv_ops_free(&ops);
}

// Site-wide flat data: 2 km wide, 90 m of relief. Every axis with ticks has numbers.
TEST(Axes, AShortAxisOfFlatDataKeepsNumbersOnItsTicks) {
    orv_box box;
    orv_box_init(&box);
    orv_box_add(&box, 500000, 7000000, 310);
    orv_box_add(&box, 502000, 7001500, 400);
    orv_origin origin = orv_origin_choose(&box);
    orv_ops ops;
    orv_ops_init(&ops);
    ASSERT_EQ(orv_axes_ops(&ops, &origin, &box, 7), 1);
    std::vector<std::string> texts;
    for (const read_entry &e : read_ops(&ops))
        if (e.op == OP_STATIC_TEXT) texts.push_back(e.text);
    auto has = [&](const char *t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    // z ticks every 20 m from 320: those in its upper part are labelled.
    EXPECT_TRUE(has("360"));
    EXPECT_TRUE(has("380"));
    EXPECT_TRUE(has("400"));
    EXPECT_FALSE(has("320")); // next to the corner, where y's labels are
    EXPECT_TRUE(has("7000000"));
    EXPECT_TRUE(has("502000"));
    orv_ops_free(&ops);
}

// Axes facing the eye: from each quarter, the tick labels of x and y stand outside the
// box on the side toward the eye, and those of every axis outside its floor.
TEST(Axes, FacingAxesSetTheirLabelsOnTheSideTowardTheEye) {
    orv_box box;
    orv_box_init(&box);
    orv_box_add(&box, 500000, 7000000, 310);
    orv_box_add(&box, 502000, 7001500, 400);
    orv_origin origin = orv_origin_choose(&box);
    float lo[3], hi[3];
    orv_origin_local(&origin, box.min[0], box.min[1], box.min[2], lo);
    orv_origin_local(&origin, box.max[0], box.max[1], box.max[2], hi);
    for (double azimuth : {-0.5, 0.5, 2.5, -2.5}) {
        SCOPED_TRACE(azimuth);
        // The eye stands off toward (-sin, -cos) across the ground.
        const double eye[2] = {-std::sin(azimuth), -std::cos(azimuth)};
        orv_ops ops;
        orv_ops_init(&ops);
        ASSERT_EQ(orv_axes_facing_ops(&ops, &origin, &box, 7, azimuth), 1);
        int axis = -1, labels[3] = {0, 0, 0};
        float at[3] = {0, 0, 0};
        for (const read_entry &e : read_ops(&ops)) {
            if (e.op == OP_BEGIN_SEGMENTS) axis++;
            if (e.op == OP_STATIC_TEXT_POSITION) std::copy(e.f, e.f + 3, at);
            if (e.op != OP_STATIC_TEXT || e.text == "X" || e.text == "Y" || e.text == "Z") continue;
            labels[axis]++;
            // x's labels beyond the near y side, y's beyond the near x side, z's beyond
            // the near y side too.
            const int across = axis == 1 ? 0 : 1;
            if (eye[across] > 0)
                EXPECT_GT(at[across], hi[across]) << e.text;
            else
                EXPECT_LT(at[across], lo[across]) << e.text;
        }
        for (int k = 0; k < 3; k++)
            EXPECT_GE(labels[k], 1) << "axis " << k;
        orv_ops_free(&ops);
    }
}

TEST(Fit, TheFrameHoldsTheBoxAtTheAnglesAndTheDistanceIsTheViewersOwn) {
    const float lo[3] = {95, 195, 48}, hi[3] = {105, 205, 52};
    view_frame f = orv_fit_frame(lo, hi, 0, 0);
    EXPECT_FLOAT_EQ(f.centre[0], 100);
    EXPECT_FLOAT_EQ(f.size[0], 10);
    EXPECT_FLOAT_EQ(f.size[1], 10);
    EXPECT_FLOAT_EQ(f.size[2], 4);
    // The viewer's own worked example: 15.7374 for a 400 x 300 window.
    EXPECT_NEAR(orv_fit_distance(&f, ORV_DEFAULT_FOV, 400, 300), 15.7374, 1e-3);
    // Seen from the side (dip 90 degrees) the depth is the box's y extent.
    view_frame side = orv_fit_frame(lo, hi, 0, (float)M_PI / 2);
    EXPECT_NEAR(side.size[1], 4, 1e-4);
    EXPECT_NEAR(side.size[2], 10, 1e-4);
    // A flat box still has a depth.
    const float flat_lo[3] = {0, 0, 0}, flat_hi[3] = {1000, 1000, 0};
    EXPECT_GT(orv_fit_frame(flat_lo, flat_hi, 0, 0).size[2], 0);
}

TEST(Fit, TheDepthRangeHoldsTheSphereAndStaysInFrontOfTheEye) {
    float near_z, far_z;
    orv_sphere_depth(100, 120, 30, &near_z, &far_z);
    EXPECT_FLOAT_EQ(near_z, -70);
    EXPECT_FLOAT_EQ(far_z, -150);
    orv_sphere_depth(10, 10, 30, &near_z, &far_z);
    EXPECT_LT(near_z, 0);
    EXPECT_FLOAT_EQ(far_z, -40);
}

// Window pixels of the eight corners of a box under the fill's camera: the least and
// greatest x and y.
void corner_extent(const orv_fill_view *v, const float lo[3], const float hi[3], double e[4]) {
    e[0] = e[1] = 1e30;
    e[2] = e[3] = -1e30;
    for (int c = 0; c < 8; c++) {
        const float p[3] = {c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]};
        double x, y;
        ASSERT_TRUE(orv_fill_pixel(v, p, &x, &y));
        e[0] = std::fmin(e[0], x), e[1] = std::fmin(e[1], y);
        e[2] = std::fmax(e[2], x), e[3] = std::fmax(e[3], y);
    }
}

TEST(Fill, TheBoxReachesTheWindowsEdgesOnTheBindingSideAndStaysInside) {
    struct fill_case {
        const char *name;
        float lo[3], hi[3];
        float azimuth, dip;
        int width, height, room;
    } cases[] = {
        {"flat terrain, tilted", {-500, -400, 0}, {500, 400, 30}, 0.5f, 1.0f, 800, 600, 0},
        {"tall column, plan", {0, 0, -900}, {50, 80, 100}, 0, 0, 640, 480, 0},
        {"side view, tall window", {-10, -10, -10}, {10, 10, 40}, 2.5f, 1.5f, 300, 700, 0},
        {"legend room", {-500, -400, 0}, {500, 400, 30}, -0.5f, 1.0f, 900, 700, 115},
        {"a single point", {5, 5, 5}, {5, 5, 5}, 0.3f, 0.7f, 400, 300, 0},
    };
    for (const fill_case &c : cases) {
        SCOPED_TRACE(c.name);
        orv_fill_view v = orv_fill_compute(c.lo, c.hi, c.azimuth, c.dip, 1, ORV_DEFAULT_FOV,
                                           c.width, c.height, c.room);
        // NOTE: a point is fitted as a cube of side 1 about it.
        float lo[3], hi[3];
        for (int k = 0; k < 3; k++) {
            float pad = c.hi[k] - c.lo[k] < 1e-3f ? 0.5f : 0;
            lo[k] = c.lo[k] - pad, hi[k] = c.hi[k] + pad;
        }
        double e[4];
        corner_extent(&v, lo, hi, e);
        double margin_x = c.width * (1 - ORV_FILL_SHARE) / 2,
               margin_y = c.height * (1 - ORV_FILL_SHARE) / 2;
        double right = c.width - margin_x - ORV_FILL_TEXT_RIGHT - c.room,
               top = margin_y + ORV_FILL_TEXT_UP;
        EXPECT_GE(e[0], margin_x - 0.5);
        EXPECT_LE(e[2], right + 0.5);
        EXPECT_GE(e[1], top - 0.5);
        EXPECT_LE(e[3], c.height - margin_y + 0.5);
        // Binding on one side: both of its edges reached; the other centred.
        bool across =
            (e[2] - e[0]) / (right - margin_x) > (e[3] - e[1]) / (c.height - margin_y - top);
        if (across) {
            EXPECT_NEAR(e[0], margin_x, 0.5);
            EXPECT_NEAR(e[2], right, 0.5);
            EXPECT_NEAR(e[1] - top, c.height - margin_y - e[3], 0.5);
        } else {
            EXPECT_NEAR(e[1], top, 0.5);
            EXPECT_NEAR(e[3], c.height - margin_y, 0.5);
            EXPECT_NEAR(e[0] - margin_x, right - e[2], 0.5);
        }
        // Every corner, from any side, lies within the depth range.
        for (int k = 0; k < 8; k++) {
            double r2 = 0;
            const float p[3] = {k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1],
                                k & 4 ? hi[2] : lo[2]};
            for (int a = 0; a < 3; a++)
                r2 += (p[a] - v.target[a]) * (p[a] - v.target[a]);
            EXPECT_LE(v.distance + std::sqrt(r2), -v.far_z * 1.0001);
            EXPECT_GE(std::fmax(v.distance - std::sqrt(r2), -v.far_z * 0.001), -v.near_z * 0.9999);
        }
        // A point placed at a window pixel shows there.
        float p[3];
        orv_fill_point(&v, 100, 50, p);
        double x, y;
        ASSERT_TRUE(orv_fill_pixel(&v, p, &x, &y));
        EXPECT_NEAR(x, 100, 0.05);
        EXPECT_NEAR(y, 50, 0.05);
    }
    // A zoom of 2 halves the distance and keeps the target.
    const float lo[3] = {0, 0, 0}, hi[3] = {100, 100, 10};
    orv_fill_view one = orv_fill_compute(lo, hi, 0, 0.5f, 1, ORV_DEFAULT_FOV, 400, 300, 0);
    orv_fill_view two = orv_fill_compute(lo, hi, 0, 0.5f, 2, ORV_DEFAULT_FOV, 400, 300, 0);
    EXPECT_FLOAT_EQ(two.distance, one.distance / 2);
    EXPECT_FLOAT_EQ(two.target[1], one.target[1]);
}

TEST(Fill, ARectangleIsClearOfTheBoxOnlyOutsideItsOutline) {
    // Plan view of a square: its picture is a square in the window's middle.
    const float lo[3] = {-100, -100, 0}, hi[3] = {100, 100, 0};
    orv_fill_view v = orv_fill_compute(lo, hi, 0, 0, 1, ORV_DEFAULT_FOV, 400, 400, 0);
    double e[4];
    corner_extent(&v, lo, hi, e);
    EXPECT_FALSE(orv_fill_clear(&v, lo, hi, 190, 190, 210, 210));    // the middle
    EXPECT_FALSE(orv_fill_clear(&v, lo, hi, e[2] - 5, 0, 399, 399)); // across its right edge
    EXPECT_TRUE(orv_fill_clear(&v, lo, hi, e[2] + 2, 0, 399, 399));  // right of it
    // Turned by 45 degrees the square is a diamond: its bounding rectangle's corner is
    // free, its middle is not.
    orv_fill_view d = orv_fill_compute(lo, hi, (float)M_PI / 4, 0, 1, ORV_DEFAULT_FOV, 400, 400, 0);
    corner_extent(&d, lo, hi, e);
    EXPECT_TRUE(orv_fill_clear(&d, lo, hi, e[2] - 30, e[1], e[2], e[1] + 30));
    EXPECT_FALSE(orv_fill_clear(&d, lo, hi, 180, 180, 220, 220));
}

} // namespace
