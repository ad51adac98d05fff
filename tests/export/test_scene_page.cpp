// The scene page in a real browser: a page written from a stream of known geometry is
// opened in Debian's headless Chromium (software WebGL), and the screenshot's pixels show
// each group where the viewer's camera puts it; a group hidden through the page's address
// (by its label or its object name) is gone from the picture while the others stay.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/export/scene_fixture.h"
#include "tests/support/png_read.h"
#include "tests/support/test_files.h"

namespace {

// Runs the browser on url and writes its screenshot to png; the exit status, or -1 when it
// had to be stopped after a minute.
int screenshot(const std::string &url, const std::string &png, int width, int height) {
    static int runs = 0;
    std::string profile = test_folder() + "/profile" + std::to_string(runs++);
    std::vector<std::string> args = {"chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--enable-unsafe-swiftshader",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile,
                                     "--window-size=" + std::to_string(width) + "," +
                                         std::to_string(height),
                                     "--screenshot=" + png};
    // NOTE: Chromium's sandbox refuses to start as root; any other user keeps it.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back(url);
    std::string log = test_folder() + "/chromium.log";
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        FILE *out = std::freopen(log.c_str(), "a", stdout);
        if (out) dup2(fileno(out), 2);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // NOTE: the browser's helpers share its process group; none may outlive the test.
    kill(-pid, SIGKILL);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pixels of the screenshot by colour: strongly red, strongly green, and the mean column
// (and row, for red) of each.
struct tally {
    long red = 0, green = 0;
    double red_x = 0, green_x = 0, red_y = 0;
};

tally count(const std::string &png) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    tally t;
    EXPECT_TRUE(png_read_rgb(png, &w, &h, &rgb)) << png;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const unsigned char *p = &rgb[3 * ((size_t)y * w + x)];
            if (p[0] > 150 && p[1] < 80 && p[2] < 80) t.red++, t.red_x += x, t.red_y += y;
            if (p[1] > 150 && p[0] < 80 && p[2] < 80) t.green++, t.green_x += x;
        }
    if (t.red) t.red_x /= t.red, t.red_y /= t.red;
    if (t.green) t.green_x /= t.green;
    return t;
}

void square(orv_ops *o, int colour, float x0, float x1) {
    orv_op_int(o, OP_COLOUR_INDEX, colour);
    orv_op3(o, OP_NORMAL, 0, 0, 1);
    orv_op(o, OP_BEGIN_POLYGON);
    orv_op3(o, OP_VECTOR, x0, -2, 0);
    orv_op3(o, OP_VECTOR, x1, -2, 0);
    orv_op3(o, OP_VECTOR, x1, 2, 0);
    orv_op3(o, OP_VECTOR, x0, 2, 0);
    orv_op(o, OP_END_POLYGON);
}

// A red surface on the left and green drillhole faces on the right, seen from above;
// clipped, the half-space x < 0 is cut away.
std::string write_page(bool clipped = false) {
    orv_link *link = orv_export_capture();
    float rgb[] = {1, 0, 0, 0, 1, 0, 0.15f, 0.15f, 0.15f};
    orv_colours(link, rgb, 3);
    orv_background(link, 3);
    orv_ops o;
    orv_ops_init(&o);
    square(&o, 1, -3, -0.5f);
    send_object(link, "$wirefm$", o);
    orv_ops_free(&o);
    square(&o, 2, 0.5f, 3);
    send_object(link, "$drlhol$", o);
    orv_ops_free(&o);
    orv_azimuth(link, 0);
    orv_dip(link, 0);
    orv_fov(link, 0.8f);
    orv_target(link, 0, 0, 0);
    orv_eye(link, 0, 0, 10);
    orv_depth(link, -1, -30);
    const double keep_right[1][4] = {{1, 0, 0, 0}};
    if (clipped) orv_clip_planes(link, keep_right, 1);
    std::string path = test_folder() + (clipped ? "/clipped.html" : "/squares.html");
    orv_export_options options = orv_export_defaults();
    options.width = 400;
    options.height = 300;
    EXPECT_EQ(orv_export_captured(link, path.c_str(), &options), 1) << orv_export_error();
    orv_free(link);
    return path;
}

