// Pictures in memory against the window's: each scene is sent by one function, once to
// the real viewer on a private Xvfb (its window read back through the picture library)
// and once to the in-memory path (orvrender driven through its pipes as orv is, the
// library on the stream's bytes, or on a recording), and the pixels must be the same.
// Then orvrender with no X server to be found or started.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "generic/math/angles.h"
#include "generic/offscreen/orv_render.h"
#include "generic/offscreen/render_child.h"
#include "generic/protocol/op_codes.h"
#include "picture/orv_picture.h"
#include "parent/orv_scene.h"
#include "tests/support/png_read.h"
#include "tools/demo_scene.h"

namespace {

constexpr int W = 320, H = 240;

// A scene sent over a link to a window of width x height; true when every command went.
using scene_sender = bool (*)(orv_link *link, int width, int height);

// Colour indices of the small scenes.
enum { RED = 1, GREEN, BLUE, YELLOW, GREY };
const float palette[] = {0.9f,  0.15f, 0.1f,  0.1f, 0.8f,  0.2f,  0.15f, 0.3f,
                         0.95f, 0.95f, 0.85f, 0.1f, 0.25f, 0.27f, 0.3f};

// The palette, a grey background and the objects in ops, each shown, then the fit.
bool send_objects(orv_link *link, int width, int height, const char *const *names, orv_ops *ops,
                  int count, const float lo[3], const float hi[3]) {
    bool ok = orv_colours(link, palette, 5) && orv_background(link, GREY);
    for (int i = 0; ok && i < count; i++)
        ok = orv_begin_object(link, names[i]) && orv_send_ops(link, &ops[i]) &&
             orv_show(link, names[i]);
    ok = ok && orv_fit_box(link, lo, hi, 0.5f, 0.9f, 1.0f, DEFAULT_FOV, width, height, 0) &&
         orv_redraw(link);
    for (int i = 0; i < count; i++)
        orv_ops_free(&ops[i]);
    return ok;
}

// A 5 x 4 x 2 block model in block mode mode: cells coloured by column, turned about z.
bool send_blocks(orv_link *link, int width, int height, int mode) {
    orv_ops ops;
    orv_ops_init(&ops);
    orv_op_int(&ops, OP_BLOCK_MODE, mode);
    orv_op3(&ops, OP_VECTOR, 1, 1, 1);    // scale
    orv_op3(&ops, OP_VECTOR, 3, 0, 0);    // turn about z
    orv_op3(&ops, OP_VECTOR, 0.3f, 0, 0); // by 0.3 radians
    orv_op3(&ops, OP_BLOCK_SIZE, 9, 9, 4);
    if (mode == 0) orv_op_int(&ops, OP_POINT_SIZE, 5);
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 2; k++) {
                orv_op_int(&ops, OP_COLOUR_INDEX, 1 + (i + j + k) % 4);
                orv_op3(&ops, OP_BLOCK_CENTRE, 10.0f * i, 10.0f * j, 5.0f * k);
            }
    orv_op(&ops, OP_END_BLOCK_MODE);
    const char *names[] = {"$mblock$"};
    const float lo[3] = {-5, -5, -2}, hi[3] = {45, 35, 7};
    return send_objects(link, width, height, names, &ops, 1, lo, hi);
}
bool send_points(orv_link *link, int width, int height) {
    return send_blocks(link, width, height, 0);
}
bool send_crosses(orv_link *link, int width, int height) {
    return send_blocks(link, width, height, 1);
}
bool send_boxes(orv_link *link, int width, int height) {
    return send_blocks(link, width, height, 2);
}

// A lit, filled quad from (x0, y0) to (x1, y1) at height z in colour.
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

