// orvdemo --output, orvopen --output and orvshot run as child processes without a display,
// drawing in memory (orvrender in the viewer's place) and in the viewer's window on a
// private Xvfb: the pictures they write, the failures they report, the output rules and
// the stops, and that no X server or renderer they started outlives them.
// This program is the subreaper of everything it starts, so a server left behind by a
// tool becomes its child and is seen.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "parent/orv_scene.h"
#include "tests/support/child_processes.h"
#include "tests/support/png_read.h"
#include "tools/open/open_colours.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct tool_result {
    int status; // exit code, 128 + signal, or -1 on time-out
    std::string out, err;
};

std::string read_whole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder for one case.
std::string fresh_folder() {
    char name[] = "/tmp/orv-picture-tools.XXXXXX";
    // NOTE: no fallback to a shared folder: the fixture removes what its folder holds.
    if (mkdtemp(name) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return name;
}

// The names in a folder, without . and ..
std::vector<std::string> folder_entries(const std::string &folder) {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

void remove_folder(const std::string &folder) {
    for (const std::string &name : folder_entries(folder)) {
        chmod((folder + "/" + name).c_str(), 0644);
        unlink((folder + "/" + name).c_str());
    }
    rmdir(folder.c_str());
}

// How a case changes the tool's environment: no display, and then no Xvfb either, or
// the temporary folder ($TMPDIR) pointed at the case's folder.
enum environment { NO_DISPLAY, NO_DISPLAY_NO_XVFB, NO_DISPLAY_TMPDIR_HERE };

// Starts a tool with args, DISPLAY unset (and PATH emptied of Xvfb when asked), its
// output in files of the folder, the descriptors in closed closed, and the size of the
// files it writes limited to file_limit bytes when that is above 0; the pid.
pid_t start_tool(const std::vector<std::string> &args, environment env, const std::string &folder,
                 const std::vector<int> &closed = {}, long file_limit = 0) {
    std::string out = folder + "/.stdout", err = folder + "/.stderr";
    pid_t child = fork();
    if (child == 0) {
        unsetenv("DISPLAY");
        if (env == NO_DISPLAY_NO_XVFB) {
            // NOTE: nothing names or reaches an X server, and none can be started.
            setenv("PATH", "/nonexistent", 1);
            unsetenv("XAUTHORITY");
            unsetenv("WAYLAND_DISPLAY");
        }
        if (env == NO_DISPLAY_TMPDIR_HERE) setenv("TMPDIR", folder.c_str(), 1);
        // NOTE: a write past a file-size limit then fails with EFBIG instead of ending
        // the tool, as a full disk makes it fail.
        signal(SIGXFSZ, SIG_IGN);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        close(o);
        close(e);
        for (int fd : closed)
            close(fd);
        if (file_limit > 0) {
            rlimit limit = {(rlim_t)file_limit, (rlim_t)file_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Waits for the tool; its status and output (which are then removed from the folder).
tool_result finish_tool(pid_t child, const std::string &folder, int timeout_ms = 90000) {
    tool_result result{-1, "", ""};
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (clock_type::now() < end) {
        if (waitpid(child, &status, WNOHANG) == child) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (result.status == -1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    result.out = read_whole(folder + "/.stdout");
    result.err = read_whole(folder + "/.stderr");
    unlink((folder + "/.stdout").c_str());
    unlink((folder + "/.stderr").c_str());
    return result;
}

tool_result run_tool(const std::vector<std::string> &args, environment env,
                     const std::string &folder, const std::vector<int> &closed = {}) {
    return finish_tool(start_tool(args, env, folder, closed), folder);
}

// This program's live processes named name (started, directly or through a tool that
// has ended, by this test), polled until there are none; the ones left behind.
std::vector<pid_t> left_behind(const char *name, int timeout_ms = 5000) {
    return children_left_behind(name, timeout_ms);
}

// Writes an executable shell script.
std::string script(const std::string &folder, const char *name, const char *body) {
    std::string path = folder + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
}

// The two ways a tool draws its picture, as --render names them.
const char *const render_paths[] = {"memory", "window"};

// args with the way to draw named.
std::vector<std::string> rendered(std::vector<std::string> args, const char *path) {
    args.insert(args.end(), {"--render", path});
    return args;
}

class picture_tools : public ::testing::Test {
  protected:
    void SetUp() override {
        // NOTE: orphans of the tools become this program's children, so a server a tool
        // failed to end is found by its parent id.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        folder = fresh_folder();
    }
    void TearDown() override {
        EXPECT_TRUE(left_behind("Xvfb").empty()) << "an X server outlived its tool";
        EXPECT_TRUE(left_behind("orvrender").empty()) << "a renderer outlived its tool";
        remove_folder(folder);
    }
    std::string folder;
};

// The most common colour of a picture (its background) and the box of the pixels that
// differ from it, as shares of the picture's width and height; only the columns left of
// left_of count when it is given.
void drawn_extent(const std::vector<unsigned char> &rgb, int width, int height,
                  double *share_across, double *share_up, int left_of = -1) {
    std::vector<int> histogram(1 << 18, 0);
    int best = 0, best_key = 0;
    auto key_of = [&](size_t i) {
        // NOTE: six bits a channel tell the flat background from everything drawn.
        return (rgb[i] >> 2) << 12 | (rgb[i + 1] >> 2) << 6 | (rgb[i + 2] >> 2);
    };
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        int key = key_of(i);
        if (++histogram[key] > best) best = histogram[key], best_key = key;
    }
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < (left_of < 0 ? width : left_of); x++) {
            if (key_of(((size_t)y * width + x) * 3) == best_key) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    *share_across = x1 >= x0 ? (double)(x1 - x0 + 1) / width : 0;
    *share_up = y1 >= y0 ? (double)(y1 - y0 + 1) / height : 0;
}

// Pixels close to a colour.
int pixels_near(const std::vector<unsigned char> &rgb, const int want[3], int tolerance) {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (std::abs(rgb[i] - want[0]) <= tolerance &&
            std::abs(rgb[i + 1] - want[1]) <= tolerance &&
            std::abs(rgb[i + 2] - want[2]) <= tolerance)
            n++;
    }
    return n;
}

TEST_F(picture_tools, demo_picture_is_the_size_asked_and_shows_the_scene) {
    struct size_case {
        std::vector<std::string> size_args;
        int width, height;
    };
    const size_case cases[] = {
        {{}, 800, 600}, {{"--size", "640x400"}, 640, 400}, {{"--size=500x700"}, 500, 700}};
    for (const char *path : render_paths)
        for (const size_case &c : cases) {
            SCOPED_TRACE(path);
            std::string png = folder + "/demo.png";
            std::vector<std::string> args = {ORVDEMO_BINARY, "--output", png};
            args.insert(args.end(), c.size_args.begin(), c.size_args.end());
            tool_result r = run_tool(rendered(args, path), NO_DISPLAY, folder);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, png + "\n");
            int w = 0, h = 0;
            std::vector<unsigned char> rgb;
            ASSERT_TRUE(png_read_rgb(png, &w, &h, &rgb));
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            // The fitted scene fills most of the window: what is drawn spans nearly the whole
            // binding side and most of the other.
            double across = 0, up = 0;
            drawn_extent(rgb, w, h, &across, &up);
            EXPECT_GT(std::max(across, up), 0.85) << w << "x" << h;
            EXPECT_GT(std::min(across, up), 0.5) << w << "x" << h;
            // The grade ramp's five colours, blue to red: the legend's swatches and the cells.
            for (int band = 0; band < 5; band++) {
                float c[3];
                orv_ramp_rgb(band / 4.0, c);
                const int want[3] = {(int)(c[0] * 255 + 0.5f), (int)(c[1] * 255 + 0.5f),
                                     (int)(c[2] * 255 + 0.5f)};
                EXPECT_GT(pixels_near(rgb, want, 40), 60) << "band " << band;
            }
            // Nothing but the picture in the folder: no temporary file is left.
            EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"demo.png"});
            unlink(png.c_str());
        }
}

// A tool started with some of its standard descriptors closed still takes its picture:
// the pipes it makes then take those numbers, and must not be lost when the X server's
// standard descriptors are set up.
TEST_F(picture_tools, demo_picture_is_taken_with_standard_descriptors_closed) {
    const std::vector<int> cases[] = {{0}, {0, 2}, {2}};
    for (const char *path : render_paths)
        for (const std::vector<int> &closed : cases) {
            std::string png = folder + "/demo.png";
            SCOPED_TRACE(std::string(path) + ", closed: " + ::testing::PrintToString(closed));
            tool_result r =
                run_tool(rendered({ORVDEMO_BINARY, "--output", png, "--size", "320x240"}, path),
                         NO_DISPLAY, folder, closed);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, png + "\n");
            int w = 0, h = 0;
            std::vector<unsigned char> rgb;
            EXPECT_TRUE(png_read_rgb(png, &w, &h, &rgb));
            EXPECT_EQ(w, 320);
            EXPECT_EQ(h, 240);
            unlink(png.c_str());
        }
}

// orvopen on the sample files: the picture's path on standard output, and the data
// filling most of the window with the legends in a column beside it, the same pixels in
// memory as in the window.
TEST_F(picture_tools, open_picture_prints_its_path_and_the_data_fills_the_window) {
    const std::string dir = std::string(ORV_SOURCE_DIR) + "/samples/";
    std::string png = folder + "/open.png";
    std::vector<std::vector<unsigned char>> pictures;
    for (const char *path : render_paths) {
        SCOPED_TRACE(path);
        tool_result r =
            run_tool(rendered({ORVOPEN_BINARY, "--output", png, "--size", "800x600",
                               dir + "pit.obj", dir + "collars.csv", dir + "surveys.csv",
                               dir + "assays.csv", dir + "blocks.csv", dir + "points.xyz"},
                              path),
                     NO_DISPLAY, folder);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, png + "\n");
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(png_read_rgb(png, &w, &h, &rgb));
        ASSERT_EQ(w, 800);
        ASSERT_EQ(h, 600);
        double across = 0, up = 0;
        drawn_extent(rgb, w, h, &across, &up);
        EXPECT_GT(across, 0.85);
        // NOTE: the legends take at most the right quarter; what is drawn left of it is
        // the data with its axes, which must not sit small in a corner.
        double data_across = 0, data_up = 0;
        drawn_extent(rgb, w, h, &data_across, &data_up, w * 3 / 4);
        EXPECT_GT(data_across, 0.6);
        EXPECT_GT(data_up, 0.6);
        EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"open.png"});
        pictures.push_back(rgb);
    }
    // Surfaces, holes with their names, cells, points, axes and legends: the same pixels
    // drawn in memory as in the window.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the picture in memory differs from the window's";
}

