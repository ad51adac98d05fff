// Minimum-curvature desurvey against positions worked out by hand: a vertical hole, a
// straight inclined one, and holes turning at a constant rate (down into the
// horizontal, and round in azimuth), whose stations must lie on the circle they trace.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "loaders/tables/desurvey.h"

namespace {

constexpr double pi = 3.14159265358979323846;

std::vector<hole_station> desurvey(const double collar[3], const std::vector<survey_station> &s,
                                   dip_convention convention = DIP_NEGATIVE_DOWN) {
    std::vector<hole_station> out(s.size() + 1);
    out.resize(desurvey_minimum_curvature(collar, s.data(), s.size(), convention, out.data()));
    return out;
}

void expect_at(const hole_station &s, double x, double y, double z) {
    EXPECT_NEAR(s.x, x, 1e-6) << "at depth " << s.depth;
    EXPECT_NEAR(s.y, y, 1e-6) << "at depth " << s.depth;
    EXPECT_NEAR(s.z, z, 1e-6) << "at depth " << s.depth;
}

TEST(Desurvey, DirectionsOfAzimuthAndDip) {
    struct {
        double azimuth, dip;
        dip_convention convention;
        double x, y, z;
    } cases[] = {
        {0, -90, DIP_NEGATIVE_DOWN, 0, 0, -1},
        {123, 90, DIP_POSITIVE_DOWN, 0, 0, -1},
        {0, 0, DIP_NEGATIVE_DOWN, 0, 1, 0},
        {90, 0, DIP_NEGATIVE_DOWN, 1, 0, 0},
        {180, -30, DIP_NEGATIVE_DOWN, 0, -std::sqrt(3) / 2, -0.5},
        {270, 30, DIP_POSITIVE_DOWN, -std::sqrt(3) / 2, 0, -0.5},
        {45, 45, DIP_NEGATIVE_DOWN, 0.5, 0.5, std::sqrt(0.5)}, // an up-hole
    };
    for (const auto &c : cases) {
        double t[3];
        survey_direction(c.azimuth, c.dip, c.convention, t);
        EXPECT_NEAR(t[0], c.x, 1e-12) << c.azimuth << "/" << c.dip;
        EXPECT_NEAR(t[1], c.y, 1e-12) << c.azimuth << "/" << c.dip;
        EXPECT_NEAR(t[2], c.z, 1e-12) << c.azimuth << "/" << c.dip;
    }
}

TEST(Desurvey, VerticalHole) {
    const double collar[3] = {500000.0, 7000000.0, 350.0};
    // The azimuth of a vertical record means nothing.
    auto s = desurvey(collar, {{0, 0, -90}, {80, 217, -90}, {150, 12, -90}});
    ASSERT_EQ(s.size(), 3u);
    expect_at(s[0], 500000.0, 7000000.0, 350.0);
    expect_at(s[1], 500000.0, 7000000.0, 270.0);
    expect_at(s[2], 500000.0, 7000000.0, 200.0);
    auto positive = desurvey(collar, {{150, 0, 90}}, DIP_POSITIVE_DOWN);
    ASSERT_EQ(positive.size(), 2u);
    expect_at(positive[1], 500000.0, 7000000.0, 200.0);
    // No survey at all: straight down from the collar.
    auto none = desurvey(collar, {});
    ASSERT_EQ(none.size(), 1u);
    double p[3];
    hole_position(none.data(), none.size(), 42.5, p);
    EXPECT_DOUBLE_EQ(p[0], 500000.0);
    EXPECT_DOUBLE_EQ(p[1], 7000000.0);
    EXPECT_DOUBLE_EQ(p[2], 307.5);
}

TEST(Desurvey, StraightInclinedHole) {
    const double collar[3] = {1000, 2000, 300};
    // Azimuth 45, dip -60: per metre 0.5 sin 45 east and north, sin 60 down.
    auto s = desurvey(collar, {{0, 45, -60}, {100, 45, -60}, {200, 45, -60}});
    ASSERT_EQ(s.size(), 3u);
    expect_at(s[1], 1035.35533906, 2035.35533906, 213.39745962);
    expect_at(s[2], 1070.71067812, 2070.71067812, 126.79491924);
    // A first record below the collar: the hole runs straight to it in its direction.
    // Azimuth 300, dip -30 over 50 m: east 50 cos30 sin300 = -37.5, north 21.650635,
    // down 25.
    auto t = desurvey(collar, {{50, 300, -30}});
    ASSERT_EQ(t.size(), 2u);
    expect_at(t[1], 962.5, 2021.65063509, 275.0);
    double p[3];
    hole_position(t.data(), t.size(), 70, p); // beyond the last station, straight on
    EXPECT_NEAR(p[0], 1000 - 52.5, 1e-6);
    EXPECT_NEAR(p[2], 300 - 35.0, 1e-6);
}

TEST(Desurvey, OneArcBetweenTwoStations) {
    // Vertical at the collar, azimuth 0 dip -60 at 100 m: dogleg 30 degrees, ratio
    // factor 2/(pi/6) tan 15 = 1.0234905, so north 50 * 0.5 * RF = 25.587263 and
    // down 50 * 1.8660254 * RF = 95.492966 (the arc of radius 100/(pi/6)).
    const double collar[3] = {0, 0, 0};
    auto s = desurvey(collar, {{0, 0, -90}, {100, 0, -60}});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[1].x, 0, 1e-12);
    EXPECT_NEAR(s[1].y, 25.587263, 1e-6);
    EXPECT_NEAR(s[1].z, -95.492966, 1e-6);
}