// Lines with static and dynamic labels, Latin-1 glyphs among them.
bool send_labels(orv_link *link, int width, int height) {
    orv_ops ops;
    orv_ops_init(&ops);
    orv_op_int(&ops, OP_COLOUR_INDEX, YELLOW);
    orv_op(&ops, OP_BEGIN_SEGMENTS);
    orv_op3(&ops, OP_VECTOR, 0, 0, 0);
    orv_op3(&ops, OP_VECTOR, 100, 0, 0);
    orv_op3(&ops, OP_VECTOR, 0, 0, 0);
    orv_op3(&ops, OP_VECTOR, 0, 60, 0);
    orv_op(&ops, OP_END_SEGMENTS);
    orv_op3(&ops, OP_STATIC_TEXT_POSITION, 100, 0, 0);
    orv_op_text(&ops, OP_STATIC_TEXT, "East 24800");
    orv_op_int(&ops, OP_COLOUR_INDEX, GREEN);
    orv_op3(&ops, OP_STATIC_TEXT_POSITION, 0, 60, 0);
    orv_op_text(&ops, OP_STATIC_TEXT, "North \xC5s \xE9t\xE9 \xB0\xB1\xBD");
    orv_op3(&ops, OP_DYNAMIC_TEXT_POSITION, 50, 30, 0);
    orv_op_text(&ops, OP_DYNAMIC_TEXT, "PDD001 ~!@#$%^&*()_+{}|:\"<>?");
    const char *names[] = {"$axes$"};
    const float lo[3] = {0, 0, -5}, hi[3] = {100, 60, 5};
    return send_objects(link, width, height, names, &ops, 1, lo, hi);
}

// The labels, then a view query, which the in-memory path answers as the viewer does.
bool send_labels_and_query(orv_link *link, int width, int height) {
    view_frame frame;
    return send_labels(link, width, height) && orv_query_view(link, &frame, 20000) == 1;
}

// An opaque red floor and a green sheet above it drawn in the blended pass at 0.4 alpha.
bool send_transparency(orv_link *link, int width, int height) {
    orv_ops ops[2];
    orv_ops_init(&ops[0]);
    orv_ops_init(&ops[1]);
    quad(&ops[0], RED, 0, 0, 100, 100, 0);
    quad(&ops[1], GREEN, 30, 30, 130, 130, 10);
    const char *names[] = {"$other$", "$wirefm$"};
    const float lo[3] = {0, 0, 0}, hi[3] = {130, 130, 10};
    return send_objects(link, width, height, names, ops, 2, lo, hi) &&
           orv_transparency(link, 0.4f) && orv_object_mode(link, "$wirefm$", 2) && orv_redraw(link);
}

// A blue floor cut by two clip planes (x < 70, y > 20).
bool send_clip_planes(orv_link *link, int width, int height) {
    orv_ops ops;
    orv_ops_init(&ops);
    quad(&ops, BLUE, 0, 0, 100, 100, 0);
    const char *names[] = {"$other$"};
    const float lo[3] = {0, 0, 0}, hi[3] = {100, 100, 1};
    const double planes[2][4] = {{-1, 0, 0, 70}, {0, 1, 0, -20}};
    return send_objects(link, width, height, names, &ops, 1, lo, hi) &&
           orv_clip_planes(link, planes, 2) && orv_redraw(link);
}

// The overlay over a floor: a text and a marker at world points, a line between two, a
// text at a window pixel.
bool send_overlay_items(orv_link *link, int width, int height) {
    orv_ops ops;
    orv_ops_init(&ops);
    quad(&ops, BLUE, 0, 0, 100, 100, 0);
    const char *names[] = {"$wirefm$"};
    const float lo[3] = {0, 0, 0}, hi[3] = {100, 100, 1};
    overlay_item items[4] = {};
    items[0] = {OVERLAY_TEXT, YELLOW, 0, 10, -4, OVERLAY_WORLD, {50, 50, 0}, {0, 0, 0}, 0, ""};
    const char text[] = "block centre 50 50 0\nAU=1.25 ROCK=ox";
    items[0].length = (int32_t)sizeof text - 1;
    std::memcpy(items[0].text, text, sizeof text);
    items[1] = {OVERLAY_MARKER, YELLOW, 7, 0, 0, OVERLAY_WORLD, {50, 50, 0}, {50, 50, 0}, 0, ""};
    items[2] = {OVERLAY_LINE, GREEN, 2, 0, 0, OVERLAY_WORLD, {10, 10, 0}, {90, 70, 0}, 0, ""};
    items[3] = {OVERLAY_TEXT, GREEN, 0, 0, 0, OVERLAY_WINDOW, {8, 16, 0}, {0, 0, 0}, 4, "keys"};
    return orv_events_with_overlay(link, 0) &&
           send_objects(link, width, height, names, &ops, 1, lo, hi) &&
           orv_overlay(link, items, 4) && orv_redraw(link);
}

