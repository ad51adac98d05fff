// orvopen answering in its window, with real clicks and keys through the X server on a
// private Xvfb: a click on a known block, drillhole interval and point prints its values
// and draws its label beside it (Escape clears it); two Shift-clicks measure the
// distance and bearing between known points; a section slab stepped across a row of
// cells shows only the cell it holds; a cutoff step takes away the cell below it and
// a step down brings it back.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_files.h"
#include "tests/support/private_x_server.h"
#include "tests/support/tool_process.h"
#include "tests/support/x11_probe.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int TIMEOUT_MS = 20000;
const double FOV = 0.6981317;

// The view line orvopen prints: "view: centre X Y Z, size A x B x C, across ..., up ...".
struct printed_view {
    double centre[3], size[3], across[3], up[3];
};

// Window pixel of a true point under the printed camera.
void project(const printed_view &v, double x, double y, double z, int *px, int *py) {
    double q[3] = {x - v.centre[0], y - v.centre[1], z - v.centre[2]};
    const double *h = v.across, *u = v.up;
    double t[3] = {h[1] * u[2] - h[2] * u[1], h[2] * u[0] - h[0] * u[2], h[0] * u[1] - h[1] * u[0]};
    double a = q[0] * h[0] + q[1] * h[1] + q[2] * h[2];
    double b = q[0] * u[0] + q[1] * u[1] + q[2] * u[2];
    double c = q[0] * t[0] + q[1] * t[1] + q[2] * t[2];
    double d = std::fmin(v.size[0], v.size[1]) / (2 * std::tan(FOV / 2));
    double s = d / (d - c);
    *px = (int)std::lround(WIDTH / 2.0 + a * s / (v.size[0] / 2) * (WIDTH / 2.0) - 0.5);
    *py = (int)std::lround(HEIGHT / 2.0 - b * s / (v.size[1] / 2) * (HEIGHT / 2.0) - 0.5);
}