// The demo's recording, drawn by orvshot in memory and replayed on a server of its own,
// gives the very picture the demo itself took in its window, and so does the demo's own
// picture made in memory.
TEST_F(picture_tools, shot_of_the_demo_recording_equals_the_demo_picture) {
    std::string live = folder + "/live.png", recording = folder + "/demo.orv";
    tool_result made =
        run_tool({ORVDEMO_BINARY, "--record", recording, "--output", live, "--size", "400x300"},
                 NO_DISPLAY, folder);
    ASSERT_EQ(made.status, 0) << made.err;
    int w1 = 0, h1 = 0;
    std::vector<unsigned char> a;
    ASSERT_TRUE(png_read_rgb(live, &w1, &h1, &a));
    for (const char *path : render_paths) {
        SCOPED_TRACE(path);
        std::string shot = folder + "/shot-" + path + ".png",
                    demo = folder + "/demo-" + path + ".png";
        tool_result r = run_tool(
            rendered({ORVSHOT_BINARY, recording, "--output", shot, "--size=400x300"}, path),
            NO_DISPLAY, folder);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, shot + "\n");
        r = run_tool(rendered({ORVDEMO_BINARY, "--output", demo, "--size", "400x300"}, path),
                     NO_DISPLAY, folder);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &file : {shot, demo}) {
            int w2 = 0, h2 = 0;
            std::vector<unsigned char> b;
            ASSERT_TRUE(png_read_rgb(file, &w2, &h2, &b));
            EXPECT_EQ(w2, 400);
            EXPECT_EQ(h2, 300);
            EXPECT_TRUE(a == b) << file << " differs from the live window's picture";
        }
    }
}

