// An idle viewer seen from its parent: it answers after a long quiet spell, shown or
// hidden, and a viewer whose parent has gone still serves its window.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/small_viewer_fixture.h"

namespace {

// Each test leaves the viewer quiet, then stirs it through its command pipe or its window and
// checks that it reacts. A view query reads the camera back and also shows that the commands sent
// before it were taken. Paints and visibility changes are found by counting lines in the trace
// log.
class IdleViewer : public small_viewer_fixture {};

TEST_F(IdleViewer, TakesAMessageWrittenAfterAQuietSpell) {
    run = start_viewer({"-v", "-b", "idle-quiet"});
    view_frame back;
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    pause_ms(1500);
    orv_azimuth(run.link, 0.25f);
    ASSERT_EQ(orv_query_view(run.link, &back, 5000), 1);
    // The azimuth starts at 0, so this is cos 0.25, about 0.969; a missed turn would leave 1.
    EXPECT_NEAR(back.horizontal_axis[0], std::cos(0.25f), 1e-6);
    // A second spell, then a redraw: still one paint for it.
    int refreshes = count_of(read_file(run.log_path), "cb_refresh");
    pause_ms(500);
    orv_redraw(run.link);
    EXPECT_TRUE(wait_for_log(run, "cb_refresh", refreshes + 1, 5000)) << read_file(run.log_path);
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(IdleViewer, AHiddenViewerWakesForAMessageAfterAQuietSpell) {
    ASSERT_NO_FATAL_FAILURE(open_window("idle-hidden"));
    view_frame back;
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    hide_window();
    ASSERT_TRUE(wait_for_log(run, "Sleep : \n", 2, 5000)) << read_file(run.log_path);
    pause_ms(1000);
    orv_dip(run.link, 0.5f);
    ASSERT_EQ(orv_query_view(run.link, &back, 5000), 1);
    // With the dip at 0.5 this is about 0.479; a missed command would leave 0.
    EXPECT_NEAR(back.vertical_axis[2], std::sin(0.5f), 1e-6);
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(IdleViewer, AViewerWhoseParentHasGoneStillServesItsWindow) {
    ASSERT_NO_FATAL_FAILURE(open_window("idle-orphan"));
    orv_begin_object(run.link, "$wirefm$");
    orv_show(run.link, "$wirefm$");
    view_frame back;
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    orv_close_input(run.link);
    pause_ms(300);
    // Taken before hiding, so a paint made after the window returns raises the count.
    int refreshes = count_of(read_file(run.log_path), "cb_refresh");
    hide_window();
    ASSERT_TRUE(wait_for_log(run, "Expose : visible = 0 \n", 1, 5000)) << read_file(run.log_path);
    show_window();
    ASSERT_TRUE(wait_for_log(run, "Expose : visible = 1 \n", 2, 5000)) << read_file(run.log_path);
    EXPECT_TRUE(wait_for_log(run, "cb_refresh", refreshes + 1, 5000));
    int status = 0;
    // A result of 0 means the process is still running after 200 ms.
    EXPECT_EQ(orv_wait(run.link, 200, &status), 0) << "the viewer ended with " << status;
    // With its input closed the viewer can no longer be sent a quit command, so it is killed.
    orv_kill(run.link);
    wait_viewer(&run, 5000);
}

} // namespace