bool send_demo(orv_link *link, int width, int height) {
    demo_camera camera = demo_default_camera();
    return demo_send_scene(link, &camera, width, height, nullptr) == 1;
}

// A file name of this test's own in the temporary folder.
std::string temp_path(const std::string &stem) {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/orv_memory_" + std::to_string(getpid()) +
           "_" + stem;
}

std::string size_text(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The window's pixels: the real viewer on a private Xvfb, read back from the X server.
bool window_pixels(scene_sender send, int width, int height, std::vector<unsigned char> *rgb) {
    const char *args[] = {nullptr};
    orv_picture_session *session = orv_picture_start(ORV_BINARY, args, width, height, nullptr);
    if (!session) {
        ADD_FAILURE() << orv_picture_error();
        return false;
    }
    rgb->assign((size_t)width * height * 3, 0);
    int w = 0, h = 0;
    bool ok = send(orv_picture_link(session), width, height) &&
              orv_picture_pixels(session, rgb->data(), (long)rgb->size(), &w, &h) && w == width &&
              h == height;
    if (!ok) ADD_FAILURE() << "window picture: " << orv_picture_error();
    orv_picture_end(session);
    return ok;
}

// Runs a child through its pipes: send, then the end of its input, then its status.
bool drive_child(const char *binary, const char *const *args, scene_sender send, int width,
                 int height, int *status) {
    orv_link *link = orv_spawn(binary, args, nullptr);
    if (!link) return false;
    bool sent = send(link, width, height);
    orv_close_input(link);
    bool ended = orv_wait(link, 60000, status) == 1;
    if (!ended) orv_kill(link);
    orv_free(link);
    return sent && ended;
}

// The in-memory pixels from orvrender, driven through its pipes as the viewer is.
bool orvrender_pixels(scene_sender send, int width, int height, std::vector<unsigned char> *rgb) {
    std::string png = temp_path("orvrender.png");
    orv_link *link = orv_render_child_start(ORVRENDER_BINARY, png.c_str(), width, height, nullptr);
    if (!link) return false;
    bool sent = send(link, width, height);
    char why[256];
    bool ok = orv_render_child_finish(link, 60000, why, sizeof why) == 1;
    if (!ok) ADD_FAILURE() << why;
    int w = 0, h = 0;
    ok = ok && sent && png_read_rgb(png, &w, &h, rgb) && w == width && h == height;
    std::remove(png.c_str());
    return ok;
}

// The bytes a parent writes for the scene, caught by a child that only stores them.
std::string stream_bytes(scene_sender send, int width, int height) {
    std::string path = temp_path("stream.bin");
    std::string script = "exec cat > '" + path + "'";
    const char *args[] = {"-c", script.c_str(), nullptr};
    int status = -1;
    // NOTE: the view query of a scene finds no answer here and times out; what matters
    // is that its bytes were written.
    drive_child("/bin/sh", args, send, width, height, &status);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// Pixels that differ, with the first one's place for the message.
long count_differences(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b,
                       int width, std::string *first) {
    long n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
        if (n++ == 0) {
            size_t p = i / 3;
            *first = "(" + std::to_string(p % width) + ", " + std::to_string(p / width) +
                     "): window " + std::to_string(a[i]) + "," + std::to_string(a[i + 1]) + "," +
                     std::to_string(a[i + 2]) + " memory " + std::to_string(b[i]) + "," +
                     std::to_string(b[i + 1]) + "," + std::to_string(b[i + 2]);
        }
    }
    return n;
}

// Distinct colours in a picture: a picture of one colour would match anything blank.
int colour_count(const std::vector<unsigned char> &rgb) {
    std::vector<unsigned> seen;
    for (size_t i = 0; i + 2 < rgb.size() && seen.size() < 64; i += 3) {
        unsigned c = (unsigned)rgb[i] << 16 | (unsigned)rgb[i + 1] << 8 | rgb[i + 2];
        bool known = false;
        for (unsigned s : seen)
            known = known || s == c;
        if (!known) seen.push_back(c);
    }
    return (int)seen.size();
}

void expect_same_pixels(const std::vector<unsigned char> &window,
                        const std::vector<unsigned char> &memory, int width) {
    ASSERT_EQ(window.size(), memory.size());
    std::string first;
    EXPECT_EQ(count_differences(window, memory, width, &first), 0) << "first at " << first;
    EXPECT_GE(colour_count(window), 2) << "the scene drew nothing to compare";
}

struct scene_case {
    const char *name;
    scene_sender send;
};
void PrintTo(const scene_case &c, std::ostream *os) {
    *os << c.name;
}

class MemoryMatchesWindow : public ::testing::TestWithParam<scene_case> {
  protected:
    static void SetUpTestSuite() {
        // NOTE: the window pictures on a private Xvfb of their own, never the user's screen.
        unsetenv("DISPLAY");
    }
};

} // namespace