class OrvopenAnswers : public FixtureFiles {
  protected:
    void SetUp() override {
        FixtureFiles::SetUp();
        ASSERT_TRUE(ensure_private_x_server());
        display = x_program_display();
        ASSERT_NE(display, nullptr);
        // Three cells in a row along east, the third raised; a hole heading east; a point.
        files = {write("blocks.csv", "XC,YC,ZC,XINC,YINC,ZINC,AU,ROCK\n"
                                     "1005,2005,5,10,10,10,1,ox\n"
                                     "1015,2005,5,10,10,10,2,fr\n"
                                     "1025,2005,10,10,10,10,3,fr\n"),
                 write("collars.csv", "HOLEID,EAST,NORTH,RL,DEPTH\nH1,1040,2005,12,30\n"),
                 write("surveys.csv", "HOLEID,DEPTH,AZIMUTH,DIP\nH1,0,90,-10\n"),
                 write("assays.csv", "HOLEID,FROM,TO,AU,ROCK\nH1,0,30,4,qtz\n"),
                 write("points.csv", "X,Y,Z,MOIST,ROCK\n1005,2030,10,7.5,ox\n")};
    }
    void TearDown() override {
        if (display) x_key(display, "Shift_L", false);
        if (pid > 0) stop();
        FixtureFiles::TearDown();
    }
    void start(const std::vector<std::string> &extra = {}) {
        std::vector<std::string> args = {"--print-view", "--size", "640x480", "--azimuth", "0",
                                         "--dip",        "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), files.begin(), files.end());
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            exec_tool(ORVOPEN_BINARY, args);
        }
        close(out[1]);
        from_tool = out[0];
        std::string line = next_line();
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "view: centre %lf %lf %lf, size %lf x %lf x %lf, across %lf %lf "
                              "%lf, up %lf %lf %lf",
                              &view.centre[0], &view.centre[1], &view.centre[2], &view.size[0],
                              &view.size[1], &view.size[2], &view.across[0], &view.across[1],
                              &view.across[2], &view.up[0], &view.up[1], &view.up[2]),
                  12)
            << line;
        ASSERT_TRUE(x_find_window(display, "orvopen", TIMEOUT_MS, &window));
        settle();
    }
    void stop() {
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
        pid = -1;
        close(from_tool);
    }
    // The next line on orvopen's standard output ("" after the time-out).
    std::string next_line() {
        std::string line;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{from_tool, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(from_tool, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        ADD_FAILURE() << "no line from orvopen; so far: " << line;
        return line;
    }
    // The window's pixels once two grabs a moment apart agree.
    std::vector<unsigned char> settle() {
        std::vector<unsigned char> last, now;
        for (int waited = 0; waited < TIMEOUT_MS; waited += 150) {
            int w, h;
            if (!x_grab(display, window.id, &w, &h, &now)) break;
            if (now == last) return now;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return now;
    }
    void click_true(double x, double y, double z) {
        int px, py;
        project(view, x, y, z, &px, &py);
        x_move(display, window, px, py);
        x_button(display, 1, true);
        x_button(display, 1, false);
    }
    void key(const char *name) {
        x_key(display, name, true);
        x_key(display, name, false);
    }
    // Is the pixel where a true point shows lit (not the black background)?
    bool lit(const std::vector<unsigned char> &rgb, double x, double y, double z) {
        int px, py;
        project(view, x, y, z, &px, &py);
        size_t k = ((size_t)py * WIDTH + (size_t)px) * 3;
        return rgb[k] + rgb[k + 1] + rgb[k + 2] > 90;
    }
    // Pixels of the labels' yellow in the box right of and below a true point's pixel.
    int label_pixels(const std::vector<unsigned char> &rgb, double x, double y, double z) {
        int px, py, n = 0;
        project(view, x, y, z, &px, &py);
        for (int yy = std::max(0, py - 20); yy < std::min(HEIGHT, py + 50); yy++)
            for (int xx = std::max(0, px + 6); xx < std::min(WIDTH, px + 260); xx++) {
                size_t k = ((size_t)yy * WIDTH + (size_t)xx) * 3;
                n += rgb[k] > 200 && rgb[k + 1] > 200 && rgb[k + 2] < 80;
            }
        return n;
    }
    Display *display = nullptr;
    std::vector<std::string> files;
    pid_t pid = -1;
    int from_tool = -1;
    printed_view view{};
    x_window_info window{};
};

TEST_F(OrvopenAnswers, AClickOnABlockAHoleAndAPointPrintsItsValuesAndLabelsItEscapeClears) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct {
        double at[3];
        std::string printed; // the line, or its start when it ends in "..."
    } cases[] = {
        {{1013, 2006, 10}, "block centre 1015.000 2005.000 5.000 size 10 10 10 AU=2 ROCK=fr"},
        {{1040 + 15 * std::cos(10 * M_PI / 180), 2005, 12 - 15 * std::sin(10 * M_PI / 180)},
         "hole H1 depth 1...from 0 to 30 AU=4 ROCK=qtz at 10..."},
        {{1005, 2030, 10}, "point 1005.000 2030.000 10.000 MOIST=7.5 ROCK=ox"},
    };
    std::vector<unsigned char> before = settle();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printed);
        click_true(c.at[0], c.at[1], c.at[2]);
        std::string line = next_line();
        size_t dots = c.printed.find("...");
        if (dots == std::string::npos) {
            EXPECT_EQ(line, c.printed);
        } else {
            EXPECT_EQ(line.substr(0, dots), c.printed.substr(0, dots));
            std::string middle = c.printed.substr(dots + 3, c.printed.rfind("...") - dots - 3);
            EXPECT_NE(line.find(middle), std::string::npos) << line;
        }
        std::vector<unsigned char> shown = settle();
        EXPECT_GT(label_pixels(shown, c.at[0], c.at[1], c.at[2]),
                  label_pixels(before, c.at[0], c.at[1], c.at[2]) + 40)
            << "no label beside the pick";
    }
    key("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<unsigned char> cleared = settle();
    const auto &last = cases[2].at;
    EXPECT_LE(label_pixels(cleared, last[0], last[1], last[2]),
              label_pixels(before, last[0], last[1], last[2]) + 5)
        << "Escape left the label";
}

// Pixels of the names' white in the box a name anchored at a true point takes.
int name_pixels(const printed_view &view, const std::vector<unsigned char> &rgb, double x, double y,
                double z) {
    int px, py, n = 0;
    project(view, x, y, z, &px, &py);
    for (int yy = std::max(0, py - 14); yy < std::min(HEIGHT, py + 3); yy++)
        for (int xx = std::max(0, px - 2); xx < std::min(WIDTH, px + 40); xx++) {
            size_t k = ((size_t)yy * WIDTH + (size_t)xx) * 3;
            n += rgb[k] > 200 && rgb[k + 1] > 200 && rgb[k + 2] > 200;
        }
    return n;
}

