// The camera record's arithmetic without a window: initial and reset values, saving and
// restoring, fitting a box to the window, the frame a view query answers with, and the
// answer on a real pipe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "generic/protocol/framing.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/view_state.h"
#include "plumbing/channel.h"

namespace {

// Forty degrees in radians: 40 * pi / 180 = 0.6981317. It equals the initial field of view, so
// expectations worked out with tan(20 degrees) hold for both.
const float FOV_40 = 0.6981317f;
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// The box of the worked example: centre (100, 200, 50), size (10, 10, 4), plan axes.
view_frame example_frame() {
    // The four groups are centre, size, horizontal axis and vertical axis, in that order. The pipe
    // test relies on the same order when it reads the record as twelve floats.
    return view_frame{{100, 200, 50}, {10, 10, 4}, {1, 0, 0}, {0, 1, 0}};
}

// Field by field and bit for bit (so -0 differs from 0 and NaN equals itself); the
// padding inside the record is not compared.
bool same_record(const view_state_record &a, const view_state_record &b) {
    // The arguments are taken by reference, so an array keeps its full size here and target and
    // clip_planes are compared whole, not as pointers.
    auto same = [](const auto &x, const auto &y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.azimuth, b.azimuth) && same(a.dip, b.dip) && same(a.model_scale, b.model_scale) &&
           same(a.fov, b.fov) && same(a.near_z, b.near_z) && same(a.far_z, b.far_z) &&
           same(a.eye_offset, b.eye_offset) && same(a.target, b.target) &&
           same(a.view_height, b.view_height) && same(a.clips.clip_count, b.clips.clip_count) &&
           same(a.clips.clip_planes, b.clips.clip_planes);
}

// A camera with every field different from the initial values and some clip planes.
view_state_record busy_view() {
    // Starting from zero keeps the clip plane entries that are not set below at a known value, so
    // two calls give records that same_record finds equal.
    view_state_record v = {};
    v.azimuth = 1.25;
    v.dip = -0.5;
    v.model_scale = 3.0;
    v.fov = 0.9f;
    v.near_z = -1.0f;
    v.far_z = -9.0f;
    v.eye_offset = {1.5f, -2.5f, 7.0f};
    v.target[0] = 4.0f;
    v.target[1] = 5.0f;
    v.target[2] = 6.0f;
    v.view_height = 3.5f;
    v.clips.clip_count = 2;
    v.clips.clip_planes[1][3] = 8.0;
    return v;
}

// The functions under test work on globals: the two camera records, the window's size, its context
// and the parent channel. Each test starts from freshly initialised cameras with no context and no
// channel; a test that needs a window size or a channel sets it itself, and TearDown puts back
// what was there before.
class ViewState : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both records are reset here, so a test may count on saved_view holding the initial
        // camera with view height 1 without setting it up.
        view_state_init();
        saved_width = window_width;
        saved_height = window_height;
        saved_channel = parent_channel;
        saved_context = window_context;
        window_context = nullptr;
        parent_channel = nullptr;
    }
    void TearDown() override {
        window_width = saved_width;
        window_height = saved_height;
        parent_channel = saved_channel;
        window_context = saved_context;
    }
    int saved_width = 0, saved_height = 0;
    channel *saved_channel = nullptr;
    graphics_context *saved_context = nullptr;
};

// The view height is a parameter because it is the one camera value that differs between the two
// ways of starting over: 1 after view_state_init, 1.8198512 after reset_camera. Comparisons are
// exact, as these values are assigned rather than accumulated.
void expect_initial_camera(const view_state_record &v, float view_height) {
    EXPECT_EQ(v.azimuth, 0.0);
    EXPECT_EQ(v.dip, 0.0);
    EXPECT_EQ(v.model_scale, 1.0);
    EXPECT_EQ(v.fov, 0.6981317f);
    EXPECT_EQ(v.near_z, -0.1f);
    EXPECT_EQ(v.far_z, -3.4f);
    EXPECT_EQ(v.eye_offset.pan_x, 0.0f);
    EXPECT_EQ(v.eye_offset.pan_y, 0.0f);
    EXPECT_EQ(v.eye_offset.distance, 2.5f);
    for (float x : v.target)
        EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(v.view_height, view_height);
}

