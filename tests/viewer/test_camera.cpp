// The camera through the parent's eyes: what the view query reports after camera
// commands, a fit of a frame the viewer gave, and a reset.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/private_x_server.h"
#include "tests/support/viewer_process.h"

namespace {

class Camera : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensure_private_x_server());
        std::string title = std::string("camera-") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run = start_viewer({"-geometry", "400x300+0+0", "-b", title});
    }
    void TearDown() override {
        if (run.link) {
            EXPECT_EQ(quit_viewer(&run), 0);
        }
    }
    view_frame query() {
        view_frame frame{};
        EXPECT_EQ(orv_query_view(run.link, &frame, 10000), 1);
        return frame;
    }
    viewer_run run{};
};

TEST_F(Camera, TheQueryReportsTheCameraThatWasSet) {
    orv_target(run.link, 10, 20, 30);
    orv_eye(run.link, 1, 2, 10);
    orv_azimuth(run.link, (float)(M_PI / 2));
    orv_dip(run.link, 0.25f);
    view_frame f = query();
    // The pan is added to the target's world x and y whatever the angles.
    EXPECT_FLOAT_EQ(f.centre[0], 11);
    EXPECT_FLOAT_EQ(f.centre[1], 22);
    EXPECT_FLOAT_EQ(f.centre[2], 30);
    float s = (float)(2 * std::tan(0.5 * (double)0.6981317f) * 10);
    EXPECT_NEAR(f.size[0], s * (400.0f / 300.0f), 1e-4);
    EXPECT_NEAR(f.size[1], s, 1e-4);
    EXPECT_NEAR(f.horizontal_axis[0], 0, 1e-6);
    EXPECT_NEAR(f.horizontal_axis[1], -1, 1e-6);
    EXPECT_NEAR(f.vertical_axis[0], std::cos(0.25f), 1e-6);
    EXPECT_NEAR(f.vertical_axis[2], std::sin(0.25f), 1e-6);
}

TEST_F(Camera, FittingAReportedFrameComesBackFartherByHalfItsDepth) {
    orv_target(run.link, 100, 200, 50);
    orv_eye(run.link, 0, 0, 20);
    view_frame reported = query();
    orv_fit(run.link, &reported);
    view_frame refitted = query();
    EXPECT_FLOAT_EQ(refitted.centre[0], 100);
    EXPECT_FLOAT_EQ(refitted.centre[1], 200);
    // The fit takes the extents at the box's near face: the distance grows by depth / 2.
    float t = std::tan(0.5f * 0.6981317f);
    EXPECT_NEAR(refitted.size[1], 2 * t * (20 + reported.size[2] / 2), 1e-3);
}

TEST_F(Camera, ResetGivesTheResetCamera) {
    orv_target(run.link, 5, 5, 5);
    orv_eye(run.link, 3, 3, 30);
    orv_reset(run.link);
    view_frame f = query();
    EXPECT_FLOAT_EQ(f.centre[0], 0);
    EXPECT_FLOAT_EQ(f.centre[1], 0);
    EXPECT_NEAR(f.size[1], 1.8198512f, 1e-5);
    EXPECT_NEAR(f.size[2], 4.8f, 1e-5); // 2 x (near_z + distance)
}

TEST_F(Camera, AFrameThatCannotBeFittedLeavesTheCameraAsItWas) {
    orv_eye(run.link, 0, 0, 7);
    view_frame before = query();
    orv_fov(run.link, 0.0f); // a parallel projection has no distance to fit
    view_frame frame = before;
    orv_fit(run.link, &frame);
    orv_fov(run.link, 0.6981317f);
    view_frame after = query();
    EXPECT_FLOAT_EQ(after.size[1], before.size[1]);
    EXPECT_TRUE(std::isfinite(after.size[0]));
}

} // namespace
