// The fixture of the tests that watch one viewer in a small window of its own: the
// program's X connection (x_display_fixture), the viewer's run, guarded so that a failed
// test cannot leave it running, and its window once found.
#pragma once
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/viewer_process.h"
#include "tests/support/x_display_fixture.h"

class small_viewer_fixture : public x_display_fixture {
  protected:
    // Starts the viewer with -v in a 200 x 200 window at the screen's top-left, titled
    // title, and finds that window (within 10 s); a window that does not show fails the
    // test (call it inside ASSERT_NO_FATAL_FAILURE).
    void open_window(const std::string &title) {
        run = start_viewer({"-v", "-geometry", "200x200+0+0", "-b", title});
        ASSERT_TRUE(x_find_window(display, title, 10000, &window)) << read_file(run.log_path);
    }
    // Unmaps the viewer's window, as a user hiding it does, once the server has it.
    void hide_window() {
        XUnmapWindow(display, window.id);
        x_sync(display);
    }
    // Maps the viewer's window again, once the server has it.
    void show_window() {
        XMapWindow(display, window.id);
        x_sync(display);
    }
    viewer_run run{};         // the viewer of the test, started by the test
    viewer_guard guard{&run}; // kills a viewer the test left running
    x_window_info window{};   // its window, once open_window found it
};