TEST_F(ViewState, InitialValuesInBothRecords) {
    // Both records are filled with other values first, so a field that view_state_init forgot
    // would still show its busy value.
    view_state = busy_view();
    saved_view = busy_view();
    view_state_init();
    expect_initial_camera(view_state, 1.0f);
    expect_initial_camera(saved_view, 1.0f);
    EXPECT_EQ(view_state.clips.clip_count, 0);
}

TEST_F(ViewState, ResetGivesTheResetCameraAndLeavesClipsAndSavedView) {
    view_state = busy_view();
    saved_view = busy_view();
    reset_camera();
    // The height matches the initial field of view and distance: 2 * 0.36397023 * 2.5 = 1.8198512.
    expect_initial_camera(view_state, 1.8198512f);
    EXPECT_EQ(view_state.clips.clip_count, 2);
    EXPECT_EQ(view_state.clips.clip_planes[1][3], 8.0);
    EXPECT_TRUE(same_record(saved_view, busy_view()));
}

TEST_F(ViewState, RestoreBeforeAnyCameraCommandGivesViewHeightOne) {
    // This changes the height in view_state only, to 1.8198512. The saved record still has the 1
    // from view_state_init, and that is what the restore below brings back.
    reset_camera(); // as start-up does
    view_state.clips.clip_count = 1;
    copy_saved_view();
    expect_initial_camera(view_state, 1.0f);
    EXPECT_EQ(view_state.clips.clip_count, 1); // the planes in force are not the camera's
}

TEST_F(ViewState, SaveAndRestoreCopyTheCameraButNotTheClips) {
    view_state = busy_view();
    save_view();
    view_state_record expected = busy_view();
    // The saved record must hold no clip planes, although the view that was saved has two.
    expected.clips = view_state_record{}.clips;
    EXPECT_TRUE(same_record(saved_view, expected));

    view_state = view_state_record{};
    // Five differs from the two planes of the busy view and from the saved record's zero, so a
    // restore that copied clips from either would be noticed.
    view_state.clips.clip_count = 5;
    copy_saved_view();
    expected.clips.clip_count = 5;
    EXPECT_TRUE(same_record(view_state, expected));
}

TEST(ViewHeight, IsTwiceTheHalfAngleTangentTimesTheDistance) {
    // 2 * tan(20 degrees) * 10 = 2 * 0.36397 * 10 = 7.2794. At a right angle, below, the tangent
    // of the half angle is 1, so distance 1 gives height 2. An angle of zero gives height zero.
    EXPECT_NEAR(view_height_of(FOV_40, 10.0f), 7.2794f, 1e-4);
    EXPECT_FLOAT_EQ(view_height_of(FOV_40, 2.5f), 1.8198512f);
    EXPECT_NEAR(view_height_of(1.5707964f, 1.0f), 2.0f, 1e-6);
    EXPECT_EQ(view_height_of(0.0f, 10.0f), 0.0f);
}

// The window is wider than high, so the square box is limited by its upward extent: 10 / (2 *
// 0.36397) = 13.7374. Half the depth, 2, is added so that the near face of the box fits too,
// giving 15.7374. The view height follows as 2 * 0.36397 * 15.7374 = 11.4559, and the planes lie 2
// either side of the target: -13.7374 and -17.7374.
TEST_F(ViewState, FitOfTheWorkedExample) {
    view_state.clips.clip_count = 3;
    view_state_record before = view_state;
    const view_frame frame = example_frame();
    ASSERT_TRUE(fit_camera(&view_state, &frame, 400, 300));
    EXPECT_NEAR(view_state.eye_offset.distance, 15.7374f, 1e-4);
    EXPECT_NEAR(view_state.view_height, 11.4559f, 1e-4);
    EXPECT_NEAR(view_state.near_z, -13.7374f, 1e-4);
    EXPECT_NEAR(view_state.far_z, -17.7374f, 1e-4);
    EXPECT_EQ(view_state.azimuth, 0.0);
    EXPECT_EQ(view_state.dip, 0.0);
    EXPECT_EQ(view_state.eye_offset.pan_x, 0.0f);
    EXPECT_EQ(view_state.eye_offset.pan_y, 0.0f);
    EXPECT_EQ(view_state.target[0], 100.0f);
    EXPECT_EQ(view_state.target[1], 200.0f);
    EXPECT_EQ(view_state.target[2], 50.0f);
    // Not written by a fit.
    EXPECT_EQ(view_state.fov, before.fov);
    EXPECT_EQ(view_state.model_scale, before.model_scale);
    EXPECT_EQ(view_state.clips.clip_count, 3);
}