// Which ways of drawing a case runs with: the ones that start a viewer (a stand-in, or
// none to be had) or read its window's paint are the window's alone.
enum { ON_MEMORY = 1, ON_WINDOW = 2, ON_BOTH = 3 };

// With no X server to be found or started (no $DISPLAY, no Xvfb on the search path),
// every tool still writes its picture, drawn in memory by default: of the size asked,
// the scene filling the window, the demo's grade colours in it.
TEST_F(picture_tools, every_tool_draws_its_picture_with_no_x_server_at_all) {
    std::string recording = folder + "/demo.orv";
    tool_result made =
        run_tool({ORVDEMO_BINARY, "--record", recording, "--size", "320x240"}, NO_DISPLAY, folder);
    ASSERT_EQ(made.status, 0) << made.err;
    std::ofstream(folder + "/points.xyz") << "0 0 0 1\n10 0 0 2\n10 10 0 3\n0 10 5 4\n";
    const struct {
        std::vector<std::string> args;
        bool demo; // the demo's scene, with its grade ramp
    } cases[] = {
        {{ORVDEMO_BINARY, "--size", "320x240"}, true},
        {{ORVSHOT_BINARY, recording, "--size", "320x240"}, true},
        {{ORVOPEN_BINARY, folder + "/points.xyz", "--size", "320x240"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::string png = folder + "/x.png";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", png});
        tool_result r = run_tool(args, NO_DISPLAY_NO_XVFB, folder);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, png + "\n");
        EXPECT_EQ(r.err, "");
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(png_read_rgb(png, &w, &h, &rgb));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        double across = 0, up = 0;
        drawn_extent(rgb, w, h, &across, &up);
        EXPECT_GT(std::max(across, up), c.demo ? 0.85 : 0.5);
        // The grade ramp's five bands in the demo (legend and cells), the two ends of
        // orvopen's default value ramp in the points' legend.
        std::vector<double> stops =
            c.demo ? std::vector<double>{0, 0.25, 0.5, 0.75, 1} : std::vector<double>{0, 1};
        for (double at : stops) {
            float colour[3];
            if (c.demo)
                orv_ramp_rgb(at, colour);
            else
                open_ramp_rgb(RAMP_EVEN, at, colour);
            const int want[3] = {(int)(colour[0] * 255 + 0.5f), (int)(colour[1] * 255 + 0.5f),
                                 (int)(colour[2] * 255 + 0.5f)};
            EXPECT_GT(pixels_near(rgb, want, 40), c.demo ? 20 : 40) << "ramp at " << at;
        }
        unlink(png.c_str());
    }
    EXPECT_TRUE(left_behind("Xvfb").empty());
}

struct failure_case {
    const char *name;
    // The command; FOLDER stands for the case's folder, FAKE for a stand-in viewer, LONE
    // for a copy of orvdemo with no orvrender beside it.
    std::vector<std::string> args;
    const char *fake_viewer; // body of the stand-in viewer script, or nullptr
    environment env;
    int status;            // expected exit status; 0 means "any non-zero"
    const char *message;   // part of standard error
    const char *message_2; // a second part, or nullptr
    int paths = ON_BOTH;   // the ways of drawing it runs with
};

const failure_case failure_cases[] = {
    {"missing_folder",
     {"demo", "--output", "FOLDER/none/x.png", "--orv", "FAKE"},
     "touch \"$0.ran\"",
     NO_DISPLAY,
     1,
     "does not exist",
     nullptr},
    {"no_permission",
     {"demo", "--output", "/sys/x.png", "--orv", "FAKE"},
     "touch \"$0.ran\"",
     NO_DISPLAY,
     1,
     "cannot write in the folder /sys",
     nullptr},
    {"output_is_a_folder",
     {"shot", "FOLDER/rec.orv", "--output", "FOLDER"},
     nullptr,
     NO_DISPLAY,
     1,
     "is a folder",
     nullptr},
    {"no_display_no_xvfb",
     {"demo", "--output", "FOLDER/x.png"},
     nullptr,
     NO_DISPLAY_NO_XVFB,
     1,
     "install Xvfb",
     "apt-get install xvfb",
     ON_WINDOW},
    {"shot_no_display_no_xvfb",
     {"shot", "FOLDER/rec.orv", "--output", "FOLDER/x.png"},
     nullptr,
     NO_DISPLAY_NO_XVFB,
     1,
     "install Xvfb",
     nullptr,
     ON_WINDOW},
    {"viewer_missing",
     {"demo", "--output", "FOLDER/x.png", "--orv", "FOLDER/no-viewer"},
     nullptr,
     NO_DISPLAY,
     1,
     "cannot start the viewer",
     "No such file or directory",
     ON_WINDOW},
    {"viewer_ends_early",
     {"demo", "--output", "FOLDER/x.png", "--orv", "FAKE"},
     "echo 'graphics context: none to be had' >&2; exit 3",
     NO_DISPLAY,
     1,
     "status 3",
     "graphics context: none to be had",
     ON_WINDOW},
    {"viewer_crashes",
     {"demo", "--output", "FOLDER/x.png", "--orv", "FAKE"},
     "echo 'about to fall over' >&2; kill -SEGV $$",
     NO_DISPLAY,
     1,
     "status 139",
     "about to fall over",
     ON_WINDOW},
    {"recording_quits_before_painting",
     {"shot", "FOLDER/quit.orv", "--output", "FOLDER/x.png"},
     nullptr,
     NO_DISPLAY,
     1,
     "the viewer ended",
     "status 0",
     ON_WINDOW},
    {"recording_draws_nothing",
     {"shot", "FOLDER/rec.orv", "--output", "FOLDER/x.png"},
     nullptr,
     NO_DISPLAY,
     1,
     "the recording shows nothing",
     nullptr,
     ON_WINDOW},
    {"recording_missing",
     {"shot", "FOLDER/none.orv", "--output", "FOLDER/x.png"},
     nullptr,
     NO_DISPLAY,
     1,
     "cannot read the recording",
     nullptr},
    {"recording_too_short",
     {"shot", "FOLDER/short.orv", "--output", "FOLDER/x.png"},
     nullptr,
     NO_DISPLAY,
     1,
     "not a recording",
     nullptr},
    {"bad_size",
     {"demo", "--output", "FOLDER/x.png", "--size", "800by600"},
     nullptr,
     NO_DISPLAY,
     2,
     "option '--size' wants WxH from 16x16 to 8192x8192, not '800by600'",
     nullptr},
    {"dip_out_of_range",
     {"demo", "--output", "FOLDER/x.png", "--dip=100"},
     nullptr,
     NO_DISPLAY,
     2,
     "option '--dip' wants a number from -90 to 90, not '100'",
     nullptr},
    {"shot_bad_size",
     {"shot", "FOLDER/rec.orv", "--output", "FOLDER/x.png", "--size", "8x8"},
     nullptr,
     NO_DISPLAY,
     2,
     "option '--size' wants WxH from 16x16 to 8192x8192, not '8x8'",
     nullptr},
    {"unknown_option",
     {"shot", "FOLDER/rec.orv", "--output", "FOLDER/x.png", "--colour"},
     nullptr,
     NO_DISPLAY,
     2,
     "--colour",
     "Usage: orvshot"},
    {"output_missing", {"shot", "FOLDER/rec.orv"}, nullptr, NO_DISPLAY, 2, "--output", nullptr},
    {"renderer_missing",
     {"LONE", "--output", "FOLDER/x.png"},
     nullptr,
     NO_DISPLAY,
     1,
     "cannot start the in-memory renderer",
     "orvrender: No such file or directory",
     ON_MEMORY},
    {"bad_render",
     {"demo", "--output", "FOLDER/x.png", "--render", "gpu"},
     nullptr,
     NO_DISPLAY,
     2,
     "option '--render' wants memory or window, not 'gpu'",
     nullptr,
     ON_MEMORY},
    {"record_with_a_scene",
     {"demo", "--output", "FOLDER/x.glb", "--record", "FOLDER/r.orv"},
     nullptr,
     NO_DISPLAY,
     2,
     "--record takes a picture's --output",
     nullptr,
     ON_MEMORY},
};

// Each case once for each way of drawing it runs with.
struct failure_run {
    const failure_case *c;
    const char *path; // --render's value
    std::string name;
};

std::vector<failure_run> failure_runs() {
    std::vector<failure_run> runs;
    for (const failure_case &c : failure_cases)
        for (int k = 0; k < 2; k++)
            if (c.paths & (k == 0 ? ON_MEMORY : ON_WINDOW))
                runs.push_back({&c, render_paths[k], std::string(c.name) + "_" + render_paths[k]});
    return runs;
}

void PrintTo(const failure_run &run, std::ostream *out) {
    *out << run.name;
}

class picture_failures : public picture_tools, public ::testing::WithParamInterface<failure_run> {};

TEST_P(picture_failures, clear_message_no_picture_no_server_left) {
    const failure_case &c = *GetParam().c;
    std::string fake = c.fake_viewer ? script(folder, "fake-viewer", c.fake_viewer) : "";
    // A valid one-record recording that shows nothing (a redraw), one whose only record
    // is the quit command, one too short for a record.
    std::vector<char> record(1024, 0);
    record[0] = 2; // redraw
    std::ofstream(folder + "/rec.orv", std::ios::binary).write(record.data(), 1024);
    record[0] = 0;
    std::ofstream(folder + "/quit.orv", std::ios::binary).write(record.data(), 1024);
    std::ofstream(folder + "/short.orv", std::ios::binary).write(record.data(), 100);

    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (a == "demo") a = ORVDEMO_BINARY;
        if (a == "shot") a = ORVSHOT_BINARY;
        if (a == "FAKE") a = fake;
        if (a == "LONE") {
            a = folder + "/orvdemo";
            std::ifstream from(ORVDEMO_BINARY, std::ios::binary);
            std::ofstream(a, std::ios::binary) << from.rdbuf();
            chmod(a.c_str(), 0755);
        }
        size_t at = a.find("FOLDER");
        if (at != std::string::npos) a.replace(at, 6, folder);
        args.push_back(a);
    }
    std::vector<std::string> before = folder_entries(folder);
    tool_result r = run_tool(rendered(args, GetParam().path), c.env, folder);
    if (c.status != 0) {
        EXPECT_EQ(r.status, c.status) << r.err;
    } else {
        EXPECT_NE(r.status, 0) << r.err;
    }
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.message_2) {
        EXPECT_NE(r.err.find(c.message_2), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out, "") << "a failed tool printed a picture's path";
    // No picture, no temporary file, and a refused path never started the viewer.
    EXPECT_EQ(folder_entries(folder), before);
}