TEST_F(OrvopenAnswers, AHoleWhoseNameWasLeftOutShowsItAtItsCollarWhilePicked) {
    // NOTE: K7 starts 2 m south of H1, closer than a name's width at the fitted scale
    // (about 9 pixels a metre): its name is left out, H1's (the first) kept. In plan view
    // the two names' places lie 18 pixels apart, so K7's does not take in H1's.
    files[1] = write("collars.csv", "HOLEID,EAST,NORTH,RL,DEPTH\nH1,1040,2005,12,30\n"
                                    "K7,1040,2003,12,30\n");
    files[2] = write("surveys.csv", "HOLEID,DEPTH,AZIMUTH,DIP\nH1,0,90,-10\nK7,0,90,-10\n");
    files[3] = write("assays.csv", "HOLEID,FROM,TO,AU,ROCK\nH1,0,30,4,qtz\nK7,0,30,2,qtz\n");
    ASSERT_NO_FATAL_FAILURE(start());
    const double k7[3] = {1040, 2003, 12}, h1[3] = {1040, 2005, 12};
    std::vector<unsigned char> before = settle();
    ASSERT_GT(name_pixels(view, before, h1[0], h1[1], h1[2]), 15) << "H1's name is not shown";
    const int none = name_pixels(view, before, k7[0], k7[1], k7[2]);
    const double along = 15 * std::cos(10 * M_PI / 180);
    click_true(k7[0] + along, k7[1], k7[2] - 15 * std::sin(10 * M_PI / 180));
    EXPECT_EQ(next_line().substr(0, 14), "hole K7 depth ");
    std::vector<unsigned char> picked = settle();
    EXPECT_GT(name_pixels(view, picked, k7[0], k7[1], k7[2]), none + 15)
        << "no name at K7's collar after the pick";
    key("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<unsigned char> cleared = settle();
    EXPECT_LE(name_pixels(view, cleared, k7[0], k7[1], k7[2]), none + 2)
        << "the name stayed after the pick cleared";
}

TEST_F(OrvopenAnswers, TwoShiftClicksMeasureDistanceBearingAndPlunge) {
    ASSERT_NO_FATAL_FAILURE(start());
    x_key(display, "Shift_L", true);
    click_true(1002, 2002, 10); // the top of the first cell
    click_true(1028, 2008, 15); // the top of the raised third
    x_key(display, "Shift_L", false);
    std::string line = next_line();
    double from[3], to[3], distance, horizontal, bearing, plunge;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "measure from %lf %lf %lf to %lf %lf %lf distance %lf horizontal %lf "
                          "bearing %lf plunge %lf",
                          &from[0], &from[1], &from[2], &to[0], &to[1], &to[2], &distance,
                          &horizontal, &bearing, &plunge),
              10)
        << line;
    // Each end within a pixel's width (a tenth of a metre here) of the point clicked.
    EXPECT_NEAR(from[0], 1002, 0.3);
    EXPECT_NEAR(from[1], 2002, 0.3);
    EXPECT_NEAR(from[2], 10, 0.01);
    EXPECT_NEAR(to[2], 15, 0.01);
    EXPECT_NEAR(distance, std::sqrt(26 * 26 + 6 * 6 + 5 * 5), 0.5);
    EXPECT_NEAR(horizontal, std::sqrt(26 * 26 + 6 * 6), 0.5);
    EXPECT_NEAR(bearing, std::atan2(26, 6) * 180 / M_PI, 1.5);
    EXPECT_NEAR(plunge, -std::atan2(5, std::sqrt(26 * 26 + 6 * 6)) * 180 / M_PI, 1.0);
}

TEST_F(OrvopenAnswers, ASectionSlabSteppedAcrossTheRowShowsOnlyTheCellItHolds) {
    ASSERT_NO_FATAL_FAILURE(start());
    click_true(1015, 2005, 10); // picks the middle cell: the section goes through it
    EXPECT_EQ(next_line().substr(0, 18), "block centre 1015.");
    key("Escape");
    key("x");
    EXPECT_EQ(next_line(), "section east 1015.000 width 10.000");
    const double tops[3][3] = {{1005, 2005, 10}, {1015, 2005, 10}, {1025, 2005, 15}};
    std::vector<unsigned char> rgb = settle();
    EXPECT_FALSE(lit(rgb, 1005, 2003, 10));
    EXPECT_TRUE(lit(rgb, 1015, 2003, 10));
    EXPECT_FALSE(lit(rgb, 1025, 2003, 15));
    key("bracketright");
    EXPECT_EQ(next_line(), "section east 1025.000 width 10.000");
    rgb = settle();
    EXPECT_FALSE(lit(rgb, 1015, 2003, 10));
    EXPECT_TRUE(lit(rgb, 1025, 2003, 15));
    key("w");
    EXPECT_EQ(next_line(), "section east 1025.000 width 20.000");
    rgb = settle();
    EXPECT_FALSE(lit(rgb, 1005, 2003, 10));
    EXPECT_TRUE(lit(rgb, 1017, 2003, 10)) << "the wider slab reaches into the middle cell";
    key("o");
    EXPECT_EQ(next_line(), "section off");
    rgb = settle();
    for (const auto &t : tops)
        EXPECT_TRUE(lit(rgb, t[0], t[1] - 2, t[2])) << t[0];
}

