// What the paint shows, read back from the viewer's window on the X server: hidden
// objects, the transparent pass, and display lists that keep their colours.
#include <gtest/gtest.h>

#include <cmath>

#include "generic/protocol/op_codes.h"
#include "tests/support/viewer_process.h"
#include "tests/support/x_display_fixture.h"

namespace {

const rgb_pixel BLACK = {0, 0, 0}, RED = {255, 0, 0}, GREEN = {0, 255, 0}, BLUE = {0, 0, 255};
const float COLOURS[] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}; // white, red, green, blue

// A square from -h to h in x and y at height z, lit face up, in colour index colour.
void square(orv_ops *ops, int colour, float h, float z) {
    orv_op_int(ops, OP_COLOUR_INDEX, colour);
    orv_op(ops, OP_BEGIN_POLYGON);
    orv_op3(ops, OP_NORMAL, 0, 0, 1);
    orv_op3(ops, OP_VECTOR, -h, -h, z);
    orv_op3(ops, OP_VECTOR, h, -h, z);
    orv_op3(ops, OP_VECTOR, h, h, z);
    orv_op3(ops, OP_VECTOR, -h, h, z);
    orv_op(ops, OP_END_POLYGON);
}

void send_object(orv_link *link, const char *name, int colour, float h, float z) {
    orv_ops ops;
    orv_ops_init(&ops);
    square(&ops, colour, h, z);
    orv_begin_object(link, name);
    orv_send_ops(link, &ops);
    orv_show(link, name);
    orv_ops_free(&ops);
}

class Paint : public x_display_fixture {
  protected:
    void SetUp() override {
        x_display_fixture::SetUp();
        if (HasFatalFailure()) return;
        title =
            std::string("paint-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run = start_viewer({"-geometry", "200x200+0+0", "-b", title});
        ASSERT_TRUE(x_find_window(display, title, 10000, &window));
        // A parallel projection of the square -1..1 around the origin.
        orv_colours(run.link, COLOURS, 4);
        orv_fov(run.link, 0.0f);
    }
    void TearDown() override {
        if (run.link) {
            EXPECT_EQ(quit_viewer(&run), 0);
        }
    }
    void expect_centre(rgb_pixel want, int tolerance = 3) {
        rgb_pixel seen;
        EXPECT_TRUE(x_wait_pixel(display, window.id, 100, 100, want, tolerance, 5000, &seen))
            << "centre is " << seen.r << "," << seen.g << "," << seen.b;
    }
    std::string title;
    viewer_run run{};
    x_window_info window{};
};

TEST_F(Paint, AHiddenObjectIsNotDrawn) {
    send_object(run.link, "$wirefm$", 2, 0.5f, 0);
    orv_redraw(run.link);
    expect_centre(RED);
    orv_hide(run.link, "$wirefm$");
    orv_redraw(run.link);
    expect_centre(BLACK);
}

TEST_F(Paint, TransparentObjectsBlendOverOpaqueOnesWhateverTheStoreOrder) {
    // The transparent blue square is created first and lies nearer the eye.
    send_object(run.link, "$model1$", 4, 0.5f, 0.5f);
    orv_object_mode(run.link, "$model1$", 2);
    send_object(run.link, "$wirefm$", 2, 0.8f, 0);
    orv_redraw(run.link);
    expect_centre({128, 0, 128}, 4); // half blue over red
    rgb_pixel corner;
    ASSERT_TRUE(x_pixel(display, window.id, 100 + 70, 100, &corner)); // red only
    EXPECT_GT(corner.r, 250);
}

TEST_F(Paint, ADisplayListKeepsItsColoursUntilItIsCompiledAgain) {
    send_object(run.link, "$wirefm$", 2, 0.5f, 0);
    orv_redraw(run.link);
    expect_centre(RED);
    const float changed[] = {1, 1, 1, 0, 1, 0}; // entry 2 becomes green
    orv_colours(run.link, changed, 2);
    orv_redraw(run.link);
    view_frame ignored;
    ASSERT_EQ(orv_query_view(run.link, &ignored, 5000), 1);
    expect_centre(RED);
    orv_transparency(run.link, 0.5f); // marks every object for recompiling
    expect_centre(GREEN);
}

TEST_F(Paint, AnEmptyStorePaintsNothingAndABackgroundShowsWithTheFirstObject) {
    orv_background(run.link, 4);
    view_frame ignored;
    ASSERT_EQ(orv_query_view(run.link, &ignored, 5000), 1);
    expect_centre(BLACK);
    send_object(run.link, "$axes$", 2, 0.1f, 0);
    orv_redraw(run.link);
    rgb_pixel seen;
    EXPECT_TRUE(x_wait_pixel(display, window.id, 10, 10, BLUE, 3, 5000, &seen))
        << seen.r << "," << seen.g << "," << seen.b;
}

} // namespace

namespace {

TEST_F(Paint, AnObjectBuiltOverSeveralMessagesIsShownHiddenDeletedAndReset) {
    // Forty thin squares stacked up: 280 units, five command-15 messages.
    orv_ops ops;
    orv_ops_init(&ops);
    for (int i = 0; i < 40; i++)
        square(&ops, 3, 0.5f, -0.4f + 0.02f * i);
    ASSERT_GT(ops.count, 4 * 63);
    orv_begin_object(run.link, "$mblock$");
    ASSERT_EQ(orv_send_ops(run.link, &ops), 1);
    orv_ops_free(&ops);
    orv_redraw(run.link);
    view_frame ignored;
    ASSERT_EQ(orv_query_view(run.link, &ignored, 5000), 1);
    expect_centre(BLACK); // created hidden
    orv_show(run.link, "$mblock$");
    orv_redraw(run.link);
    expect_centre(GREEN);
    orv_hide(run.link, "$mblock$");
    expect_centre(BLACK);
    orv_show(run.link, "$mblock$");
    expect_centre(GREEN);
    orv_delete(run.link, "$mblock$");
    send_object(run.link, "$axes$", 2, 0.1f, 0); // something left to paint
    orv_redraw(run.link);
    rgb_pixel seen;
    EXPECT_TRUE(x_wait_pixel(display, window.id, 100, 100, RED, 3, 5000, &seen));
    EXPECT_TRUE(x_wait_pixel(display, window.id, 100 + 30, 100, BLACK, 3, 5000, &seen));
    orv_reset(run.link);
    orv_begin_object(run.link, "$other$"); // an empty store paints nothing at all
    orv_redraw(run.link);
    expect_centre(BLACK);
}

} // namespace