INSTANTIATE_TEST_SUITE_P(cases, picture_failures, ::testing::ValuesIn(failure_runs()),
                         [](const ::testing::TestParamInfo<failure_run> &info) {
                             return info.param.name;
                         });

// --help and --version answer on standard output with status 0 and start nothing.
TEST_F(picture_tools, help_and_version) {
    const struct {
        const char *tool, *option, *first_words;
    } cases[] = {{ORVDEMO_BINARY, "--help", "Usage: orvdemo"},
                 {ORVSHOT_BINARY, "--help", "Usage: orvshot"},
                 {ORVDEMO_BINARY, "--version", "orvdemo 2."},
                 {ORVSHOT_BINARY, "--version", "orvshot 2."}};
    for (const auto &c : cases) {
        tool_result r = run_tool({c.tool, c.option}, NO_DISPLAY, folder);
        EXPECT_EQ(r.status, 0) << c.tool << " " << c.option;
        EXPECT_EQ(r.out.rfind(c.first_words, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// Waits until the tool runs its server and its viewer (both its children); true then.
bool server_and_viewer_running(pid_t tool) {
    auto end = clock_type::now() + std::chrono::seconds(20);
    while (clock_type::now() < end) {
        if (children_of(tool).size() >= 2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Interrupted while it waits for the viewer: the tool ends by the signal, its server and
// its viewer go with it, and no file is left: neither the viewer's log (found as the
// viewer's standard error) nor the recording's file beside its target. Killed outright
// (SIGKILL, which no handler sees), the server and the viewer still go, as both asked
// the kernel to end them with the tool, and so does the recording, an unnamed file until
// it is complete.
TEST_F(picture_tools, interrupted_tool_ends_its_server_and_viewer) {
    for (bool record : {false, true}) {
        for (int signal_number : {SIGINT, SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(record ? "--record, " : "") + "signal " +
                         std::to_string(signal_number));
            std::string fake = script(folder, "slow-viewer", "exec sleep 60");
            std::vector<std::string> args = {ORVDEMO_BINARY, "--output", folder + "/x.png", "--orv",
                                             fake};
            if (record) args.insert(args.end(), {"--record", folder + "/r.orv"});
            pid_t tool = start_tool(rendered(args, "window"), NO_DISPLAY_TMPDIR_HERE, folder);
            ASSERT_TRUE(server_and_viewer_running(tool))
                << "the tool did not start its server and viewer";
            // The viewer's standard error is the log the tool reads.
            std::string log;
            for (pid_t child : children_of(tool)) {
                char target[4096];
                std::string fd2 = "/proc/" + std::to_string(child) + "/fd/2";
                ssize_t n = readlink(fd2.c_str(), target, sizeof target - 1);
                if (n > 0 &&
                    std::string(target, (size_t)n).find("orv-picture-log") != std::string::npos)
                    log = std::string(target, (size_t)n);
            }
            EXPECT_NE(log, "") << "no viewer writing a picture log";
            if (log.size() > 10 && log.compare(log.size() - 10, 10, " (deleted)") == 0)
                log.resize(log.size() - 10);
            kill(tool, signal_number);
            tool_result r = finish_tool(tool, folder);
            EXPECT_EQ(r.status, 128 + signal_number);
            EXPECT_NE(access(log.c_str(), F_OK), 0) << log << " was left";
            if (!log.empty()) unlink(log.c_str());
            EXPECT_TRUE(left_behind("Xvfb").empty());
            EXPECT_TRUE(left_behind("sleep").empty()) << "the viewer outlived the tool";
            EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"slow-viewer"});
        }
    }
}

// Stopped while orvrender draws in the viewer's place: the tool ends by the signal,
// orvrender goes with it (after SIGKILL too, through the kernel's parent-death signal),
// and nothing is left: no
// picture, no file beside it, no renderer's log. orvrender is held (SIGSTOP) as soon as it
// runs, so every stop comes before its picture is written.
TEST_F(picture_tools, interrupted_tool_ends_its_renderer_and_leaves_no_file) {
    std::string recording = folder + "/demo.orv";
    tool_result made = run_tool({ORVDEMO_BINARY, "--record", recording}, NO_DISPLAY, folder);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> tools[] = {{ORVDEMO_BINARY}, {ORVSHOT_BINARY, recording}};
    for (const std::vector<std::string> &tool_args : tools) {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            SCOPED_TRACE(tool_args[0] + ", signal " + std::to_string(signal_number));
            std::vector<std::string> args = tool_args;
            args.insert(args.end(), {"--output", folder + "/x.png", "--render", "memory"});
            pid_t tool = start_tool(args, NO_DISPLAY_TMPDIR_HERE, folder);
            std::vector<pid_t> children;
            auto end = clock_type::now() + std::chrono::seconds(20);
            while ((children = children_of(tool)).empty() && clock_type::now() < end)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ASSERT_EQ(children.size(), 1u) << "the tool did not start its renderer";
            kill(children[0], SIGSTOP);
            kill(tool, signal_number);
            tool_result r = finish_tool(tool, folder);
            // NOTE: the kernel's signal for a tool that died waits, as any signal but
            // SIGKILL does, for the held renderer to go on; a busy one takes it at once.
            kill(children[0], SIGCONT);
            EXPECT_EQ(r.status, 128 + signal_number);
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(left_behind("orvrender").empty()) << "the renderer outlived the tool";
            EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"demo.orv"});
        }
    }
}

// The output's rules in every tool: a symbolic link is written through to its file
// and stays a link; a FIFO, a device node (the test's own) and a read-only picture are
// refused by name before anything starts and stay as they were.
TEST_F(picture_tools, every_tool_writes_through_a_link_and_leaves_special_files_alone) {
    std::string recording = folder + "/demo.orv";
    tool_result made = run_tool({ORVDEMO_BINARY, "--record", recording}, NO_DISPLAY, folder);
    ASSERT_EQ(made.status, 0) << made.err;
    std::ofstream(folder + "/points.xyz") << "0 0 0 1\n10 0 0 2\n10 10 0 3\n0 10 5 4\n";
    std::ofstream(folder + "/target.png") << "an older picture\n";
    std::ofstream(folder + "/readonly.png") << "a picture to keep\n";
    chmod((folder + "/readonly.png").c_str(), 0444);
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("target.png", (folder + "/link.png").c_str()), 0);
    bool device = mknod((folder + "/device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct refusal {
        const char *name, *message;
    };
    std::vector<refusal> refusals = {
        {"fifo", "is a FIFO (named pipe), not a regular file; it is left as it is"},
        {"readonly.png", "is read-only; the file there is kept"}};
    if (device) refusals.push_back({"device", "is a character device, not a regular file"});
    const std::vector<std::string> tools[] = {
        {ORVDEMO_BINARY},
        {ORVOPEN_BINARY, folder + "/points.xyz"},
        {ORVSHOT_BINARY, recording},
    };
    for (const char *way : render_paths)
        for (const std::vector<std::string> &tool : tools) {
            SCOPED_TRACE(tool[0] + " --render " + way);
            for (const refusal &c : refusals) {
                std::string path = folder + "/" + c.name;
                struct stat before, after;
                ASSERT_EQ(lstat(path.c_str(), &before), 0);
                std::vector<std::string> args = tool;
                args.insert(args.end(), {"--output", path});
                tool_result r = run_tool(rendered(args, way), NO_DISPLAY, folder);
                EXPECT_EQ(r.status, 1) << c.name;
                EXPECT_NE(r.err.find(path + ": " + c.message), std::string::npos) << r.err;
                ASSERT_EQ(lstat(path.c_str(), &after), 0);
                EXPECT_EQ(after.st_mode, before.st_mode) << c.name << " changed its kind";
                EXPECT_EQ(after.st_ino, before.st_ino) << c.name << " was replaced";
            }
            EXPECT_EQ(read_whole(folder + "/readonly.png"), "a picture to keep\n");
            std::ofstream(folder + "/target.png") << "an older picture\n";
            chmod((folder + "/target.png").c_str(), 0600);
            std::vector<std::string> args = tool;
            args.insert(args.end(), {"--output", folder + "/link.png", "--size", "160x120"});
            tool_result r = run_tool(rendered(args, way), NO_DISPLAY, folder);
            EXPECT_EQ(r.status, 0) << r.err;
            struct stat replaced;
            ASSERT_EQ(stat((folder + "/target.png").c_str(), &replaced), 0);
            EXPECT_EQ(replaced.st_mode & 07777, 0600u)
                << "the replaced file's permissions were lost";
            struct stat link;
            ASSERT_EQ(lstat((folder + "/link.png").c_str(), &link), 0);
            EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by the picture";
            int w = 0, h = 0;
            std::vector<unsigned char> rgb;
            EXPECT_TRUE(png_read_rgb(folder + "/target.png", &w, &h, &rgb))
                << "not written through";
            EXPECT_EQ(w, 160);
        }
}

// A run that fails leaves the picture that was there, whichever way it fails: a viewer
// that ends early, or a disk that takes no more (a file-size limit set on the tool once
// its server and viewer run, so only its own writes meet it; drawn in memory, set as the
// tool starts, so that orvrender, which writes the picture, has it too), which is said as
// the system says it.
TEST_F(picture_tools, a_failed_run_keeps_the_previous_picture) {
    std::string recording = folder + "/demo.orv";
    tool_result made = run_tool({ORVDEMO_BINARY, "--record", recording}, NO_DISPLAY, folder);
    ASSERT_EQ(made.status, 0) << made.err;
    std::string early = script(folder, "early-viewer", "echo 'no context' >&2; exit 3");
    std::ofstream(folder + "/points.xyz") << "0 0 0 1\n10 0 0 2\n10 10 0 3\n0 10 5 4\n";
    std::string png = folder + "/x.png";
    struct keep_case {
        const char *name;
        std::vector<std::string> args;
        bool full_disk;
        const char *message;
        const char *path = "window"; // --render; none: the tool's own choice
    };
    const keep_case cases[] = {
        // NOTE: a viewer named with --orv is drawn in its window without --render.
        {"demo_viewer_ends_early", {ORVDEMO_BINARY, "--orv", early}, false, "status 3", nullptr},
        {"demo_record_viewer_ends_early",
         {ORVDEMO_BINARY, "--orv", early, "--record", folder + "/r.orv"},
         false,
         "status 3"},
        {"demo_full_disk", {ORVDEMO_BINARY}, true, "cannot write the picture: File too large"},
        {"open_full_disk",
         {ORVOPEN_BINARY, folder + "/points.xyz"},
         true,
         "cannot write the picture: File too large"},
        {"shot_full_disk",
         {ORVSHOT_BINARY, recording},
         true,
         "cannot write the picture: File too large"},
        {"demo_full_disk_in_memory",
         {ORVDEMO_BINARY},
         true,
         "cannot write the picture: File too large",
         "memory"},
        {"open_full_disk_in_memory",
         {ORVOPEN_BINARY, folder + "/points.xyz"},
         true,
         "cannot write the picture: File too large",
         "memory"},
        {"shot_full_disk_in_memory",
         {ORVSHOT_BINARY, recording},
         true,
         "cannot write the picture: File too large",
         "memory"},
    };
    for (const keep_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(png) << "the previous picture\n";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", png});
        if (c.path) args.insert(args.end(), {"--render", c.path});
        std::vector<std::string> before = folder_entries(folder);
        bool in_memory = c.path && std::strcmp(c.path, "memory") == 0;
        pid_t tool = start_tool(args, NO_DISPLAY, folder, {}, c.full_disk && in_memory ? 2048 : 0);
        if (c.full_disk && !in_memory) {
            ASSERT_TRUE(server_and_viewer_running(tool));
            rlimit small = {2048, 2048};
            ASSERT_EQ(prlimit(tool, RLIMIT_FSIZE, &small, nullptr), 0);
        }
        tool_result r = finish_tool(tool, folder);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.full_disk) {
            EXPECT_NE(r.err.find(png + ": cannot write"), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.err.find("out of memory"), std::string::npos) << r.err;
        EXPECT_EQ(read_whole(png), "the previous picture\n");
        EXPECT_EQ(folder_entries(folder), before) << "a temporary file was left";
    }
}

// A viewer that stops reading (hung, or its X server stopped) does not hold orvopen:
// a stop signal during the send of a scene larger than the pipe ends the tool within a
// second, and its viewer with it.
TEST_F(picture_tools, a_stopped_orvopen_ends_while_its_viewer_reads_nothing) {
    std::string fake = script(folder, "deaf-viewer", "exec sleep 60");
    {
        std::ofstream points(folder + "/many.xyz");
        for (int k = 0; k < 300000; k++)
            points << k % 1000 << " " << k / 1000 << " " << k % 7 << "\n";
    }
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        pid_t tool =
            start_tool({ORVOPEN_BINARY, "--orv", fake, folder + "/many.xyz"}, NO_DISPLAY, folder);
        auto end = clock_type::now() + std::chrono::seconds(20);
        while (children_of(tool).empty() && clock_type::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(children_of(tool).size(), 1u) << "the tool is not running its viewer";
        // The scene's bytes fill the pipe within this time: the tool then waits for room.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        auto stopped = clock_type::now();
        kill(tool, signal_number);
        tool_result r = finish_tool(tool, folder, 10000);
        double seconds = std::chrono::duration<double>(clock_type::now() - stopped).count();
        EXPECT_NE(r.status, -1) << "the tool did not end";
        // NOTE: a second, and as much again for a machine under load.
        EXPECT_LT(seconds, 2.0) << "the tool took " << seconds << " s to end";
        EXPECT_TRUE(left_behind("sleep").empty()) << "the viewer outlived the tool";
    }
}

// A recording whose paint takes longer than the replay: orvshot waits for the paint that
// follows the last record (here held back 5 s on its way to the log, the window already
// painted), and gives up only at its --wait limit, saying that it was still painting.
TEST_F(picture_tools, shot_waits_for_a_slow_paint_up_to_its_limit) {
    std::string recording = folder + "/demo.orv";
    tool_result made = run_tool({ORVDEMO_BINARY, "--record", recording}, NO_DISPLAY, folder);
    ASSERT_EQ(made.status, 0) << made.err;
    std::string body = std::string("exec 2> >(while IFS= read -r line; do case \"$line\" in "
                                   "*'Rendering Time'*) sleep 5;; esac; printf '%s\\n' "
                                   "\"$line\"; done >&2)\nexec ") +
                       ORV_BINARY + " \"$@\"";
    std::string slow = folder + "/slow-paint";
    std::ofstream(slow) << "#!/bin/bash\n" << body << "\n";
    chmod(slow.c_str(), 0755);
    std::string png = folder + "/shot.png";
    tool_result r =
        run_tool({ORVSHOT_BINARY, recording, "--output", png, "--orv", slow, "--render", "window"},
                 NO_DISPLAY, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    EXPECT_TRUE(png_read_rgb(png, &w, &h, &rgb));
    unlink(png.c_str());
    r = run_tool({ORVSHOT_BINARY, recording, "--output", png, "--orv", slow, "--wait", "2.5",
                  "--render", "window"},
                 NO_DISPLAY, folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("did not finish painting the recording within 2.5 s"), std::string::npos)
        << r.err;
    EXPECT_NE(access(png.c_str(), F_OK), 0);
    // Killed outright while it waits, the tool takes the real viewer along with its server.
    pid_t tool = start_tool(
        {ORVSHOT_BINARY, recording, "--output", png, "--orv", slow, "--render", "window"},
        NO_DISPLAY, folder);
    ASSERT_TRUE(server_and_viewer_running(tool));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    kill(tool, SIGKILL);
    EXPECT_EQ(finish_tool(tool, folder).status, 128 + SIGKILL);
    EXPECT_TRUE(left_behind("orv").empty()) << "the viewer outlived the tool";
    EXPECT_TRUE(left_behind("Xvfb").empty());
    EXPECT_NE(access(png.c_str(), F_OK), 0);
}

} // namespace