TEST_F(ViewState, ReportAfterTheWorkedFit) {
    const view_frame frame = example_frame();
    ASSERT_TRUE(fit_camera(&view_state, &frame, 400, 300));
    view_frame report;
    compute_view_frame(&view_state, 400, 300, &report);
    EXPECT_EQ(report.centre[0], 100.0f);
    EXPECT_EQ(report.centre[1], 200.0f);
    EXPECT_EQ(report.centre[2], 50.0f);
    // The shorter window side gets the view height and the longer one is scaled up: 11.4559 * 400
    // / 300 = 15.2745.
    EXPECT_NEAR(report.size[0], 15.2745f, 1e-4);
    EXPECT_NEAR(report.size[1], 11.4559f, 1e-4);
    EXPECT_NEAR(report.size[2], 4.0f, 1e-5);
    EXPECT_EQ(report.horizontal_axis[0], 1.0f);
    EXPECT_EQ(report.horizontal_axis[1], 0.0f);
    // EXPECT_EQ takes -0 and 0 as equal, so the sign needs a check of its own. It matters because
    // the pipe test compares bits.
    EXPECT_TRUE(std::signbit(report.horizontal_axis[1])); // -sin 0 is -0
    EXPECT_EQ(report.horizontal_axis[2], 0.0f);
    EXPECT_EQ(report.vertical_axis[0], 0.0f);
    EXPECT_EQ(report.vertical_axis[1], 1.0f);
    EXPECT_EQ(report.vertical_axis[2], 0.0f);
}

struct distance_case {
    float across, up, depth;
    int width, height;
    float distance; // tan(20 degrees) = 0.36397023
};

class FitDistance : public ::testing::TestWithParam<distance_case> {};

