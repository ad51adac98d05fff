// orvopen in a window while a slow file loads (a FIFO this test feeds in two halves):
// the viewer's window is up before the file is read whole and says the scene is coming
// with a white label, which goes once the scene is in, so the window then shows what a
// quick load of the same file shows. A file refused after the window came up still
// ends the tool with the loader's message and status 1, and the viewer with it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_x_server.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_process.h"
#include "tests/support/x11_probe.h"

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int TIMEOUT_MS = 20000;

// A run of the tool in a folder: its process and its standard error's file.
struct tool_run {
    pid_t pid = -1;
    std::string log_path;
};

tool_run start_tool(const std::string &folder, const std::vector<std::string> &args) {
    tool_run run;
    run.log_path = folder + "/stderr.txt";
    run.pid = fork();
    if (run.pid == 0) {
        int log = ::open(run.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 2);
        if (chdir(folder.c_str()) != 0) _exit(127);
        exec_tool(ORVOPEN_BINARY, args);
    }
    return run;
}

// Waits for the tool's end, SIGTERM first when stop is set; its exit status, or -1.
int end_tool(tool_run *run, bool stop) {
    if (run->pid <= 0) return -1;
    if (stop) kill(run->pid, SIGTERM);
    for (int waited = 0; waited < TIMEOUT_MS; waited += 20) {
        int status;
        if (waitpid(run->pid, &status, WNOHANG) == run->pid) {
            run->pid = -1;
            return exit_code(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(run->pid, SIGKILL);
    waitpid(run->pid, nullptr, 0);
    run->pid = -1;
    return -1;
}

// The window's pixels once two grabs a moment apart agree and something is lit; when
// want is given, once they equal it (the last grab when they never do).
std::vector<unsigned char> settled(Display *display, Window window,
                                   const std::vector<unsigned char> *want = nullptr) {
    std::vector<unsigned char> last, now;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
    while (std::chrono::steady_clock::now() < end) {
        int w, h;
        if (!x_grab(display, window, &w, &h, &now)) break;
        bool lit = false;
        for (unsigned char c : now)
            if (c > 40) lit = true;
        if (want ? now == *want : lit && now == last) return now;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return now;
}

// Lit pixels, and how many of them are a colour rather than white or grey.
void lit_pixels(const std::vector<unsigned char> &rgb, int *lit, int *coloured) {
    *lit = *coloured = 0;
    for (size_t k = 0; k + 2 < rgb.size(); k += 3) {
        int r = rgb[k], g = rgb[k + 1], b = rgb[k + 2];
        if (r + g + b < 120) continue;
        (*lit)++;
        if (std::abs(r - g) > 24 || std::abs(g - b) > 24) (*coloured)++;
    }
}

// Feeds a FIFO: the first part once the tool opens it, the rest when told to.
struct slow_feed {
    std::atomic<bool> go_on{false};
    std::thread writer;
    void start(const std::string &fifo, const std::string &first, const std::string &rest) {
        writer = std::thread([this, fifo, first, rest]() {
            int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            if (write(fd, first.data(), first.size()) < 0) {
            }
            for (int waited = 0; !go_on && waited < 3 * TIMEOUT_MS; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (write(fd, rest.data(), rest.size()) < 0) {
            }
            close(fd);
        });
    }
    // Lets the rest go (if the test has not) and waits for the writer.
    ~slow_feed() {
        go_on = true;
        if (writer.joinable()) writer.join();
    }
};

class OrvopenLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensure_private_x_server());
        display = x_open();
        ASSERT_NE(display, nullptr);
        folder = test_folder();
        // Points coloured by their value: the scene is coloured, the label white. At
        // mine-grid coordinates the local origin is amid the points, where a label left
        // behind would show.
        for (int k = 0; k < 400; k++)
            points += std::to_string(51000 + k % 20 * 5) + " " +
                      std::to_string(72000 + k / 20 * 5) + " " + std::to_string(100 + k % 7) + " " +
                      std::to_string(k % 13) + "\n";
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }
    const std::vector<std::string> size = {"--size",
                                           std::to_string(WIDTH) + "x" + std::to_string(HEIGHT)};
    Display *display = nullptr;
    std::string folder, points;
};

TEST_F(OrvopenLoading, TheWindowSaysTheSceneIsComingAndThenShowsItAlone) {
    // The same file loaded at once: the window as it should end up.
    mkdir((folder + "/quick").c_str(), 0755);
    write_whole_file(folder + "/quick/points.xyz", points);
    std::vector<std::string> args = size;
    args.push_back("points.xyz");
    tool_run quick = start_tool(folder + "/quick", args);
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, "orvopen", TIMEOUT_MS, &window));
    std::vector<unsigned char> shown = settled(display, window.id);
    int lit, coloured;
    lit_pixels(shown, &lit, &coloured);
    ASSERT_GT(coloured, 100) << "the points are not drawn";
    EXPECT_EQ(end_tool(&quick, true), 0) << read_file(quick.log_path);

    mkdir((folder + "/slow").c_str(), 0755);
    const std::string fifo = folder + "/slow/points.xyz";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    slow_feed feed;
    feed.start(fifo, points.substr(0, points.size() / 2), points.substr(points.size() / 2));
    tool_run slow = start_tool(folder + "/slow", args);
    ASSERT_TRUE(x_find_window(display, "orvopen", TIMEOUT_MS, &window));
    std::vector<unsigned char> loading = settled(display, window.id);
    lit_pixels(loading, &lit, &coloured);
    EXPECT_GT(lit, 30) << "no label while the file loads";
    EXPECT_EQ(coloured, 0) << "something other than the white label is drawn";
    feed.go_on = true;
    std::vector<unsigned char> after = settled(display, window.id, &shown);
    EXPECT_TRUE(after == shown) << "the window after the slow load is not the quick load's";
    EXPECT_EQ(end_tool(&slow, true), 0) << read_file(slow.log_path);
}

TEST_F(OrvopenLoading, AFileRefusedAfterTheWindowCameUpEndsTheToolAndTheViewer) {
    const std::string bad = "1000 2000 100 1\n1005 2000 x 2\n";
    write_whole_file(folder + "/quick.xyz", bad);
    std::vector<std::string> args = size;
    args.push_back("quick.xyz");
    tool_run quick = start_tool(folder, args);
    EXPECT_EQ(end_tool(&quick, false), 1);
    EXPECT_EQ(read_file(quick.log_path), "quick.xyz:2:11: column 3: \"x\" is not a number\n");

    const std::string fifo = folder + "/slow.xyz";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    slow_feed feed;
    feed.start(fifo, bad.substr(0, 10), bad.substr(10));
    args.back() = "slow.xyz";
    tool_run slow = start_tool(folder, args);
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, "orvopen", TIMEOUT_MS, &window));
    std::vector<unsigned char> loading = settled(display, window.id);
    int lit, coloured;
    lit_pixels(loading, &lit, &coloured);
    EXPECT_GT(lit, 30) << "no label while the file loads";
    feed.go_on = true;
    EXPECT_EQ(end_tool(&slow, false), 1);
    EXPECT_EQ(read_file(slow.log_path), "slow.xyz:2:11: column 3: \"x\" is not a number\n");
    EXPECT_FALSE(x_find_window(display, "orvopen", 500, &window)) << "the viewer's window stayed";
}

} // namespace
