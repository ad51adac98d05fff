// orvopen's answers drawn both ways on a real viewer under a private X server: as the
// viewer's overlay when the viewer answered the overlay opt-in, and as the labels' own
// object when it did not (here: the overlay turned off again after the start, as a viewer
// that never answered leaves it). Either way a click on the surface shows yellow label
// pixels and Escape takes them away; only the overlay way sends command 1001, and only
// the other makes an object.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/open/open_answers.h"
#include "tools/open/open_run.h"
// NOTE: the test helpers bring GoogleTest's names before Xlib defines None.
#include "tests/support/viewer_process.h"

#include "tests/support/fixture_files.h"
#include "tests/support/private_x_server.h"
#include "tests/support/x11_probe.h"

namespace {

constexpr int WIDTH = 400, HEIGHT = 300;
constexpr int TIMEOUT_MS = 20000;

// Pixels of the labels' yellow in the window.
int yellow_pixels(const std::vector<unsigned char> &rgb) {
    int n = 0;
    for (size_t k = 0; k + 2 < rgb.size(); k += 3)
        n += rgb[k] > 200 && rgb[k + 1] > 200 && rgb[k + 2] < 80;
    return n;
}

class AnswerLabels : public FixtureFiles, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        FixtureFiles::SetUp();
        ASSERT_TRUE(ensure_private_x_server());
        display = x_program_display();
        ASSERT_NE(display, nullptr);
        // A flat square surface at elevation 100 in mine-grid coordinates.
        surface = write("flat.obj", "v 512000 7000000 100\nv 512100 7000000 100\n"
                                    "v 512100 7000100 100\nv 512000 7000100 100\nf 1 2 3 4\n");
        title = std::string("answer-labels-") + (GetParam() ? "overlay" : "object");
        run = start_viewer({"-v", "-t", "-geometry", "400x300+0+0", "-b", title});
        ASSERT_TRUE(x_find_window(display, title, TIMEOUT_MS, &window));
        options.width = WIDTH;
        options.height = HEIGHT;
        options.files.push_back({surface, TABLE_UNKNOWN});
        load_error error;
        ASSERT_TRUE(open_load(options, &data, &error)) << format_load_error(error);
        open_scene_init(&scene);
        open_scene_build(options, data, 0, &scene);
        quiet = std::fopen("/dev/null", "w");
        ASSERT_TRUE(open_show(run.link, &scene));
        ASSERT_TRUE(open_answers_start(&answers, run.link, options, &data, &scene, quiet));
        if (!GetParam()) orv_events(run.link, EVENTS_ALL);
        view_frame f;
        ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
        ASSERT_EQ(orv_overlay_ready(run.link), GetParam() ? 1 : 0);
    }
    void TearDown() override {
        if (run.link) {
            EXPECT_EQ(quit_viewer(&run), 0) << read_file(run.log_path);
        }
        open_scene_free(&scene);
        if (quiet) std::fclose(quiet);
        FixtureFiles::TearDown();
    }
    // The window once two grabs a moment apart agree.
    std::vector<unsigned char> settled() {
        std::vector<unsigned char> last, now;
        for (int waited = 0; waited < TIMEOUT_MS; waited += 100) {
            int w, h;
            if (!x_grab(display, window.id, &w, &h, &now)) break;
            if (now == last && !now.empty()) return now;
            last = now;
            pause_ms(100);
        }
        return now;
    }
    Display *display = nullptr;
    std::string surface, title;
    viewer_run run{};
    viewer_guard guard{&run};
    x_window_info window{};
    open_options options;
    open_data data;
    open_scene scene;
    open_answers answers;
    FILE *quiet = nullptr;
};

TEST_P(AnswerLabels, AClickShowsTheLabelAndEscapeTakesItAway) {
    std::vector<unsigned char> before = settled();
    ASSERT_FALSE(before.empty());
    int commands_before = count_of(read_file(run.log_path), "do_cmd cmd=1001");
    int objects_before = count_of(read_file(run.log_path), "do_cmd cmd=14:");
    // A click on the surface's middle, as the viewer reports it (local coordinates).
    orv_event click{};
    click.code = EVENT_CLICK;
    click.click.hit = 1;
    std::snprintf(click.click.name, sizeof click.click.name, "$wirefm$");
    const double at[3] = {512050, 7000050, 100};
    for (int k = 0; k < 3; k++)
        click.click.world[k] = at[k] - scene.origin.offset[k];
    ASSERT_TRUE(open_answers_event(&answers, click));
    ASSERT_TRUE(orv_redraw(run.link)); // a paint to settle on either way
    std::vector<unsigned char> shown;
    for (int waited = 0; waited < TIMEOUT_MS && yellow_pixels(shown) < 40; waited += 100) {
        pause_ms(100);
        shown = settled();
    }
    EXPECT_GT(yellow_pixels(shown), yellow_pixels(before) + 40) << "no label";
    std::string log = read_file(run.log_path);
    EXPECT_EQ(count_of(log, "do_cmd cmd=1001") > commands_before, GetParam());
    EXPECT_EQ(count_of(log, "do_cmd cmd=14:") > objects_before, !GetParam());

    orv_event escape{};
    escape.code = EVENT_KEY;
    escape.key.key = 27;
    ASSERT_TRUE(open_answers_event(&answers, escape));
    ASSERT_TRUE(orv_redraw(run.link));
    std::vector<unsigned char> cleared = shown;
    for (int waited = 0; waited < TIMEOUT_MS && cleared != before; waited += 100) {
        pause_ms(100);
        cleared = settled();
    }
    EXPECT_EQ(yellow_pixels(cleared), yellow_pixels(before)) << "Escape left the label";
}

INSTANTIATE_TEST_SUITE_P(Ways, AnswerLabels, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Overlay" : "Object");
                         });

} // namespace