struct page_case {
    const char *name;
    const char *fragment; // appended to the page's address
    bool red, green;      // which squares the picture shows
};

const page_case page_cases[] = {
    {"every_group", "", true, true},
    {"surface_hidden_by_its_label", "#hide=Wireframes", false, true},
    {"traces_hidden_by_their_object_name", "#hide=$drlhol$", true, false},
    {"both_hidden", "#hide=Wireframes,Drillholes", false, false},
};

// The page's camera turned and zoomed through its address (the same camera the mouse
// and the keys move): a quarter turn of the azimuth takes the surface from left of the
// target to below it, and twice as close shows it about four times as large.
TEST(page_camera, turns_and_zooms) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (scripts/setup-debian.sh installs it)";
    std::string path = write_page();
    std::string plain = test_folder() + "/plain.png", turned = test_folder() + "/turned.png",
                closer = test_folder() + "/closer.png";
    ASSERT_EQ(screenshot("file://" + path, plain, 400, 300), 0);
    ASSERT_EQ(screenshot("file://" + path + "#azimuth=90", turned, 400, 300), 0);
    ASSERT_EQ(screenshot("file://" + path + "#zoom=2", closer, 400, 300), 0);
    tally p = count(plain), t = count(turned), z = count(closer);
    EXPECT_LT(p.red_x, 180);
    EXPECT_NEAR(p.red_y, 150, 10);
    EXPECT_NEAR(t.red_x, 200, 10) << "turned a quarter: below the target, not beside it";
    EXPECT_GT(t.red_y, 170);
    EXPECT_NEAR((double)t.red, (double)p.red, 0.1 * p.red) << "turning keeps its size";
    EXPECT_GT(z.red, 3 * p.red) << "twice as close";
}

// The viewer's clip planes travel with the scene: the surface beyond the plane is cut.
TEST(page_camera, clip_planes_cut_as_in_the_viewer) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (scripts/setup-debian.sh installs it)";
    std::string png = test_folder() + "/clipped.png";
    ASSERT_EQ(screenshot("file://" + write_page(true), png, 400, 300), 0);
    tally t = count(png);
    EXPECT_LT(t.red, 20);
    EXPECT_GT(t.green, 8000);
}

class page : public ::testing::TestWithParam<page_case> {};

TEST_P(page, browser_draws_the_groups_shown_where_the_camera_puts_them) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (scripts/setup-debian.sh installs it)";
    static std::string path = write_page();
    const page_case &c = GetParam();
    std::string png = test_folder() + "/" + c.name + ".png";
    ASSERT_EQ(screenshot("file://" + path + c.fragment, png, 400, 300), 0)
        << "see " << test_folder() << "/chromium.log";
    tally t = count(png);
    // Each square covers about 2.5 x 4 of the 8.4 units the 300 rows see: some 12 000 px.
    if (c.red) {
        EXPECT_GT(t.red, 8000);
        EXPECT_LT(t.red_x, 200) << "the surface stands left of the target";
    } else {
        EXPECT_LT(t.red, 20);
    }
    if (c.green) {
        EXPECT_GT(t.green, 8000);
        EXPECT_GT(t.green_x, 200) << "the traces stand right of the target";
    } else {
        EXPECT_LT(t.green, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, page, ::testing::ValuesIn(page_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The page is whole in itself: no address it could fetch, and the scene inside it.
TEST(page_file, holds_the_scene_and_refers_to_nothing_outside) {
    std::ifstream in(write_page());
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    EXPECT_EQ(text.find("://"), std::string::npos);
    EXPECT_EQ(text.find(" src="), std::string::npos);
    EXPECT_EQ(text.find(" href="), std::string::npos);
    EXPECT_NE(text.find("<script id=\"orv-scene\" type=\"application/octet-stream\">"),
              std::string::npos);
    EXPECT_NE(text.find("default-src 'none'"), std::string::npos);
}

} // namespace