// The extents are compared relative to the window sides, and the winner then enters the distance
// unscaled. For 30 by 10 in 400 by 300, 30/400 exceeds 10/300, so the distance is 30 / (2 *
// 0.36397) = 41.2122. Half the depth is added after that: 10 by 20 by 6 in a square window gives
// 27.4748 + 3 = 30.4748.
TEST_P(FitDistance, TakesTheExtentThatFillsTheWindowFirst) {
    const distance_case c = GetParam();
    view_state_record v = {};
    // A field of view of zero means parallel projection and would be refused, so the zeroed record
    // needs this before a fit.
    v.fov = FOV_40;
    const view_frame frame = {{0, 0, 0}, {c.across, c.up, c.depth}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(fit_camera(&v, &frame, c.width, c.height));
    EXPECT_NEAR(v.eye_offset.distance, c.distance, 1e-3);
    // The planes sit half the depth before and behind the target. With depth 0 both fall on
    // -distance.
    EXPECT_NEAR(v.near_z, c.depth * 0.5f - c.distance, 1e-3);
    EXPECT_NEAR(v.far_z, -c.depth * 0.5f - c.distance, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, FitDistance,
    ::testing::Values(
        // 12 / (2 t) = 16.4848 across, 10 / (2 t) = 13.7374 up.
        distance_case{12, 10, 0, 400, 300, 13.7374f}, distance_case{12, 10, 0, 300, 400, 16.4848f},
        distance_case{30, 10, 0, 400, 300, 41.2122f}, distance_case{10, 30, 0, 300, 400, 41.2122f},
        distance_case{10, 10, 4, 400, 300, 15.7374f}, distance_case{10, 10, 4, 300, 400, 15.7374f},
        // A square window compares the extents themselves.
        distance_case{10, 20, 6, 500, 500, 30.4748f}));

// Only the components that vary are listed; the test fills in the rest of both axes with
// constants.
struct axis_case {
    float hx, hy, vz;
    double azimuth, dip;
};

class FitAxes : public ::testing::TestWithParam<axis_case> {};

// The sign of the horizontal axis's y picks the half turn. The expected azimuths agree with
// -acos(hx) when hy is zero or positive and with acos(-hx) when it is negative: (0.7071, -0.7071)
// gives 2.3561945, three quarters of pi. The dip is asin(vz), so 0.5 gives 0.5235988.
TEST_P(FitAxes, AzimuthAndDipFromTheAxes) {
    const axis_case c = GetParam();
    view_state_record v = {};
    v.fov = FOV_40;
    const view_frame frame = {{0, 0, 0}, {1, 1, 1}, {c.hx, c.hy, 0}, {0, 1, c.vz}};
    ASSERT_TRUE(fit_camera(&v, &frame, 400, 300));
    EXPECT_NEAR(v.azimuth, c.azimuth, 1e-6);
    EXPECT_NEAR(v.dip, c.dip, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, FitAxes,
    ::testing::Values(axis_case{1, 0, 0, 0.0, 0.0}, axis_case{0, -1, 0, 1.5707963, 0.0},
                      axis_case{0, 1, 0, -1.5707963, 0.0}, axis_case{-1, 0, 0, -3.1415927, 0.0},
                      axis_case{0.7071068f, -0.7071068f, 0, 2.3561945, 0.0},
                      axis_case{0.7071068f, 0.7071068f, 0, -0.7853982, 0.0},
                      axis_case{1, 0, 0.5f, 0.0, 0.5235988}, axis_case{1, 0, -1, 0.0, -1.5707963},
                      // Just outside -1..1: clamped onto the ends of the domain.
                      axis_case{1.0000001f, 0, 0, 0.0, 0.0},
                      axis_case{-1.0000001f, 0, 0, -3.1415927, 0.0},
                      axis_case{0, -1.0000001f, 0, 1.5707963, 0.0},
                      axis_case{1, 0, 1.0000001f, 0.0, 1.5707963},
                      axis_case{1, 0, -1.0000001f, 0.0, -1.5707963}));

struct refusal_case {
    const char *why;
    float fov;
    int width, height;
    view_frame frame;
};

class FitRefused : public ::testing::TestWithParam<refusal_case> {};

TEST_P(FitRefused, LeavesTheCameraAsItWas) {
    const refusal_case c = GetParam();
    SCOPED_TRACE(c.why);
    // Starting from a camera whose fields are all set makes a partial write visible, even one that
    // happens to store an initial value.
    view_state_record v = busy_view();
    v.fov = c.fov;
    const view_state_record before = v;
    EXPECT_FALSE(fit_camera(&v, &c.frame, c.width, c.height));
    EXPECT_TRUE(same_record(v, before));
}

const view_frame EXAMPLE = example_frame();

// The checks cover results as well as inputs: 3e38 is still a finite float, but 3e38 / (2 *
// 0.36397) is about 4.1e38, above the largest float of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Frames, FitRefused,
    ::testing::Values(
        refusal_case{"parallel projection", 0.0f, 400, 300, EXAMPLE},
        refusal_case{"zero width", FOV_40, 0, 300, EXAMPLE},
        refusal_case{"zero height", FOV_40, 400, 0, EXAMPLE},
        refusal_case{"no window", FOV_40, 0, 0, EXAMPLE},
        refusal_case{"negative width", FOV_40, -400, 300, EXAMPLE},
        refusal_case{"centre not a number",
                     FOV_40,
                     400,
                     300,
                     {{NOT_A_NUMBER, 0, 0}, {10, 10, 4}, {1, 0, 0}, {0, 1, 0}}},
        refusal_case{
            "infinite size", FOV_40, 400, 300, {{0, 0, 0}, {INF, 10, 4}, {1, 0, 0}, {0, 1, 0}}},
        refusal_case{"depth not a number",
                     FOV_40,
                     400,
                     300,
                     {{0, 0, 0}, {10, 10, NOT_A_NUMBER}, {1, 0, 0}, {0, 1, 0}}},
        refusal_case{"distance beyond a float",
                     FOV_40,
                     400,
                     300,
                     {{0, 0, 0}, {3e38f, 3e38f, 0}, {1, 0, 0}, {0, 1, 0}}},
        refusal_case{"horizontal axis not a number",
                     FOV_40,
                     400,
                     300,
                     {{0, 0, 0}, {10, 10, 4}, {NOT_A_NUMBER, 0, 0}, {0, 1, 0}}},
        refusal_case{"vertical axis not a number",
                     FOV_40,
                     400,
                     300,
                     {{0, 0, 0}, {10, 10, 4}, {1, 0, 0}, {0, 1, NOT_A_NUMBER}}}));

struct shape_case {
    int width, height;
    float across, up;
};

class ReportShape : public ::testing::TestWithParam<shape_case> {};

// The field of view spans the shorter window side, which gets S itself; the other gets S times the
// ratio of the sides. For 1000 by 10 that is 2 * 100 = 200 across.
TEST_P(ReportShape, LongerSideScaledByTheWindowRatio) {
    const shape_case c = GetParam();
    // This suite does not use the ViewState fixture, so the global may hold whatever an earlier
    // test left. The field of view and the distance, on which the checked sizes rest, are
    // therefore set here.
    view_state_record v = view_state;
    v.fov = 1.5707964f; // tan(fov / 2) = 1, so S = 2 at distance 1
    v.eye_offset.distance = 1.0f;
    view_frame f;
    compute_view_frame(&v, c.width, c.height, &f);
    EXPECT_NEAR(f.size[0], c.across, 1e-4);
    EXPECT_NEAR(f.size[1], c.up, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Windows, ReportShape,
                         ::testing::Values(shape_case{400, 300, 2.6667f, 2.0f},
                                           shape_case{300, 400, 2.0f, 2.6667f},
                                           shape_case{300, 300, 2.0f, 2.0f},
                                           shape_case{1000, 10, 200.0f, 2.0f}));

TEST_F(ViewState, ReportCentreDepthAndAxes) {
    view_state_record v = view_state;
    v.target[0] = 1.0f;
    v.target[1] = 2.0f;
    v.target[2] = 3.0f;
    v.eye_offset = {0.5f, -1.0f, 2.5f};
    v.azimuth = 1.5707963267948966;
    v.dip = 0.5;
    view_frame f;
    compute_view_frame(&v, 400, 300, &f);
    // The pan is added to world x and y whatever the turn.
    EXPECT_EQ(f.centre[0], 1.5f);
    // The target's y plus the pan: 2 - 1 = 1. The quarter turn set above would swap or negate the
    // offsets if the pan were turned with the view.
    EXPECT_EQ(f.centre[1], 1.0f);
    EXPECT_EQ(f.centre[2], 3.0f);
    // Near plane 2.4 in front of the target, far plane 0.9 behind: the larger, doubled.
    EXPECT_NEAR(f.size[2], 4.8f, 1e-5);
    EXPECT_NEAR(f.horizontal_axis[0], 0.0f, 1e-7);
    EXPECT_NEAR(f.horizontal_axis[1], -1.0f, 1e-7);
    // At a quarter turn the vertical axis points along world x, shortened by the cosine of the
    // dip, while its z is the sine of the dip.
    EXPECT_NEAR(f.vertical_axis[0], std::cos(0.5), 1e-7);
    EXPECT_NEAR(f.vertical_axis[1], 0.0f, 1e-7);
    EXPECT_NEAR(f.vertical_axis[2], std::sin(0.5), 1e-7);

    // The near plane is now only 0.1 in front of the target at distance 2.5, so the far side's 0.9
    // is doubled instead.
    v.near_z = -2.4f; // now the far side is deeper
    compute_view_frame(&v, 400, 300, &f);
    EXPECT_NEAR(f.size[2], 1.8f, 1e-5);
}

// Reporting and then fitting is not a round trip. With the initial planes the reported depth is
// 4.8, so the distance of 2.5 becomes 2.5 + 2.4 = 4.9, and repeating the pair would move the
// camera back again.
TEST_F(ViewState, FittingAReportedFrame) {
    // The azimuth comes back only outside 0 < a <= pi (and at pi/2), the distance grows
    // by half the depth.
    struct {
        double azimuth, fitted;
    } cases[] = {
        {-0.3, -0.3}, {0.3, 3.1415926535 - 0.3}, {1.5707963267948966, 1.5707963}, {0.0, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.azimuth);
        view_state_record v = view_state;
        v.azimuth = c.azimuth;
        v.dip = 0.25;
        view_frame f;
        compute_view_frame(&v, 400, 300, &f);
        view_state_record fitted = v;
        ASSERT_TRUE(fit_camera(&fitted, &f, 400, 300));
        EXPECT_NEAR(fitted.azimuth, c.fitted, 1e-6);
        EXPECT_NEAR(fitted.dip, 0.25, 1e-6);
        EXPECT_NEAR(fitted.eye_offset.distance, v.eye_offset.distance + f.size[2] / 2, 1e-5);
    }
}

// fit_view takes the window's size from the globals. The same box is limited by its height in the
// wide window (10 gives 13.7374) and by its width in the tall one (12 gives 16.4848), so swapped
// sides would show.
TEST_F(ViewState, FitViewUsesTheWindowAndLeavesTheSavedView) {
    const view_frame frame = {{0, 0, 0}, {12, 10, 0}, {1, 0, 0}, {0, 1, 0}};
    window_width = 400;
    window_height = 300;
    fit_view(&frame);
    EXPECT_NEAR(view_state.eye_offset.distance, 13.7374f, 1e-3);
    window_width = 300;
    window_height = 400;
    fit_view(&frame);
    EXPECT_NEAR(view_state.eye_offset.distance, 16.4848f, 1e-3);
    expect_initial_camera(saved_view, 1.0f);

    // A refused frame changes nothing.
    window_width = 0;
    view_state_record before = view_state;
    fit_view(&frame);
    EXPECT_TRUE(same_record(view_state, before));
}

// The message is 60 bytes: the sequence number, the length 52, then a body of the code 9 and
// twelve floats (4 + 12 * 4 = 52).
TEST_F(ViewState, ReportViewSendsTheFrameAsCodeNine) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    parent_channel = channel_open(-1, fds[1]);
    ASSERT_NE(parent_channel, nullptr);
    window_width = 400;
    window_height = 300;
    const view_frame example = example_frame();
    ASSERT_TRUE(fit_camera(&view_state, &example, 400, 300));
    // Taken before the call, because the message carries the number from before the increment.
    int32_t sequence = parent_channel->send_sequence;
    report_view();
    EXPECT_EQ(parent_channel->send_sequence, sequence + 1);

    uint8_t bytes[8 + 52];
    // The write end is still open, so this read would wait, not fail, if nothing had arrived. It
    // also shows that report_view has written the message out by the time it returns.
    ASSERT_EQ(read(fds[0], bytes, sizeof bytes), (ssize_t)sizeof bytes);
    EXPECT_EQ(get_i32(bytes), sequence);
    EXPECT_EQ(get_i32(bytes + 4), 52);
    EXPECT_EQ(get_i32(bytes + 8), 9);
    view_frame expected;
    compute_view_frame(&view_state, 400, 300, &expected);
    float sent[12], wanted[12];
    // Reads the record as twelve consecutive floats, so index 3 is the first component of the
    // size.
    std::memcpy(wanted, &expected, sizeof wanted);
    for (int i = 0; i < 12; i++)
        sent[i] = get_f32(bytes + 12 + 4 * i);
    // Bits are compared so that the -0 in the horizontal axis must arrive as -0; a plain float
    // comparison would accept 0.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(std::memcmp(&sent[i], &wanted[i], 4), 0) << i;
    EXPECT_NEAR(sent[3], 15.2745f, 1e-4); // the worked example, not merely self-consistent

    channel_free(parent_channel);
    // Keeps the global from pointing at the freed channel until TearDown restores the earlier one.
    parent_channel = nullptr;
    close(fds[0]);
    close(fds[1]);
}

} // namespace