// orvrender fed the scene through its pipes, as a parent feeds orv.
TEST_P(MemoryMatchesWindow, OrvrenderOnThePipesDrawsTheWindowsPixels) {
    std::vector<unsigned char> window, memory;
    ASSERT_TRUE(window_pixels(GetParam().send, W, H, &window));
    ASSERT_TRUE(orvrender_pixels(GetParam().send, W, H, &memory));
    expect_same_pixels(window, memory, W);
}

INSTANTIATE_TEST_SUITE_P(Scenes, MemoryMatchesWindow,
                         ::testing::Values(scene_case{"demo", send_demo},
                                           scene_case{"block_points", send_points},
                                           scene_case{"block_crosses", send_crosses},
                                           scene_case{"block_boxes", send_boxes},
                                           scene_case{"labels", send_labels_and_query},
                                           scene_case{"transparency", send_transparency},
                                           scene_case{"clip_planes", send_clip_planes},
                                           scene_case{"overlay", send_overlay_items}),
                         [](const ::testing::TestParamInfo<scene_case> &info) {
                             return std::string(info.param.name);
                         });

// The library on the bytes a parent writes, in the process itself.
TEST(MemoryPictures, StreamBytesInTheLibraryDrawTheWindowsPixels) {
    unsetenv("DISPLAY");
    std::string bytes = stream_bytes(send_boxes, W, H);
    ASSERT_GT(bytes.size(), 1000u);
    std::vector<unsigned char> window, memory((size_t)W * H * 3);
    ASSERT_TRUE(window_pixels(send_boxes, W, H, &window));
    ASSERT_EQ(orv_render_stream_pixels(bytes.data(), (long)bytes.size(), W, H, memory.data()), 1)
        << orv_render_error();
    expect_same_pixels(window, memory, W);
    // A second picture in the same process starts from the viewer's start-up state.
    std::vector<unsigned char> again((size_t)W * H * 3);
    ASSERT_EQ(orv_render_stream_pixels(bytes.data(), (long)bytes.size(), W, H, again.data()), 1);
    EXPECT_EQ(memory, again);
}

