// orvopen end to end: the tool on the sample files starts the real viewer under a
// private X server; every data group draws pixels where the fitted camera (the view
// orvopen prints) puts its data, and hiding the group from the right-button menu, with
// real X events, removes them. With --watch, a rewritten surface replaces the old one
// and the camera stays. The end of orvopen (SIGTERM) ends the viewer with command 0.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_x_server.h"
#include "tests/support/tool_process.h"
#include "tests/support/x11_probe.h"
#include "tools/open/open_data.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int TIMEOUT_MS = 20000;
const float FOV = 0.6981317f;

// The running tool: its process, the first line it printed, its diagnostics, its window.
struct tool_run {
    pid_t pid = -1;
    int out = -1;
    std::string log_path;
    std::string view_line;
    x_window_info window{};
};

// The view line: "view: centre X Y Z, size A x B x C, across ..., up ...".
struct printed_view {
    double centre[3];
    double size[3];
    double across[3], up[3];
};

bool parse_view(const std::string &line, printed_view *v) {
    return std::sscanf(line.c_str(),
                       "view: centre %lf %lf %lf, size %lf x %lf x %lf, across %lf %lf %lf, up "
                       "%lf %lf %lf",
                       &v->centre[0], &v->centre[1], &v->centre[2], &v->size[0], &v->size[1],
                       &v->size[2], &v->across[0], &v->across[1], &v->across[2], &v->up[0],
                       &v->up[1], &v->up[2]) == 12;
}

// Window pixel of a true point under the camera the view describes (the viewer's
// perspective, its field of view across the window's shorter side).
bool project(const printed_view &v, const double p[3], double *px, double *py) {
    double q[3] = {p[0] - v.centre[0], p[1] - v.centre[1], p[2] - v.centre[2]};
    const double *h = v.across, *u = v.up;
    double toward[3] = {h[1] * u[2] - h[2] * u[1], h[2] * u[0] - h[0] * u[2],
                        h[0] * u[1] - h[1] * u[0]};
    double x = q[0] * h[0] + q[1] * h[1] + q[2] * h[2];
    double y = q[0] * u[0] + q[1] * u[1] + q[2] * u[2];
    double z = q[0] * toward[0] + q[1] * toward[1] + q[2] * toward[2];
    double distance = std::fmin(v.size[0], v.size[1]) / (2 * std::tan(FOV / 2));
    if (distance - z <= 0) return false;
    double s = distance / (distance - z);
    *px = WIDTH / 2.0 + x * s / (v.size[0] / 2) * (WIDTH / 2.0);
    *py = HEIGHT / 2.0 - y * s / (v.size[1] / 2) * (HEIGHT / 2.0);
    return true;
}

// A rectangle of window pixels.
struct rect {
    int x0, y0, x1, y1;
};

// The window rectangle the corners of a true box project into, clamped to the window.
rect box_on_screen(const printed_view &v, const double lo[3], const double hi[3]) {
    double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
    for (int c = 0; c < 8; c++) {
        double p[3] = {c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]};
        double x, y;
        if (!project(v, p, &x, &y)) continue;
        minx = std::fmin(minx, x), maxx = std::fmax(maxx, x);
        miny = std::fmin(miny, y), maxy = std::fmax(maxy, y);
    }
    rect r{(int)std::floor(minx), (int)std::floor(miny), (int)std::ceil(maxx),
           (int)std::ceil(maxy)};
    r.x0 = std::max(r.x0, 0), r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, WIDTH - 1), r.y1 = std::min(r.y1, HEIGHT - 1);
    return r;
}

Display *program_display() {
    static Display *display = x_open();
    return display;
}

// Starts orvopen with the arguments; its standard output on a pipe, its diagnostics in
// the test's log.
tool_run start_tool(const std::vector<std::string> &args) {
    tool_run run;
    int out[2];
    if (pipe(out) != 0) return run;
    char log[] = "/tmp/orvopen-log-XXXXXX";
    int log_fd = mkstemp(log);
    if (log_fd < 0) return run;
    run.log_path = log;
    run.pid = fork();
    if (run.pid == 0) {
        dup2(out[1], 1);
        dup2(log_fd, 2);
        close(out[0]);
        exec_tool(ORVOPEN_BINARY, args);
    }
    close(out[1]);
    close(log_fd);
    run.out = out[0];
    return run;
}

