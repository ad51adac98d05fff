// The sphere-keeping fit in a real viewer: the camera it leaves, and a flat terrain that
// stays whole when the view is tilted after the fit, where the plain fit cuts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdio>

#include "generic/protocol/op_codes.h"
#include "parent/orv_scene.h"
#include "tests/support/viewer_process.h"

namespace {

constexpr int WIDTH = 240, HEIGHT = 200;
const float WHITE[] = {1, 1, 1};

class FitSphere : public ::testing::Test {
  protected:
    void SetUp() override {
        display = x_open();
        ASSERT_NE(display, nullptr) << "no X server";
        title =
            std::string("fit-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run = start_viewer({"-geometry",
                            std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) + "+0+0", "-b",
                            title});
        ASSERT_TRUE(x_find_window(display, title, 10000, &window));
        orv_colours(run.link, WHITE, 1);
    }
    void TearDown() override {
        if (run.link) {
            EXPECT_EQ(quit_viewer(&run), 0);
        }
        if (display) XCloseDisplay(display);
    }
    view_frame query() {
        view_frame frame{};
        EXPECT_EQ(orv_query_view(run.link, &frame, 10000), 1);
        return frame;
    }
    // A flat white square terrain 1000 x 1000 at height 0, unlit lines filled in as a
    // dense set of segments so that it shows without lighting.
    void send_terrain() {
        orv_ops ops;
        orv_ops_init(&ops);
        orv_op_int(&ops, OP_COLOUR_INDEX, 1);
        orv_op_int(&ops, OP_LINE_WIDTH, 3);
        orv_op(&ops, OP_BEGIN_SEGMENTS);
        for (int k = 0; k <= 100; k++) {
            orv_op3(&ops, OP_VECTOR, -500, -500 + 10.0f * k, 0);
            orv_op3(&ops, OP_VECTOR, 500, -500 + 10.0f * k, 0);
        }
        orv_op(&ops, OP_END_SEGMENTS);
        orv_begin_object(run.link, "$wirefm$");
        orv_send_ops(run.link, &ops);
        orv_show(run.link, "$wirefm$");
        orv_ops_free(&ops);
    }
    // Lit pixels once the paint after everything sent so far has been shown.
    int lit_pixels() {
        query(); // the viewer has taken every command before it answers
        orv_redraw(run.link);
        query();
        int best = 0;
        // NOTE: the paint may land a moment after the answer; take the settled count.
        for (int attempt = 0; attempt < 20; attempt++) {
            int w, h;
            std::vector<unsigned char> rgb;
            if (!x_grab(display, window.id, &w, &h, &rgb)) return -1;
            int lit = 0;
            for (size_t p = 0; p + 2 < rgb.size(); p += 3)
                if (rgb[p] > 100) lit++;
            if (lit == best && attempt > 2) break;
            best = lit;
            usleep(50000);
        }
        return best;
    }
    Display *display = nullptr;
    std::string title;
    viewer_run run{};
    x_window_info window{};
};

const float TERRAIN_MIN[3] = {-500, -500, 0}, TERRAIN_MAX[3] = {500, 500, 0};

TEST_F(FitSphere, TheCameraLooksAtTheBoxFromTheAnglesGivenWithTheSphereInDepth) {
    // An azimuth that fit_view alone turns into pi - a.
    ASSERT_EQ(orv_fit_sphere(run.link, TERRAIN_MIN, TERRAIN_MAX, 2.0f, 0.9f, 1, ORV_DEFAULT_FOV,
                             WIDTH, HEIGHT),
              1);
    view_frame f = query();
    EXPECT_NEAR(f.centre[0], 0, 1e-3);
    EXPECT_NEAR(f.centre[2], 0, 1e-3);
    EXPECT_NEAR(f.horizontal_axis[0], std::cos(2.0f), 1e-5);
    EXPECT_NEAR(f.horizontal_axis[1], -std::sin(2.0f), 1e-5);
    EXPECT_NEAR(f.vertical_axis[2], std::sin(0.9f), 1e-5);
    // The depth reported is twice the larger half-depth: the sphere's diameter.
    EXPECT_NEAR(f.size[2], std::sqrt(2.0f) * 1000, 0.5);
}