// The demo's recording (orvdemo --record): orvshot's window picture and the library's.
TEST(MemoryPictures, DemoRecordingDrawsWhatOrvshotShows) {
    unsetenv("DISPLAY");
    std::string recording = temp_path("demo.orv"), window_png = temp_path("window.png"),
                memory_png = temp_path("memory.png");
    std::string size = size_text(640, 480);
    std::string record = std::string(ORVDEMO_BINARY) + " --record '" + recording + "' --size " +
                         size + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(record.c_str()), 0);
    std::string shot = std::string(ORVSHOT_BINARY) + " '" + recording + "' --output '" +
                       window_png + "' --size " + size + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(shot.c_str()), 0);
    ASSERT_EQ(orv_render_recording(recording.c_str(), 640, 480, memory_png.c_str()), 1)
        << orv_render_error();
    std::vector<unsigned char> window, memory;
    int w = 0, h = 0;
    ASSERT_TRUE(png_read_rgb(window_png, &w, &h, &window));
    ASSERT_TRUE(png_read_rgb(memory_png, &w, &h, &memory));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    expect_same_pixels(window, memory, 640);
    for (const std::string &p : {recording, window_png, memory_png})
        std::remove(p.c_str());
}

namespace {

// Runs argv with nothing of an X server in reach: no DISPLAY, no XAUTHORITY, and a PATH
// of one empty folder, so no Xvfb can be found or started. Standard input from
// input_path, output and errors into files; the exit status, or -1.
int run_without_x(const std::vector<std::string> &argv, const std::string &input_path,
                  std::string *out, std::string *err) {
    std::string empty = temp_path("empty_path");
    mkdir(empty.c_str(), 0700);
    std::string out_path = temp_path("child.out"), err_path = temp_path("child.err");
    std::vector<std::string> env_text = {"PATH=" + empty, "HOME=" + empty, "LANG=C"};
    std::vector<char *> args, env;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env_text)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        status = WEXITSTATUS(status);
    else
        status = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (auto [path, text] : {std::pair{out_path, out}, std::pair{err_path, err}}) {
        std::ifstream in(path);
        text->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
    }
    rmdir(empty.c_str());
    return status;
}

} // namespace

// No X server to be found or started: the window's path says so, and orvrender draws the
// labels (the font needs no display) from its standard input and from the viewer's
// recording of the same scene, the pixels the library draws in this process.
TEST(MemoryPictures, OrvrenderDrawsWithNoXServerInReach) {
    unsetenv("DISPLAY");
    std::string bytes = stream_bytes(send_labels, W, H);
    ASSERT_GT(bytes.size(), 100u);
    std::string stream_path = temp_path("labels.bin");
    {
        std::ofstream out(stream_path, std::ios::binary);
        out << bytes;
    }
    std::vector<unsigned char> expected((size_t)W * H * 3);
    ASSERT_EQ(orv_render_stream_pixels(bytes.data(), (long)bytes.size(), W, H, expected.data()), 1)
        << orv_render_error();
    ASSERT_GE(colour_count(expected), 3);
    std::string out, err, size = size_text(W, H);

    // The environment really has no X server: the window's picture cannot be made.
    std::string window_png = temp_path("no_x_window.png");
    EXPECT_EQ(run_without_x(
                  {ORVDEMO_BINARY, "--output", window_png, "--size", size, "--render", "window"},
                  "/dev/null", &out, &err),
              1);
    EXPECT_NE(err.find("Xvfb"), std::string::npos) << err;
    struct stat info;
    EXPECT_NE(stat(window_png.c_str(), &info), 0);

    // The stream on standard input, as a parent writes it.
    std::string png = temp_path("no_x_stream.png");
    ASSERT_EQ(
        run_without_x({ORVRENDER_BINARY, "--output", png, "--size", size}, stream_path, &out, &err),
        0)
        << err;
    std::vector<unsigned char> drawn;
    int w = 0, h = 0;
    ASSERT_TRUE(png_read_rgb(png, &w, &h, &drawn));
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(err, png + "\n");
    std::remove(png.c_str());
    std::remove(stream_path.c_str());

    // A recording of the same scene, made by the viewer (orv -s) where there is a server.
    std::string recording = temp_path("labels.orv");
    const char *record_args[] = {"-s", recording.c_str(), nullptr};
    orv_picture_session *session = orv_picture_start(ORV_BINARY, record_args, W, H, nullptr);
    ASSERT_NE(session, nullptr) << orv_picture_error();
    EXPECT_TRUE(send_labels(orv_picture_link(session), W, H));
    EXPECT_EQ(orv_picture_end(session), 0);
    ASSERT_EQ(run_without_x({ORVRENDER_BINARY, recording, "--output", png, "--size", size},
                            "/dev/null", &out, &err),
              0)
        << err;
    EXPECT_EQ(out, png + "\n");
    ASSERT_TRUE(png_read_rgb(png, &w, &h, &drawn));
    EXPECT_EQ(drawn, expected);
    std::remove(png.c_str());
    std::remove(recording.c_str());
}