// What the tool has written on its standard error so far.
std::string tool_log(const tool_run &run) {
    std::string text;
    FILE *f = std::fopen(run.log_path.c_str(), "r");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The first line of the tool's output, within the time-out.
bool read_line(tool_run *run, std::string *line) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
    line->clear();
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{run->out, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(run->out, &c, 1) != 1) return false;
        if (c == '\n') return true;
        *line += c;
    }
    return false;
}

// Sends SIGTERM and waits for the end; the exit status, or -1 (then killed).
int end_tool(tool_run *run) {
    if (run->pid <= 0) return -1;
    kill(run->pid, SIGTERM);
    // NOTE: the log is read before the end; it goes with the run.
    struct log_remover {
        std::string path;
        ~log_remover() { std::remove(path.c_str()); }
    } remover{run->log_path};
    for (int waited = 0; waited < TIMEOUT_MS; waited += 20) {
        int status;
        if (waitpid(run->pid, &status, WNOHANG) == run->pid) {
            run->pid = -1;
            close(run->out);
            return exit_code(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(run->pid, SIGKILL);
    waitpid(run->pid, nullptr, 0);
    run->pid = -1;
    return -1;
}

// The window's pixels once two grabs a moment apart agree (the paint has settled),
// and differ from before when before is given (a change has been drawn).
std::vector<unsigned char> settled(Display *display, const tool_run &run,
                                   const std::vector<unsigned char> *before = nullptr) {
    std::vector<unsigned char> last, now;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
    while (std::chrono::steady_clock::now() < end) {
        int w, h;
        if (!x_grab(display, run.window.id, &w, &h, &now)) break;
        bool lit = false;
        for (unsigned char c : now)
            if (c > 40) lit = true;
        if (lit && now == last && (!before || now != *before)) return now;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ADD_FAILURE() << "the window's picture did not settle" << (before ? " on a change" : "");
    return now;
}

// Pixels that differ between two pictures, inside r and in all.
void changed(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b,
             const rect &r, int *inside, int *all) {
    *inside = *all = 0;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            size_t k = ((size_t)y * WIDTH + x) * 3;
            if (k + 2 >= a.size() || k + 2 >= b.size()) continue;
            bool differs = std::abs(a[k] - b[k]) + std::abs(a[k + 1] - b[k + 1]) +
                               std::abs(a[k + 2] - b[k + 2]) >
                           24;
            if (!differs) continue;
            (*all)++;
            if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) (*inside)++;
        }
}

class OrvopenWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensure_private_x_server());
        display = program_display();
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) {
            x_button(display, 1, false);
            x_button(display, 3, false);
        }
        if (run.pid > 0) end_tool(&run);
    }
    // Starts the tool, reads its view and finds its window.
    void open(const std::vector<std::string> &args) {
        std::vector<std::string> all = {"--print-view", "--size",
                                        std::to_string(WIDTH) + "x" + std::to_string(HEIGHT)};
        all.insert(all.end(), args.begin(), args.end());
        run = start_tool(all);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(read_line(&run, &run.view_line)) << "orvopen printed no view";
        ASSERT_TRUE(parse_view(run.view_line, &view)) << run.view_line;
        ASSERT_TRUE(x_find_window(display, "orvopen", TIMEOUT_MS, &run.window));
        ASSERT_EQ(run.window.width, WIDTH);
    }
    // Moves the pointer to the middle of item of a menu of items equal rows.
    void point_at(const x_window_info &menu, int item, int items) {
        int row = menu.height / items;
        x_move(display, run.window, menu.x - run.window.x + menu.width / 2,
               menu.y - run.window.y + item * row + row / 2);
    }
    // Right-clicks at a corner of the window, opens the submenu of main item item (of
    // items), and right-clicks its entry choice (0 visible, 2 hidden).
    void choose_group(int item, int items, int choice) {
        ASSERT_TRUE(x_wait_popups(display, 0, TIMEOUT_MS, nullptr));
        const int x = 4, y = 4;
        x_move(display, run.window, x, y);
        x_button(display, 3, true);
        x_button(display, 3, false);
        x_window_info main{};
        bool found = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
        while (!found && std::chrono::steady_clock::now() < end) {
            for (const x_window_info &menu : x_list_popups(display))
                if (run.window.x + x >= menu.x && run.window.x + x < menu.x + menu.width &&
                    run.window.y + y >= menu.y && run.window.y + y < menu.y + menu.height) {
                    main = menu;
                    found = true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(found) << "no menu at the pointer";
        point_at(main, item, items);
        int row = main.height / items;
        x_window_info group{};
        found = false;
        end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
        while (!found && std::chrono::steady_clock::now() < end) {
            for (const x_window_info &menu : x_list_popups(display))
                if (menu.id != main.id && (menu.height + row / 2) / row == 3 &&
                    menu.y >= main.y + item * row - row) {
                    group = menu;
                    found = true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(found) << "the group submenu did not open";
        point_at(group, choice, 3);
        x_button(display, 3, true);
        ASSERT_TRUE(x_wait_popups(display, 0, TIMEOUT_MS, nullptr));
        x_button(display, 3, false);
    }
    Display *display = nullptr;
    tool_run run;
    printed_view view{};
};

// True boxes of each group's data, from the sample files read by the real loaders.
struct group_box {
    const char *label;
    int menu_item; // in the main menu: Options, Zoom, Pan, then the groups in store order
    double lo[3], hi[3];
};

void grow(group_box *g, double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int k = 0; k < 3; k++) {
        g->lo[k] = std::fmin(g->lo[k], p[k]);
        g->hi[k] = std::fmax(g->hi[k], p[k]);
    }
}

TEST_F(OrvopenWindow, EachGroupDrawsWhereTheCameraPutsItAndHidingItFromTheMenuRemovesIt) {
    const std::string dir = std::string(ORV_SOURCE_DIR) + "/samples/";
    const std::vector<std::string> files = {dir + "pit.obj",     dir + "collars.csv",
                                            dir + "surveys.csv", dir + "assays.csv",
                                            dir + "blocks.csv",  dir + "points.xyz"};
    open_options options;
    for (const std::string &f : files)
        options.files.push_back({f, TABLE_UNKNOWN});
    open_data data;
    load_error error;
    ASSERT_TRUE(open_load(options, &data, &error)) << format_load_error(error);
    group_box groups[] = {
        {"Wireframes", 3, {1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}},
        {"Drillholes", 4, {1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}},
        {"Model Cells", 5, {1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}},
        {"Points", 6, {1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}},
        {"Axes/Grid", 7, {1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}},
    };
    const mesh_data &pit = data.meshes[0];
    for (size_t k = 0; k < pit.xyz.size(); k += 3)
        grow(&groups[0], pit.xyz[k], pit.xyz[k + 1], pit.xyz[k + 2]);
    for (const drill_hole &hole : data.holes.holes) {
        std::vector<double> path;
        drill_path(hole, 0, hole.length, &path);
        for (size_t k = 0; k < path.size(); k += 3)
            grow(&groups[1], path[k], path[k + 1], path[k + 2]);
    }
    for (const block_cell &c : data.blocks[0].cells) {
        grow(&groups[2], c.x - c.dx / 2, c.y - c.dy / 2, c.z - c.dz / 2);
        grow(&groups[2], c.x + c.dx / 2, c.y + c.dy / 2, c.z + c.dz / 2);
    }
    const point_set &points = data.points[0];
    for (size_t k = 0; k < points.xyz.size(); k += 3)
        grow(&groups[3], points.xyz[k], points.xyz[k + 1], points.xyz[k + 2]);
    for (int g = 0; g < 4; g++) {
        grow(&groups[4], groups[g].lo[0], groups[g].lo[1], groups[g].lo[2]);
        grow(&groups[4], groups[g].hi[0], groups[g].hi[1], groups[g].hi[2]);
    }

    ASSERT_NO_FATAL_FAILURE(open(files));
    std::vector<unsigned char> all = settled(display, run);
    for (const group_box &g : groups) {
        SCOPED_TRACE(g.label);
        ASSERT_NO_FATAL_FAILURE(choose_group(g.menu_item, 8, 2)); // make hidden
        std::vector<unsigned char> hidden = settled(display, run, &all);
        rect r = box_on_screen(view, g.lo, g.hi);
        ASSERT_LT(r.x0, r.x1) << "the group's box is off the window";
        int inside, total;
        changed(all, hidden, r, &inside, &total);
        // The group drew where its data lies in the fitted view, and only it went away.
        EXPECT_GT(inside, 150) << "changed " << inside << " of " << total << " in " << r.x0 << ","
                               << r.y0 << " " << r.x1 << "," << r.y1;
        ASSERT_NO_FATAL_FAILURE(choose_group(g.menu_item, 8, 0)); // make visible again
        std::vector<unsigned char> again = settled(display, run, &hidden);
        int back_inside, back_total;
        changed(all, again, r, &back_inside, &back_total);
        EXPECT_LT(back_total, WIDTH * HEIGHT / 200) << "the picture did not come back";
    }
    EXPECT_EQ(end_tool(&run), 0) << "the viewer's status after command 0";
}

// Writes a file whole through a temporary file and a rename, as tools that rewrite
// their output do.
void replace_file(const std::string &path, const std::string &text) {
    std::string temporary = path + ".new";
    FILE *f = std::fopen(temporary.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
}

// A flat square of side 100 at height 0 with its south-west corner at (x, y).
std::string square_obj(double x, double y) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "v %.2f %.2f 0\nv %.2f %.2f 0\nv %.2f %.2f 0\nv %.2f %.2f 0\nf 1 2 3 4\n", x, y,
                  x + 100, y, x + 100, y + 100, x, y + 100);
    return text;
}

TEST_F(OrvopenWindow, WatchReplacesAChangedSurfaceAndKeepsTheCamera) {
    char pattern[] = "/tmp/orvopen-watch-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string surface = dir + "/moving.obj", corners = dir + "/corners.xyz";
    // Points at the corners of the area hold the scene's box (and so the axes) still.
    replace_file(corners, "512000 7000000 -50\n512400 7000000 -50\n512400 7000400 50\n"
                          "512000 7000400 50\n");
    replace_file(surface, square_obj(512050, 7000050));
    ASSERT_NO_FATAL_FAILURE(open({"--watch", "--azimuth", "0", "--dip", "0", surface, corners}));
    std::string first_view = run.view_line;
    std::vector<unsigned char> before = settled(display, run);
    double old_centre[3] = {512100, 7000100, 0}, new_centre[3] = {512300, 7000300, 0};
    double ox, oy, nx, ny;
    ASSERT_TRUE(project(view, old_centre, &ox, &oy));
    ASSERT_TRUE(project(view, new_centre, &nx, &ny));
    auto lit = [&](const std::vector<unsigned char> &rgb, double x, double y) {
        size_t k = ((size_t)y * WIDTH + (size_t)x) * 3;
        return rgb[k] + rgb[k + 1] + rgb[k + 2] > 120;
    };
    EXPECT_TRUE(lit(before, ox, oy));
    EXPECT_FALSE(lit(before, nx, ny));

    replace_file(surface, square_obj(512250, 7000250));
    std::vector<unsigned char> after = settled(display, run, &before);
    EXPECT_FALSE(lit(after, ox, oy)) << "the old surface is still drawn";
    EXPECT_TRUE(lit(after, nx, ny)) << "the new surface is not where the same camera puts it";

    // A rewrite that cannot be read keeps what was shown, and says why.
    replace_file(surface, "v 0 0 0\nf 1 2 3\n");
    std::string why =
        surface + ":2:5: face corner \"2\" names vertex 2, but the file has 1 vertices";
    for (int waited = 0; waited < TIMEOUT_MS && tool_log(run).find(why) == std::string::npos;
         waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(tool_log(run).find(why + "\norvopen: " + surface + " keeps what it showed before\n"),
              std::string::npos)
        << tool_log(run);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int w, h;
    std::vector<unsigned char> kept;
    ASSERT_TRUE(x_grab(display, run.window.id, &w, &h, &kept));
    EXPECT_TRUE(lit(kept, nx, ny));

    // A deleted file is said to be gone, once, and what it gave stays drawn.
    ASSERT_EQ(std::remove(surface.c_str()), 0);
    const std::string gone =
        "orvopen: " + surface + " was deleted; the viewer keeps what it showed\n";
    for (int waited = 0; waited < TIMEOUT_MS && tool_log(run).find(gone) == std::string::npos;
         waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const std::string log = tool_log(run);
    ASSERT_NE(log.find(gone), std::string::npos) << log;
    EXPECT_EQ(log.find(gone, log.find(gone) + 1), std::string::npos) << "said more than once";
    ASSERT_TRUE(x_grab(display, run.window.id, &w, &h, &kept));
    EXPECT_TRUE(lit(kept, nx, ny));
    EXPECT_EQ(end_tool(&run), 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
