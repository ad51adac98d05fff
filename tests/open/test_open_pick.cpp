// What a click picked, found from the world point and the object's name over data
// loaded by the real loaders from small files: the block whose box holds the point
// (also on a face two cells share), the interval at the nearest place on a hole and
// its depth, the nearest point, the surface and its elevation; the lines that tell
// them, every value and text column included; the measure between two points; the
// slab's clip planes and the cutoff's step.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/fixture_files.h"
#include "tools/open/open_answers.h"
#include "tools/open/open_pick.h"

namespace {

class OpenPick : public FixtureFiles {
  protected:
    void load(const std::vector<std::string> &paths) {
        open_options options;
        for (const std::string &p : paths)
            options.files.push_back({p, TABLE_UNKNOWN});
        load_error error;
        ASSERT_TRUE(open_load(options, &data, &error)) << format_load_error(error);
    }
    open_pick pick(const char *object, double x, double y, double z) {
        const double at[3] = {x, y, z};
        open_pick p;
        EXPECT_TRUE(open_pick_find(data, object, at, &p)) << object;
        return p;
    }
    open_data data;
};

TEST_F(OpenPick, BlockWhoseBoxHoldsThePointWithItsValuesAndTexts) {
    load({write("b.csv", "XC,YC,ZC,XINC,YINC,ZINC,AU,ROCK\n"
                         "1005,2005,305,10,10,10,1.5,ox\n"
                         "1015,2005,305,10,10,10,0.25,fr\n"
                         "1005,2005,295,10,10,10,3,fr\n")});
    struct {
        double x, y, z;
        size_t cell;
    } cases[] = {
        {1002, 2003, 310, 0},         // on the top face of the first
        {1019.999, 2001, 306, 1},     // on the far side of the second
        {1009.99, 2005, 310.0001, 0}, // a rounding above the top, next to the shared face
        {1010.01, 2005, 310, 1},      {1005, 2000, 292, 2}, // the south face of the lower one
    };
    for (const auto &c : cases) {
        open_pick p = pick("$mblock$", c.x, c.y, c.z);
        EXPECT_EQ(p.kind, PICK_BLOCK);
        EXPECT_EQ(p.item, c.cell) << c.x << " " << c.y << " " << c.z;
    }
    EXPECT_EQ(open_pick_line(data, pick("$mblock$", 1002, 2003, 310)),
              "block centre 1005.000 2005.000 305.000 size 10 10 10 AU=1.5 ROCK=ox");
}

TEST_F(OpenPick, HoleIntervalAtTheNearestPlaceWithItsDepthAndEveryTable) {
    load({write("c.csv", "HOLEID,EAST,NORTH,RL,DEPTH\nA,100,200,50,40\nB,300,200,50,40\n"),
          write("a.csv", "HOLEID,FROM,TO,AU,LITH\nA,0,10,0.5,sand\nA,10,20,2.25,qtz\nB,0,5,1,\n"),
          write("d.csv", "HOLEID,FROM,TO,DENS\nA,5,15,2.7\n")});
    // Straight down without surveys: depth is 50 - z.
    open_pick p = pick("$drlhol$", 100.2, 200, 38);
    EXPECT_EQ(p.kind, PICK_INTERVAL);
    EXPECT_EQ(data.holes.holes[p.item].id, "A");
    EXPECT_NEAR(p.depth, 12, 1e-9);
    EXPECT_EQ(open_pick_line(data, p), "hole A depth 12.00 from 10 to 20 AU=2.25 LITH=qtz from 5 "
                                       "to 15 DENS=2.7 at 100.000 200.000 38.000");
    // Below the last interval: the hole and its depth, no interval.
    p = pick("$drlhol$", 300, 199.9, 20);
    EXPECT_EQ(p.kind, PICK_HOLE);
    EXPECT_EQ(data.holes.holes[p.item].id, "B");
    EXPECT_EQ(open_pick_line(data, p),
              "hole B depth 30.00 (no interval) at 300.000 200.000 20.000");
    // A missing text reads "-".
    EXPECT_EQ(open_pick_line(data, pick("$drlhol$", 300, 200, 48)),
              "hole B depth 2.00 from 0 to 5 AU=1 LITH=- at 300.000 200.000 48.000");
}

TEST_F(OpenPick, NearestPointAndTheSurfaceWithItsElevation) {
    load({write("p.csv", "X,Y,Z,MOIST,CLASS\n1,1,1,3.5,wet\n4,4,4,1,dry\n"),
          write("s.obj", "v 0 0 7\nv 10 0 7\nv 0 10 9\nf 1 2 3\n")});
    open_pick p = pick("$point$", 3.6, 4.1, 3.9);
    EXPECT_EQ(p.item, 1u);
    EXPECT_EQ(open_pick_line(data, p), "point 4.000 4.000 4.000 MOIST=1 CLASS=dry");
    p = pick("$wirefm$", 2.5, 2.5, 7.5);
    EXPECT_EQ(p.kind, PICK_SURFACE);
    EXPECT_EQ(open_pick_line(data, p),
              "surface " + folder + "/s.obj elevation 7.500 at 2.500 2.500");
    // Objects without data to look up, and groups without data, pick nothing.
    const double at[3] = {0, 0, 0};
    EXPECT_FALSE(open_pick_find(data, "$axes$", at, &p));
    EXPECT_FALSE(open_pick_find(data, "$mblock$", at, &p));
    EXPECT_EQ(p.kind, PICK_NOTHING);
}

TEST(OpenMeasure, DistanceHorizontalBearingAndPlunge) {
    struct {
        double b[3];
        double distance, horizontal, bearing, plunge;
    } cases[] = {
        {{0, 10, 0}, 10, 10, 0, 0},
        {{10, 0, 0}, 10, 10, 90, 0},
        {{-3, -4, 0}, 5, 5, 180 + 36.8699, 0},
        {{-10, 10, 0}, std::sqrt(200), std::sqrt(200), 315, 0},
        {{3, 4, -5}, std::sqrt(50), 5, 36.8699, 45},
        {{0, 0, 7}, 7, 0, 0, -90},
    };
    const double a[3] = {0, 0, 0};
    for (const auto &c : cases) {
        open_measure m = open_measure_between(a, c.b);
        EXPECT_NEAR(m.distance, c.distance, 1e-9);
        EXPECT_NEAR(m.horizontal, c.horizontal, 1e-9);
        EXPECT_NEAR(m.bearing, c.bearing, 1e-4) << c.b[0] << " " << c.b[1];
        EXPECT_NEAR(m.plunge, c.plunge, 1e-4);
    }
    const double p[3] = {512000, 7000000, 100}, q[3] = {512030, 7000040, 50};
    EXPECT_EQ(open_measure_line(p, q),
              "measure from 512000.000 7000000.000 100.000 to 512030.000 7000040.000 50.000 "
              "distance 70.711 horizontal 50.000 bearing 36.87 plunge 45.00");
}

TEST(OpenSection, SlabPlanesKeepTheSlabInLocalCoordinates) {
    const orv_origin origin = {{1000, 2000, 0}};
    const double east[3] = {1, 0, 0};
    double planes[2][4];
    open_slab_planes(east, 1015, 10, &origin, planes);
    // Local x = true x - 1000: the slab 1010 to 1020 keeps local 10 to 20.
    for (double x : {10.01, 15.0, 19.99})
        for (const auto &plane : planes)
            EXPECT_GE(plane[0] * x + plane[3], 0) << x;
    for (double x : {9.9, 20.1}) {
        bool cut = false;
        for (const auto &plane : planes)
            cut = cut || plane[0] * x + plane[3] < 0;
        EXPECT_TRUE(cut) << x;
    }
}

TEST(OpenCutoff, StepIsATenthOfTheRangeRounded) {
    EXPECT_EQ(open_cutoff_step({0, 1}), 0.1);
    EXPECT_EQ(open_cutoff_step({0.156, 3.1, NAN}), 0.5);
    EXPECT_EQ(open_cutoff_step({10, 30}), 2);
    EXPECT_EQ(open_cutoff_step({5, 5}), 1);
}

} // namespace