// Refusals: a bad size or output, a recording that cannot be read, each with its reason
// and no file left behind.
TEST(MemoryPictures, RefusalsNameTheirReasonAndLeaveNoFile) {
    const std::string dir = temp_path("refusals");
    mkdir(dir.c_str(), 0700);
    const std::string missing = dir + "/missing.orv", png = dir + "/out.png";
    const std::string deep = dir + "/no/such.png";
    std::vector<unsigned char> rgb(16 * 16 * 3);
    struct refusal {
        const char *what;
        std::function<int()> call;
        const char *reason;
    };
    const refusal cases[] = {
        {"zero width", [&] { return orv_render_recording(missing.c_str(), 0, 16, png.c_str()); },
         "1 to 8192"},
        {"too high",
         [&] { return orv_render_recording_pixels(missing.c_str(), 16, 9000, rgb.data()); },
         "1 to 8192"},
        {"missing recording",
         [&] { return orv_render_recording(missing.c_str(), 16, 16, png.c_str()); },
         "cannot read the recording"},
        {"folder as output", [&] { return orv_render_check_output(dir.c_str()); },
         "not a regular file"},
        {"missing folder", [&] { return orv_render_check_output(deep.c_str()); },
         "cannot be written"},
        {"folder written over",
         [&] { return orv_render_write_png(dir.c_str(), rgb.data(), 16, 16); },
         "not a regular file"},
    };
    for (const refusal &r : cases) {
        EXPECT_EQ(r.call(), 0) << r.what;
        EXPECT_NE(std::string(orv_render_error()).find(r.reason), std::string::npos)
            << r.what << ": " << orv_render_error();
    }
    struct stat info;
    EXPECT_NE(stat(png.c_str(), &info), 0);
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "something was left in the folder";
}

// orvrender's command line: each case's exit status and what it says, and no picture
// where it fails.
TEST(MemoryPictures, OrvrenderCommandLine) {
    const std::string png = temp_path("cli.png"), missing = temp_path("missing.orv");
    const std::string folder = temp_path("cli_folder");
    mkdir(folder.c_str(), 0700);
    struct cli_case {
        std::vector<std::string> args;
        int status;
        const char *says; // on standard output for status 0, else on standard error
    };
    const cli_case cases[] = {
        {{"--help"}, 0, "Usage: orvrender"},
        {{"--version"}, 0, "orvrender "},
        {{"--frobnicate", "--output", png}, 2, "unknown option '--frobnicate'"},
        {{"rec.orv"}, 2, "--output FILE.png is needed"},
        {{"--output"}, 2, "option '--output' needs a value"},
        {{"--output", png, "--size", "10x10"},
         2,
         "option '--size' wants WxH from 16x16 to 8192x8192, not '10x10'"},
        {{"a.orv", "b.orv", "--output", png}, 2, "one recording only"},
        {{missing, "--output", png}, 1, "cannot read the recording"},
        {{missing, "--output", folder}, 1, "not a regular file"},
        {{missing, "--output", folder + "/no/such.png"}, 1, "cannot be written"},
    };
    for (const cli_case &c : cases) {
        std::vector<std::string> argv = {ORVRENDER_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_EQ(run_without_x(argv, "/dev/null", &out, &err), c.status);
        EXPECT_NE((c.status == 0 ? out : err).find(c.says), std::string::npos) << out << err;
        struct stat info;
        EXPECT_NE(stat(png.c_str(), &info), 0);
    }
    EXPECT_EQ(rmdir(folder.c_str()), 0);
}
