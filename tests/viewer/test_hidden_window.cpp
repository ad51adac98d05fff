// A hidden window: the viewer switches to its sleeping idle pass, still takes the
// parent's messages, and paints again when it is shown.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/small_viewer_fixture.h"

namespace {

class HiddenWindow : public small_viewer_fixture {};

TEST_F(HiddenWindow, SleepsWhileHiddenHandlesMessagesAndRepaintsWhenShown) {
    ASSERT_NO_FATAL_FAILURE(open_window("hidden-window"));
    view_frame ignored;
    ASSERT_EQ(orv_query_view(run.link, &ignored, 10000), 1);

    hide_window();
    ASSERT_TRUE(wait_for_log(run, "Expose : visible = 0 \n", 1, 5000)) << read_file(run.log_path);
    ASSERT_TRUE(wait_for_log(run, "Sleep : \n", 3, 5000));
    // A message while hidden brings the busy idle pass back, and it is handled.
    orv_azimuth(run.link, 0.75f);
    view_frame back;
    ASSERT_EQ(orv_query_view(run.link, &back, 5000), 1);
    EXPECT_NEAR(back.horizontal_axis[0], std::cos(0.75f), 1e-6);

    int refreshes = count_of(read_file(run.log_path), "cb_refresh");
    show_window();
    ASSERT_TRUE(wait_for_log(run, "Expose : visible = 1 \n", 2, 5000));
    ASSERT_TRUE(wait_for_log(run, "cb_refresh", refreshes + 1, 5000));
    EXPECT_EQ(quit_viewer(&run), 0);
}

} // namespace
