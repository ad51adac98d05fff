// An idle viewer seen from its parent: it answers after a long quiet spell, shown or
// hidden, and a viewer whose parent has gone still serves its window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/support/private_x_server.h"
#include "tests/support/viewer_process.h"

namespace {

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class IdleViewer : public ::testing::Test {
  protected:
    // A fatal assertion in SetUp makes googletest skip the test body, so no viewer is started when
    // the server is not there.
    void SetUp() override { ASSERT_TRUE(ensure_private_x_server()); }
};

TEST_F(IdleViewer, TakesAMessageWrittenAfterAQuietSpell) {
    viewer_run run = start_viewer({"-v", "-b", "idle-quiet"});
    viewer_guard guard{&run};
    view_frame back;
    // The first answer shows that the viewer is up and serving its link, so the pause below is a
    // quiet spell and not part of start-up. That is why it is allowed 10 s and the later query 5
    // s.
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    pause_ms(1500);
    orv_azimuth(run.link, 0.25f);
    ASSERT_EQ(orv_query_view(run.link, &back, 5000), 1);
    // A turn of 0.25 radians gives a first component of about 0.9689; the tolerance leaves room
    // for single-precision rounding.
    EXPECT_NEAR(back.horizontal_axis[0], std::cos(0.25f), 1e-6);
    // A second spell, then a redraw: still one paint for it.
    int refreshes = count_of(read_file(run.log_path), "cb_refresh");
    pause_ms(500);
    orv_redraw(run.link);
    EXPECT_TRUE(wait_for_log(run, "cb_refresh", refreshes + 1, 5000)) << read_file(run.log_path);
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(IdleViewer, AHiddenViewerWakesForAMessageAfterAQuietSpell) {
    Display *display = x_open();
    ASSERT_NE(display, nullptr);
    viewer_run run = start_viewer({"-v", "-geometry", "200x200+0+0", "-b", "idle-hidden"});
    viewer_guard guard{&run};
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, "idle-hidden", 10000, &window));
    view_frame back;
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    XUnmapWindow(display, window.id);
    x_sync(display);
    // The pause starts only once the log shows the viewer going to sleep, so the message below
    // reaches one that is already idle and unmapped.
    ASSERT_TRUE(wait_for_log(run, "Sleep : \n", 2, 5000)) << read_file(run.log_path);
    pause_ms(1000);
    orv_dip(run.link, 0.5f);
    ASSERT_EQ(orv_query_view(run.link, &back, 5000), 1);
    EXPECT_NEAR(back.vertical_axis[2], std::sin(0.5f), 1e-6);
    EXPECT_EQ(quit_viewer(&run), 0);
    XCloseDisplay(display);
}

TEST_F(IdleViewer, AViewerWhoseParentHasGoneStillServesItsWindow) {
    Display *display = x_open();
    ASSERT_NE(display, nullptr);
    viewer_run run = start_viewer({"-v", "-geometry", "200x200+0+0", "-b", "idle-orphan"});
    viewer_guard guard{&run};
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, "idle-orphan", 10000, &window));
    orv_begin_object(run.link, "$wirefm$");
    orv_show(run.link, "$wirefm$");
    view_frame back;
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    // From here on the test puts no more questions over the link; what the viewer does is read
    // from its log.
    orv_close_input(run.link);
    pause_ms(300);
    int refreshes = count_of(read_file(run.log_path), "cb_refresh");
    XUnmapWindow(display, window.id);
    x_sync(display);
    // Waiting for the hidden state before mapping again makes the viewer go through both changes
    // one after the other.
    ASSERT_TRUE(wait_for_log(run, "Expose : visible = 0 \n", 1, 5000)) << read_file(run.log_path);
    XMapWindow(display, window.id);
    x_sync(display);
    ASSERT_TRUE(wait_for_log(run, "Expose : visible = 1 \n", 2, 5000)) << read_file(run.log_path);
    // The count was taken before the unmapping, so earlier paints cannot satisfy this: with 3 in
    // the log then, a fourth is needed.
    EXPECT_TRUE(wait_for_log(run, "cb_refresh", refreshes + 1, 5000));
    int status = 0;
    EXPECT_EQ(orv_wait(run.link, 200, &status), 0) << "the viewer ended with " << status;
    // The viewer is meant to be still running here and its input is closed, so it is ended by a
    // kill and not by quit_viewer.
    orv_kill(run.link);
    wait_viewer(&run, 5000);
    XCloseDisplay(display);
}

} // namespace