TEST_F(FitSphere, ATiltedTerrainStaysWholeWhereThePlainFitCutsIt) {
    send_terrain();
    // Plain fit in plan view, then the user's tilt (command 4 stands for the drag).
    view_frame plain = orv_fit_frame(TERRAIN_MIN, TERRAIN_MAX, 0, 0);
    orv_fit(run.link, &plain);
    int plan = lit_pixels();
    orv_dip(run.link, 1.0f);
    int plain_tilted = lit_pixels();
    ASSERT_EQ(
        orv_fit_sphere(run.link, TERRAIN_MIN, TERRAIN_MAX, 0, 0, 1, ORV_DEFAULT_FOV, WIDTH, HEIGHT),
        1);
    int sphere_plan = lit_pixels();
    orv_dip(run.link, 1.0f);
    int sphere_tilted = lit_pixels();
    std::printf("lit: plan %d, plain tilted %d, sphere plan %d, sphere tilted %d\n", plan,
                plain_tilted, sphere_plan, sphere_tilted);
    EXPECT_GT(plan, 1000);
    EXPECT_NEAR(sphere_plan, plan, plan / 20);
    // Tilted by 57 degrees the terrain covers about cos(1) of its plan area; the plain
    // fit's depth range is the flat box's own, so most of it is cut away.
    EXPECT_GT(sphere_tilted, plan * 0.35);
    EXPECT_LT(plain_tilted, sphere_tilted / 3) << plain_tilted << " vs " << sphere_tilted;
}

TEST_F(FitSphere, ZoomBringsTheEyeCloserAndKeepsTheSphereInDepth) {
    ASSERT_EQ(orv_fit_sphere(run.link, TERRAIN_MIN, TERRAIN_MAX, 0, 0.5f, 1, ORV_DEFAULT_FOV, WIDTH,
                             HEIGHT),
              1);
    view_frame one = query();
    ASSERT_EQ(orv_fit_sphere(run.link, TERRAIN_MIN, TERRAIN_MAX, 0, 0.5f, 2, ORV_DEFAULT_FOV, WIDTH,
                             HEIGHT),
              1);
    view_frame two = query();
    EXPECT_NEAR(two.size[1], one.size[1] / 2, one.size[1] * 1e-3);
    EXPECT_GT(two.size[2], 1000); // the near plane is clamped in front of the eye
}

// The window rectangle of the lit pixels (x0, y0, x1, y1), once painted.
std::vector<int> lit_extent(Display *display, const x_window_info &window) {
    int w, h;
    std::vector<unsigned char> rgb;
    std::vector<int> r = {1 << 30, 1 << 30, -1, -1};
    if (!x_grab(display, window.id, &w, &h, &rgb)) return r;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (rgb[((size_t)y * w + x) * 3] > 100) {
                r[0] = std::min(r[0], x), r[1] = std::min(r[1], y);
                r[2] = std::max(r[2], x), r[3] = std::max(r[3], y);
            }
    return r;
}

TEST_F(FitSphere, TheBoxFitFillsTheWindowAndNoTurnCutsIt) {
    send_terrain();
    ASSERT_EQ(orv_fit_box(run.link, TERRAIN_MIN, TERRAIN_MAX, 0.4f, 0.8f, 1, ORV_DEFAULT_FOV, WIDTH,
                          HEIGHT, 0),
              1);
    int fitted = lit_pixels();
    std::vector<int> r = lit_extent(display, window);
    // The binding side spans the fill's share of the window less the text room; the
    // picture stays inside the window with its margins.
    double across = (r[2] - r[0] + 1) / (double)WIDTH, up = (r[3] - r[1] + 1) / (double)HEIGHT;
    std::printf("lit %d in %d,%d %d,%d\n", fitted, r[0], r[1], r[2], r[3]);
    EXPECT_GT(std::max(across, up), ORV_FILL_SHARE - (ORV_FILL_TEXT_RIGHT + 4.0) / WIDTH);
    EXPECT_GE(r[0], 2);
    EXPECT_GE(r[1], 2);
    EXPECT_LE(r[2], WIDTH - 3 - ORV_FILL_TEXT_RIGHT / 2);
    EXPECT_LE(r[3], HEIGHT - 3);
    // The view the viewer holds is the one computed: the target, and a distance that
    // shows the window at the fill's scale.
    orv_fill_view v = orv_fill_compute(TERRAIN_MIN, TERRAIN_MAX, 0.4f, 0.8f, 1, ORV_DEFAULT_FOV,
                                       WIDTH, HEIGHT, 0);
    view_frame f = query();
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(f.centre[k], v.target[k], 1e-2);
    EXPECT_NEAR(f.size[1], 2 * std::tan(ORV_DEFAULT_FOV / 2) * v.distance, 1e-2);
    // Turned to plan view and to the side, the terrain is never cut by the depth range:
    // about as many pixels as the same camera shows with a depth range far too wide.
    for (float dip : {0.0f, 1.5f}) {
        orv_dip(run.link, dip);
        int turned = lit_pixels();
        orv_depth(run.link, -1, -1e5f);
        int uncut = lit_pixels();
        orv_depth(run.link, v.near_z, v.far_z);
        EXPECT_NEAR(turned, uncut, uncut / 50 + 5) << "dip " << dip;
    }
}

} // namespace
