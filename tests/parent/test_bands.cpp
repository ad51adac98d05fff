// Value bands chosen from the values: equal round bands where they spread them,
// quantiles for skewed grades, one band for a constant, the user's cut-offs; and the
// legend each gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_bands.h"
#include "parent/orv_legend.h"

namespace {

// How many of the values fall in each band.
std::vector<int> held(const orv_ramp &ramp, const std::vector<double> &values) {
    std::vector<int> out((size_t)ramp.steps, 0);
    for (double v : values)
        out[(size_t)orv_ramp_band(&ramp, v)]++;
    return out;
}

// The legend's texts, top to bottom, its title last.
std::vector<std::string> legend_texts(const orv_ramp &ramp, const char *title) {
    orv_ops ops;
    orv_ops_init(&ops);
    const float anchor[3] = {0, 0, 0}, step[3] = {0, -1, 0};
    EXPECT_EQ(orv_legend_ops(&ops, &ramp, title, anchor, step, 2), 1);
    std::vector<std::string> texts;
    for (int k = 0; k < ops.count; k++) {
        const uint8_t *unit = ops.units + 16 * k;
        if (get_i32(unit + 12) != OP_STATIC_TEXT) continue;
        int length = get_i32(unit);
        std::string text((const char *)unit + 16, (size_t)length);
        texts.push_back(text.substr(text.find_first_not_of(' ')));
        k += (length + 16) / 16;
    }
    orv_ops_free(&ops);
    return texts;
}

// Copper grades as a real database has them: most samples low, a long tail of high ones
// (a log-normal spread, drawn deterministically).
std::vector<double> skewed_grades() {
    std::vector<double> out;
    for (int k = 1; k <= 999; k++) {
        // The normal quantile of k / 1000 by the logistic approximation, then e^(0.3 + 1.2 z).
        double p = k / 1000.0, z = std::log(p / (1 - p)) / 1.702;
        out.push_back(0.01 * std::exp(0.3 + 1.2 * z));
    }
    return out;
}

TEST(Bands, SkewedGradesGetQuantileBandsThatEachHoldAShare) {
    std::vector<double> grades = skewed_grades();
    // Linear bands over the same values put most of them in the lowest one.
    orv_ramp linear = orv_ramp_round(grades[19], grades[979], 12, 10);
    EXPECT_GT(held(linear, grades)[0], 500);

    orv_ramp ramp;
    ASSERT_EQ(orv_bands_choose(grades.data(), grades.size(), 12, 10, &ramp), 1);
    ASSERT_TRUE(ramp.edged);
    EXPECT_STREQ(ramp.made, "quantile bands");
    EXPECT_EQ(ramp.steps, 10);
    for (int n : held(ramp, grades)) {
        EXPECT_GE(n, 90);
        EXPECT_LE(n, 110);
    }
    EXPECT_EQ(ramp.edges[0], grades.front());
    EXPECT_EQ(ramp.edges[10], grades.back());
    EXPECT_EQ(orv_ramp_band_colour(&ramp, 0), 12);
    EXPECT_EQ(orv_ramp_band_colour(&ramp, 9), 21);
    std::vector<std::string> texts = legend_texts(ramp, "CU holes");
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[10], "CU holes");
    EXPECT_EQ(texts[11], "quantile bands");
}

TEST(Bands, SpreadValuesKeepEqualRoundBandsAndTheirLegend) {
    std::vector<double> even;
    for (int k = 0; k <= 100; k++)
        even.push_back(k * 0.1);
    orv_ramp ramp;
    ASSERT_EQ(orv_bands_choose(even.data(), even.size(), 12, 10, &ramp), 1);
    EXPECT_FALSE(ramp.edged);
    EXPECT_EQ(ramp.made, nullptr);
    std::vector<std::string> texts = legend_texts(ramp, "AU points");
    EXPECT_EQ(texts.back(), "AU points");
    // NaN and infinite values are left out; none finite gives no bands.
    std::vector<double> none = {NAN, INFINITY};
    EXPECT_EQ(orv_bands_choose(none.data(), none.size(), 12, 10, &ramp), 0);
}

TEST(Bands, AConstantColumnIsOneBandWithOneLabel) {
    std::vector<double> constant(50, 2.65);
    constant.push_back(NAN);
    orv_ramp ramp;
    ASSERT_EQ(orv_bands_choose(constant.data(), constant.size(), 12, 10, &ramp), 1);
    EXPECT_EQ(ramp.steps, 1);
    EXPECT_EQ(orv_ramp_index(&ramp, 2.65), 12);
    EXPECT_EQ(legend_texts(ramp, "density blocks"),
              (std::vector<std::string>{"2.65", "density blocks"}));
}

TEST(Bands, TheUsersCutOffsMakeTheEdges) {
    std::vector<double> grades = skewed_grades();
    const double cuts[] = {0.1, 0.5, 1};
    orv_ramp ramp;
    ASSERT_EQ(orv_bands_cuts(grades.data(), grades.size(), cuts, 3, 12, 10, &ramp), 1);
    EXPECT_STREQ(ramp.made, "bands at your cut-offs");
    ASSERT_EQ(ramp.steps, 4);
    EXPECT_EQ(orv_ramp_band(&ramp, 0.09), 0);
    EXPECT_EQ(orv_ramp_band(&ramp, 0.1), 1);
    EXPECT_EQ(orv_ramp_band(&ramp, 0.7), 2);
    EXPECT_EQ(orv_ramp_band(&ramp, 50), 3);
    // Four bands spread over the ten colours, the ends on the end colours.
    EXPECT_EQ(orv_ramp_band_colour(&ramp, 0), 12);
    EXPECT_EQ(orv_ramp_band_colour(&ramp, 3), 21);
    std::vector<std::string> texts = legend_texts(ramp, "CU holes");
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[1], "0.5 - 1");
    EXPECT_EQ(texts[2], "0.1 - 0.5");
    EXPECT_EQ(texts[4], "CU holes");
    EXPECT_EQ(texts[5], "bands at your cut-offs");
    // Cut-offs that do not rise, or too many, are refused.
    const double falling[] = {1, 0.5};
    EXPECT_EQ(orv_bands_cuts(grades.data(), grades.size(), falling, 2, 12, 10, &ramp), 0);
    std::vector<double> many(40);
    for (size_t k = 0; k < many.size(); k++)
        many[k] = (double)k;
    EXPECT_EQ(orv_bands_cuts(grades.data(), grades.size(), many.data(), 40, 12, 10, &ramp), 0);
}

} // namespace