TEST_F(OrvopenAnswers, ACutoffStepTakesAwayTheCellBelowItAndAStepDownBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<unsigned char> rgb = settle();
    ASSERT_TRUE(lit(rgb, 1005, 2003, 10));
    x_move(display, window, 5, 5);
    key("equal");
    EXPECT_EQ(next_line(), "cutoff AU >= 1.2: 2 of 3 cells");
    rgb = settle();
    EXPECT_FALSE(lit(rgb, 1005, 2003, 10)) << "the cell of AU 1 is still drawn";
    EXPECT_TRUE(lit(rgb, 1015, 2003, 10));
    key("minus");
    EXPECT_EQ(next_line(), "cutoff none: 3 of 3 cells");
    rgb = settle();
    EXPECT_TRUE(lit(rgb, 1005, 2003, 10));
}

} // namespace

namespace {

// Pixels within a tolerance of an RGB colour given in 0 to 1.
int pixels_of(const std::vector<unsigned char> &rgb, float r, float g, float b) {
    int n = 0;
    for (size_t k = 0; k + 2 < rgb.size(); k += 3)
        n += std::abs(rgb[k] - r * 255) < 30 && std::abs(rgb[k + 1] - g * 255) < 30 &&
             std::abs(rgb[k + 2] - b * 255) < 30;
    return n;
}

TEST_F(OrvopenAnswers, ACategoryColumnGetsItsLegendSwatchesAndKSwitchesCodesToCategories) {
    ASSERT_NO_FATAL_FAILURE(start({"--value", "ROCK"}));
    std::vector<unsigned char> rgb = settle();
    // Classes fr and ox in the first two category colours: the swatches (unlit, 14 x 14)
    // show each at least once whole.
    EXPECT_GE(pixels_of(rgb, 0.90f, 0.12f, 0.12f), 14 * 14) << "no swatch of fr";
    EXPECT_GE(pixels_of(rgb, 0.15f, 0.45f, 0.90f), 14 * 14) << "no swatch of ox";
    x_move(display, window, 5, 5);
    key("c"); // the columns in the data's order: AU, ROCK, MOIST, then AU again
    EXPECT_EQ(next_line(), "colour MOIST");
    key("c");
    EXPECT_EQ(next_line(), "colour AU");
    key("k");
    EXPECT_EQ(next_line(), "colour by category");
    rgb = settle();
    // AU 1, 2, 3 (and the hole's 4) as codes: the third category colour shows too.
    EXPECT_GE(pixels_of(rgb, 0.20f, 0.72f, 0.22f), 14 * 14) << "no swatch of the third code";
}

} // namespace

namespace {

// How many times a recording (orv -s) begins the named object.
int begun_in_recording(const std::string &path, const std::string &name) {
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) return -1;
    unsigned char record[1024];
    int begun = 0;
    while (std::fread(record, 1, sizeof record, in) == sizeof record) {
        int code = record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24;
        if (code == 14 && std::string((const char *)record + 4, name.size()) == name) begun++;
    }
    std::fclose(in);
    return begun;
}

// With --watch, a block file rewritten after a cutoff step is cut at the step's cutoff
// again: its new values count, not the old ones. The reload sends the block group once,
// already cut (the viewer records what it is sent).
TEST_F(OrvopenAnswers, AWatchedReloadKeepsTheCutoffStepOnTheNewValues) {
    const std::string recording = folder + "/sent.orv";
    const std::string viewer =
        write("orv-recording",
              "#!/bin/sh\nexec '" + std::string(ORV_BINARY) + "' -s '" + recording + "' \"$@\"\n");
    ASSERT_EQ(chmod(viewer.c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(start({"--watch", "--orv", viewer}));
    x_move(display, window, 5, 5);
    key("equal");
    EXPECT_EQ(next_line(), "cutoff AU >= 1.2: 2 of 3 cells");
    std::vector<unsigned char> rgb = settle();
    ASSERT_FALSE(lit(rgb, 1005, 2003, 10));
    // The first cell's grade rises above the cutoff, the second's falls below it.
    std::string blocks = files[0], temporary = blocks + ".new";
    write_whole_file(temporary, "XC,YC,ZC,XINC,YINC,ZINC,AU,ROCK\n"
                                "1005,2005,5,10,10,10,5,ox\n"
                                "1015,2005,5,10,10,10,1,fr\n"
                                "1025,2005,10,10,10,10,3,fr\n");
    ASSERT_EQ(std::rename(temporary.c_str(), blocks.c_str()), 0);
    bool shown = false;
    for (int waited = 0; waited < TIMEOUT_MS && !shown; waited += 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rgb = settle();
        shown = lit(rgb, 1005, 2003, 10) && !lit(rgb, 1015, 2003, 10);
    }
    EXPECT_TRUE(shown) << "the reloaded model is not cut at the step's cutoff";
    key("minus");
    EXPECT_EQ(next_line(), "cutoff none: 3 of 3 cells");
    stop();
    // The first scene, the step up, the reload and the step down.
    EXPECT_EQ(begun_in_recording(recording, "$mblock$"), 4);
}

} // namespace
