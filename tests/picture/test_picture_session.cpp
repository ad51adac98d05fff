// The picture library with the real viewer: the session starts its own Xvfb (DISPLAY is
// cleared), a small scene of known geometry is fitted, and the PNG is decoded and
// compared with where the fitted camera puts each group and with what the X server shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "picture/orv_picture.h"
#include "parent/orv_scene.h"
#include "tests/support/child_processes.h"
#include "tests/support/png_read.h"
#include "tests/support/private_x_server.h"
#include "tests/support/x11_probe.h"

namespace {

// Colour indices of the test scene.
enum { RED = 1, BLUE, BACKGROUND };
const float palette[] = {0.9f, 0.1f, 0.1f, 0.1f, 0.2f, 0.95f, 0.2f, 0.4f, 0.2f};
const int background_rgb[3] = {51, 102, 51};

// A flat quad at height z from (x0, y0) to (x1, y1), facing up.
void quad(orv_ops *ops, int colour, float x0, float y0, float x1, float y1, float z) {
    orv_op_int(ops, OP_COLOUR_INDEX, colour);
    orv_op(ops, OP_BEGIN_TRIANGLES);
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (const auto &c : corners) {
        orv_op3(ops, OP_NORMAL, 0, 0, 1);
        orv_op3(ops, OP_VECTOR, c[0], c[1], z);
    }
    orv_op(ops, OP_END_TRIANGLES);
}

// Sends one object made by build.
bool send_object(orv_link *link, const char *name, void (*build)(orv_ops *)) {
    orv_ops ops;
    orv_ops_init(&ops);
    build(&ops);
    bool ok = orv_begin_object(link, name) && orv_send_ops(link, &ops) && orv_show(link, name);
    orv_ops_free(&ops);
    return ok;
}

// The ground: a red square 200 x 200 about the origin. The marker: a blue patch at the
// square's east edge, a little above it.
void build_ground(orv_ops *ops) {
    quad(ops, RED, -100, -100, 100, 100, 0);
}
void build_marker(orv_ops *ops) {
    quad(ops, BLUE, 80, -10, 100, 10, 1);
}

const float box_min[3] = {-100, -100, 0}, box_max[3] = {100, 100, 1};

// Sends the plain scene of most tests: the palette, the background, and the object
// build makes as the surfaces, the camera fitted to the box for a 320 x 240 plan view.
// False when a message cannot be sent.
bool send_plan_scene(orv_link *link, void (*build)(orv_ops *)) {
    return orv_colours(link, palette, 3) && orv_background(link, BACKGROUND) &&
           send_object(link, "$wirefm$", build) &&
           orv_fit_sphere(link, box_min, box_max, 0, 0, 1, ORV_DEFAULT_FOV, 320, 240);
}

bool is_red(const unsigned char *p) {
    return p[0] > 100 && p[0] > 2 * p[1] && p[0] > 2 * p[2];
}
bool is_blue(const unsigned char *p) {
    return p[2] > 100 && p[2] > 2 * p[0] && p[2] > 2 * p[1];
}
bool is_background(const unsigned char *p) {
    for (int k = 0; k < 3; k++)
        if (std::abs(p[k] - background_rgb[k]) > 2) return false;
    return true;
}

// A fresh folder for one test's files.
std::string fresh_folder() {
    char name[] = "/tmp/orv-picture-test.XXXXXX";
    // NOTE: no fallback to a shared folder: the fixture removes what its folder holds.
    if (mkdtemp(name) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return name;
}

struct view_case {
    const char *name;
    int width, height;
    float azimuth_deg; // plan view (dip 0) turned by this much
    // Where the blue marker's centre lands, in pixels from the top-left corner.
    int marker_x, marker_y;
};

// Plan views of the square, fitted: the square spans the window's height (the binding
// side of a landscape window), centred, and the marker sits at its east edge, which
// the azimuth turns from the right (0) to the top (90 degrees).
const view_case view_cases[] = {
    {"east_to_the_right", 800, 600, 0, 400 + 270, 300},
    {"east_at_the_top", 800, 600, 90, 400, 300 - 270},
    {"smaller_window", 640, 480, 0, 320 + 216, 240},
};

void PrintTo(const view_case &c, std::ostream *out) {
    *out << c.name;
}

class picture_view : public ::testing::TestWithParam<view_case> {};

TEST_P(picture_view, png_shows_the_groups_where_the_fitted_camera_puts_them) {
    const view_case &c = GetParam();
    // NOTE: a server this program runs for other tests is not the session's.
    std::vector<pid_t> servers_before = live_children("Xvfb");
    unsetenv("DISPLAY");
    std::string folder = fresh_folder();
    std::string png = folder + "/view.png";
    char why[512];
    ASSERT_TRUE(orv_picture_check_output(png.c_str(), why, sizeof why)) << why;
    orv_picture_session *session =
        orv_picture_start(ORV_BINARY, nullptr, c.width, c.height, nullptr);
    ASSERT_NE(session, nullptr) << orv_picture_error();
    EXPECT_TRUE(orv_picture_private_server(session));
    orv_link *link = orv_picture_link(session);
    ASSERT_TRUE(orv_colours(link, palette, 3) && orv_background(link, BACKGROUND) &&
                send_object(link, "$wirefm$", build_ground) &&
                send_object(link, "$axes$", build_marker) &&
                orv_fit_sphere(link, box_min, box_max, c.azimuth_deg * (float)M_PI / 180, 0, 1,
                               ORV_DEFAULT_FOV, c.width, c.height));
    ASSERT_TRUE(orv_picture_take(session, png.c_str())) << orv_picture_error();

    // The same pixels, read from the session's X server by this test on its own, the
    // window found by its title.
    Display *x = XOpenDisplay(orv_picture_display(session));
    ASSERT_NE(x, nullptr);
    x_window_info window;
    ASSERT_TRUE(x_find_window_prefix(x, "ORV", 5000, &window));
    int grab_width = 0, grab_height = 0;
    std::vector<unsigned char> shown;
    ASSERT_TRUE(x_grab(x, window.id, &grab_width, &grab_height, &shown));
    XCloseDisplay(x);
    EXPECT_EQ(orv_picture_end(session), 0);
    // The session's own server (a child of this program) has ended and been collected.
    EXPECT_EQ(live_children("Xvfb"), servers_before);

    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(png_read_rgb(png, &width, &height, &rgb));
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    EXPECT_EQ(grab_width, width);
    EXPECT_EQ(grab_height, height);
    EXPECT_TRUE(rgb == shown) << "the picture differs from what the window shows";

    auto at = [&](int px, int py) { return &rgb[((size_t)py * width + px) * 3]; };
    int half = height / 2, middle = width / 2, side = height / 2; // the square's half size
    EXPECT_TRUE(is_blue(at(c.marker_x, c.marker_y)));
    // The square's middle, and just inside each of its edges.
    const int inside[][2] = {{middle - side / 2, half},
                             {middle + 8 - side, half},
                             {middle - 8 + side, half + side / 2},
                             {middle - side / 2, 8},
                             {middle - side / 2, height - 8}};
    for (const auto &p : inside)
        EXPECT_TRUE(is_red(at(p[0], p[1]))) << "at " << p[0] << "," << p[1];
    // Beyond the square's left and right edges: only the background.
    for (int py = 0; py < height; py += 20) {
        for (int px : {4, middle - side - 8, middle + side + 8, width - 4})
            EXPECT_TRUE(is_background(at(px, py))) << "at " << px << "," << py;
    }
    unlink(png.c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(fitted, picture_view, ::testing::ValuesIn(view_cases),
                         [](const ::testing::TestParamInfo<view_case> &info) {
                             return std::string(info.param.name);
                         });

// Two pictures of one session: the second shows a command sent after the first.
TEST(picture_session, second_picture_follows_the_commands_sent_since_the_first) {
    unsetenv("DISPLAY");
    std::string folder = fresh_folder();
    std::string first = folder + "/first.png", second = folder + "/second.png";
    orv_picture_session *session = orv_picture_start(ORV_BINARY, nullptr, 320, 240, nullptr);
    ASSERT_NE(session, nullptr) << orv_picture_error();
    orv_link *link = orv_picture_link(session);
    ASSERT_TRUE(send_plan_scene(link, build_ground));
    ASSERT_TRUE(orv_picture_take(session, first.c_str())) << orv_picture_error();
    ASSERT_TRUE(orv_hide(link, "$wirefm$") && send_object(link, "$axes$", build_marker));
    ASSERT_TRUE(orv_picture_take(session, second.c_str())) << orv_picture_error();
    // The raw pixels of the same paint, without a file.
    std::vector<unsigned char> raw(320 * 240 * 3);
    int raw_width = 0, raw_height = 0;
    ASSERT_TRUE(orv_picture_pixels(session, raw.data(), (long)raw.size(), &raw_width, &raw_height))
        << orv_picture_error();
    EXPECT_FALSE(orv_picture_pixels(session, raw.data(), 100, &raw_width, &raw_height));
    EXPECT_NE(std::string(orv_picture_error()).find("do not fit"), std::string::npos);
    EXPECT_EQ(orv_picture_end(session), 0);

    int w = 0, h = 0;
    std::vector<unsigned char> a, b;
    ASSERT_TRUE(png_read_rgb(first, &w, &h, &a));
    ASSERT_TRUE(png_read_rgb(second, &w, &h, &b));
    const unsigned char *centre_a = &a[((size_t)(h / 2) * w + w / 2) * 3];
    const unsigned char *centre_b = &b[((size_t)(h / 2) * w + w / 2) * 3];
    EXPECT_TRUE(is_red(centre_a));
    EXPECT_TRUE(is_background(centre_b)) << "the hidden ground still shows";
    const unsigned char *marker = &b[((size_t)(h / 2) * w + w / 2 + 108) * 3];
    EXPECT_TRUE(is_blue(marker));
    EXPECT_EQ(raw_width, w);
    EXPECT_EQ(raw_height, h);
    EXPECT_TRUE(raw == b) << "the raw pixels differ from the picture";
    unlink(first.c_str());
    unlink(second.c_str());
    rmdir(folder.c_str());
}

// A blue square over the whole box: the decoy viewer's scene.
void build_decoy(orv_ops *ops) {
    quad(ops, BLUE, -100, -100, 100, 100, 0);
}

// On an existing display ($DISPLAY, here a server of the test's own), with another orv
// window titled alike kept on top of the stacking order while the session's window
// appears, the picture is of the session's own viewer: its window is told by the
// process id, not by its title or its place in the stack.
TEST(picture_session, on_a_display_the_picture_is_of_its_own_viewer) {
    ASSERT_TRUE(ensure_private_x_server());
    const char *decoy_args[] = {"-geometry", "320x240+400+0", nullptr};
    orv_link *decoy = orv_spawn(ORV_BINARY, decoy_args, "/dev/null");
    ASSERT_NE(decoy, nullptr);
    ASSERT_TRUE(send_plan_scene(decoy, build_decoy));
    view_frame frame;
    ASSERT_TRUE(orv_query_view(decoy, &frame, 10000)); // the decoy's window is up
    Display *x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    x_window_info decoy_window;
    ASSERT_TRUE(x_find_window_prefix(x, "ORV", 5000, &decoy_window));
    std::atomic<bool> raising(true);
    std::thread raiser([&] {
        while (raising) {
            XRaiseWindow(x, decoy_window.id);
            XFlush(x);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::string folder = fresh_folder();
    std::string png = folder + "/own.png";
    orv_picture_session *session = orv_picture_start(ORV_BINARY, nullptr, 320, 240, nullptr);
    raising = false;
    raiser.join();
    XCloseDisplay(x);
    ASSERT_NE(session, nullptr) << orv_picture_error();
    EXPECT_FALSE(orv_picture_private_server(session));
    EXPECT_STREQ(orv_picture_display(session), std::getenv("DISPLAY"));
    orv_link *link = orv_picture_link(session);
    ASSERT_TRUE(send_plan_scene(link, build_ground));
    ASSERT_TRUE(orv_picture_take(session, png.c_str())) << orv_picture_error();
    EXPECT_EQ(orv_picture_end(session), 0);
    orv_quit(decoy);
    int status = -1;
    EXPECT_TRUE(orv_wait(decoy, 10000, &status));
    orv_free(decoy);

    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(png_read_rgb(png, &w, &h, &rgb));
    EXPECT_TRUE(is_red(&rgb[((size_t)(h / 2) * w + w / 2) * 3])) << "the decoy was taken";
    unlink(png.c_str());
    rmdir(folder.c_str());
}

// On a real screen another window may lie over the viewer's: the picture is still what
// the viewer drew, not what covers it.
TEST(picture_session, a_covered_window_still_gives_its_own_picture) {
    ASSERT_TRUE(ensure_private_x_server());
    std::string folder = fresh_folder();
    std::string png = folder + "/covered.png";
    orv_picture_session *session = orv_picture_start(ORV_BINARY, nullptr, 320, 240, nullptr);
    ASSERT_NE(session, nullptr) << orv_picture_error();
    EXPECT_FALSE(orv_picture_private_server(session));
    Display *x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    // A plain white window over the whole of the viewer's, on top of the stack.
    Window cover = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0, 0,
                                       WhitePixel(x, DefaultScreen(x)));
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    XChangeWindowAttributes(x, cover, CWOverrideRedirect, &attributes);
    XMapRaised(x, cover);
    XSync(x, False);

    orv_link *link = orv_picture_link(session);
    ASSERT_TRUE(send_plan_scene(link, build_ground));
    ASSERT_TRUE(orv_picture_take(session, png.c_str())) << orv_picture_error();
    EXPECT_EQ(orv_picture_end(session), 0);
    XDestroyWindow(x, cover);
    XCloseDisplay(x);

    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(png_read_rgb(png, &w, &h, &rgb));
    EXPECT_TRUE(is_red(&rgb[((size_t)(h / 2) * w + w / 2) * 3])) << "the cover was taken";
    EXPECT_TRUE(is_background(&rgb[((size_t)(h / 2) * w + 4) * 3]));
    unlink(png.c_str());
    rmdir(folder.c_str());
}

struct output_case {
    const char *name;
    const char *path; // relative to a fresh folder when it does not start with '/'
    bool ok;
    const char *reason; // part of the message when refused
};

// The folder holds, besides: "plain" (a file), "fifo", "device" (a character device
// like /dev/null, made by the test), "readonly.png" (mode 0444), "link.png" leading to
// "target.png", "dangling.png" leading nowhere, "fifo-link" leading to "fifo".
const output_case output_cases[] = {
    {"new_file", "picture.png", true, ""},
    {"missing_folder", "no/such/folder/picture.png", false, "does not exist"},
    {"folder_in_place_of_file", ".", false, "is a folder"},
    {"file_in_place_of_folder", "plain/picture.png", false, "is not a folder"},
    {"no_permission", "/sys/picture.png", false, "cannot write in the folder"},
    {"empty_name", "", false, "no output file"},
    {"fifo", "fifo", false,
     "fifo: is a FIFO (named pipe), not a regular file; it is left as it is"},
    {"device", "device", false, "device: is a character device, not a regular file"},
    {"read_only_file", "readonly.png", false, "readonly.png: is read-only; the file there is kept"},
    {"symlink_to_a_file", "link.png", true, ""},
    {"dangling_symlink", "dangling.png", false, "dangling.png: is a symbolic link to nowhere.png"},
    {"symlink_to_a_fifo", "fifo-link", false, "is a FIFO (named pipe), not a regular file"},
};

void PrintTo(const output_case &c, std::ostream *out) {
    *out << c.name;
}

class output_check : public ::testing::TestWithParam<output_case> {};

// The type and size of what is at path (0 when nothing is), without following a link.
std::pair<mode_t, off_t> what_is_at(const std::string &path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return {0, 0};
    return {info.st_mode & (S_IFMT | 07777), info.st_size};
}

// The check runs before anything starts and leaves nothing behind either way: every
// special file is as it was.
TEST_P(output_check, refuses_what_cannot_be_written) {
    const output_case &c = GetParam();
    std::string folder = fresh_folder();
    std::string path = c.path[0] == '/' || c.path[0] == 0 ? c.path : folder + "/" + c.path;
    if (std::string(c.path) == ".") path = folder;
    std::ofstream(folder + "/plain") << "not a folder\n";
    std::ofstream(folder + "/target.png") << "an older picture\n";
    std::ofstream(folder + "/readonly.png") << "a picture to keep\n";
    chmod((folder + "/readonly.png").c_str(), 0444);
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("target.png", (folder + "/link.png").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.png", (folder + "/dangling.png").c_str()), 0);
    ASSERT_EQ(symlink("fifo", (folder + "/fifo-link").c_str()), 0);
    // NOTE: a device node of the test's own (the numbers of /dev/null); making one needs
    // root, and without it the device case has nothing to look at.
    bool device = mknod((folder + "/device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const char *names[] = {"plain",    "target.png",   "readonly.png", "fifo",
                           "link.png", "dangling.png", "fifo-link",    "device"};
    if (!device && std::string(c.name) == "device") {
        for (const char *name : names)
            unlink((folder + "/" + name).c_str());
        rmdir(folder.c_str());
        GTEST_SKIP() << "mknod needs root";
    }
    std::vector<std::pair<mode_t, off_t>> before;
    for (const char *name : names)
        before.push_back(what_is_at(folder + "/" + name));
    char why[512] = "";
    EXPECT_EQ(orv_picture_check_output(path.c_str(), why, sizeof why), c.ok ? 1 : 0) << why;
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << why;
    EXPECT_EQ(what_is_at(folder + "/picture.png").first, 0u) << "the check wrote the file";
    for (size_t k = 0; k < before.size(); k++)
        EXPECT_EQ(what_is_at(folder + "/" + names[k]), before[k]) << names[k] << " was changed";
    for (const char *name : names)
        unlink((folder + "/" + name).c_str());
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "the check left a file in the folder";
}

INSTANTIATE_TEST_SUITE_P(paths, output_check, ::testing::ValuesIn(output_cases),
                         [](const ::testing::TestParamInfo<output_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