TEST(Desurvey, HoleBuildingAtConstantRate) {
    // Straight down at the collar, building 1 degree per metre toward azimuth 90 until
    // horizontal at 90 m: a quarter circle of radius 180/pi = 57.2957795 in the
    // east-up plane. Records every 10 m; at depth d the hole is d degrees off vertical
    // and lies at east R(1 - cos d), up -R sin d.
    const double collar[3] = {200, 300, 0};
    std::vector<survey_station> records;
    for (int d = 0; d <= 90; d += 10)
        records.push_back({double(d), 90, -90.0 + d});
    auto s = desurvey(collar, records);
    ASSERT_EQ(s.size(), 10u);
    const double r = 180 / pi;
    expect_at(s[9], 200 + 57.2957795, 300, -57.2957795);
    for (size_t i = 0; i < s.size(); i++) {
        const double a = s[i].depth * pi / 180;
        expect_at(s[i], 200 + r * (1 - std::cos(a)), 300, -r * std::sin(a));
    }
    // Between stations the path follows the same circle, not the chord.
    for (double d : {5.0, 45.0, 87.5}) {
        double p[3];
        hole_position(s.data(), s.size(), d, p);
        const double a = d * pi / 180;
        EXPECT_NEAR(p[0], 200 + r * (1 - std::cos(a)), 1e-6) << d;
        EXPECT_NEAR(p[1], 300, 1e-9) << d;
        EXPECT_NEAR(p[2], -r * std::sin(a), 1e-6) << d;
    }
    // At 45 m by hand: east 57.2957795 (1 - 0.7071068) = 16.781545, up -40.514234.
    double p[3];
    hole_position(s.data(), s.size(), 45, p);
    EXPECT_NEAR(p[0], 216.781545, 1e-6);
    EXPECT_NEAR(p[2], -40.514234, 1e-6);
}

TEST(Desurvey, HoleTurningInAzimuthAtConstantRate) {
    // Horizontal, turning clockwise 1 degree per metre from north to south over 180 m:
    // a half circle of radius R = 180/pi; at 90 m the hole is at (R, R), at 180 m at
    // (2R, 0). Records every 30 m, and at uneven spacing too.
    const double collar[3] = {0, 0, 100};
    const double r = 180 / pi;
    for (const std::vector<double> &depths : {std::vector<double>{0, 30, 60, 90, 120, 150, 180},
                                              std::vector<double>{0, 7, 90, 91, 180}}) {
        std::vector<survey_station> records;
        for (double d : depths)
            records.push_back({d, d, 0});
        auto s = desurvey(collar, records);
        ASSERT_EQ(s.size(), depths.size());
        for (const hole_station &station : s) {
            const double a = station.depth * pi / 180;
            expect_at(station, r * (1 - std::cos(a)), r * std::sin(a), 100);
        }
        expect_at(s.back(), 114.591559, 0, 100);
    }
}

} // namespace
