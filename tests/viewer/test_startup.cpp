// Start-up as a user sees it: the window's title and geometry on the X server, the
// usage and failure messages with their exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "plumbing/channel.h"
#include "tests/support/private_x_server.h"
#include "tests/support/viewer_process.h"
#include "tests/support/x_display_fixture.h"

namespace {

const char COMPOSED_TITLE[] = "ORV  Version: 2.7 Update 3 ";

// The window's icon name (WM_ICON_NAME), "" when it has none.
std::string icon_name(Display *display, Window window) {
    char *name = nullptr;
    std::string text;
    if (XGetIconName(display, window, &name) && name) text = name;
    if (name) XFree(name);
    return text;
}

class Startup : public x_display_fixture {};

TEST_F(Startup, DefaultWindowHasTheComposedTitleAndGeometry) {
    viewer_run run = start_viewer({});
    viewer_guard guard_run{&run};
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, COMPOSED_TITLE, 10000, &window));
    EXPECT_EQ(window.width, 500);
    EXPECT_EQ(window.height, 500);
    EXPECT_EQ(window.x, 20);
    EXPECT_EQ(window.y, 20);
    EXPECT_EQ(icon_name(display, window.id), "ORV");
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(Startup, GeometryOptionIsTakenByGlut) {
    viewer_run run = start_viewer({"-geometry", "800x600+10+10", "-b", "geometry-test"});
    viewer_guard guard_run{&run};
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, "geometry-test", 10000, &window));
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    EXPECT_EQ(window.x, 10);
    EXPECT_EQ(window.y, 10);
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(Startup, BannerReplacesTheTitleAndEndsTheOptions) {
    viewer_run run = start_viewer({"-b", "Pit", "North", "-x"});
    viewer_guard guard_run{&run};
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, "Pit", 10000, &window));
    EXPECT_EQ(icon_name(display, window.id), "ORV"); // the banner names the window only
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(Startup, UnlistedOptionsAreAcceptedAndTheDebugStopNeedsADebugger) {
    // -d without a debugger attached carries on; -g is kept and has no effect.
    viewer_run run = start_viewer({"-d", "-a", "-g", "anything", "-b", "unlisted-options"});
    viewer_guard guard_run{&run};
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, "unlisted-options", 10000, &window));
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(Startup, GroupedFlagsTraceAndTimeEveryPaint) {
    viewer_run run = start_viewer({"-vt", "-b", "grouped-flags"});
    viewer_guard guard_run{&run};
    orv_begin_object(run.link, "$axes$"); // a store that is not empty is painted
    orv_redraw(run.link);
    EXPECT_TRUE(wait_for_log(run, "Rendering Time = ", 1, 10000)) << read_file(run.log_path);
    EXPECT_TRUE(wait_for_log(run, "cb_refresh : nocb=1 \n", 1, 10000));
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(Startup, SaveAndReplayTitles) {
    std::string save = temp_path("out.bin");
    viewer_run saving = start_viewer({"-s", save});
    viewer_guard guard_saving{&saving};
    x_window_info window;
    ASSERT_TRUE(
        x_find_window(display, std::string(COMPOSED_TITLE) + " SAVE to " + save, 10000, &window));
    EXPECT_EQ(quit_viewer(&saving), 0);

    // Replaying ignores -s: the second file is never created.
    std::string unused = temp_path("never.bin");
    viewer_run replaying = start_viewer({"-r", save, "-s", unused});
    viewer_guard guard_replaying{&replaying};
    ASSERT_TRUE(
        x_find_window(display, std::string(COMPOSED_TITLE) + " REPLAY " + save, 10000, &window));
    struct stat info;
    EXPECT_NE(stat(unused.c_str(), &info), 0);
    orv_kill(replaying.link);
    wait_viewer(&replaying, 5000);
}

TEST_F(Startup, LongTitleIsCutAfter79Characters) {
    std::string save = temp_path(std::string(80, 'p') + ".bin");
    std::string full = std::string(COMPOSED_TITLE) + " SAVE to " + save;
    viewer_run run = start_viewer({"-s", save});
    viewer_guard guard_run{&run};
    x_window_info window;
    ASSERT_TRUE(x_find_window(display, full.substr(0, 79), 10000, &window));
    EXPECT_EQ(quit_viewer(&run), 0);
}

// Bad command lines: the text on standard error and exit status 1 after the wait.
struct failure_case {
    std::vector<std::string> arguments;
    std::string message; // "" for the usage text
};

TEST(StartupFailures, BadCommandLinesPrintTheirMessageAndExitWithOne) {
    const std::string usage =
        "Usage:\norv [-geometry WxH+X+Y] [-t] [-v] [-b banner] [[-s][-r] file] \n";
    std::string missing = temp_path("missing.bin");
    const failure_case cases[] = {
        {{"-x"}, usage},
        {{"-s"}, usage},
        {{"-r", missing}, "Unable to read from replay file " + missing + "\n"},
        {{"-s", "/nonexistent-folder/out.bin"},
         "Unable to write to save file /nonexistent-folder/out.bin\n"},
    };
    // Started together, since each waits five seconds before it ends.
    std::vector<viewer_run> runs;
    for (const failure_case &c : cases)
        runs.push_back(start_viewer(c.arguments));
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(cases[i].arguments[0]);
        EXPECT_EQ(wait_viewer(&runs[i], 20000), 1);
        EXPECT_NE(read_file(runs[i].log_path).find(cases[i].message), std::string::npos)
            << read_file(runs[i].log_path);
    }
}

// Starts the viewer with standard input on a pipe of the link, standard output on a
// pipe unless it is closed, standard error to the run's log unless it is closed, and
// every descriptor in closed shut before the exec.
viewer_run start_viewer_with_closed(const std::vector<int> &closed,
                                    const std::vector<std::string> &arguments) {
    ensure_private_x_server();
    viewer_run run;
    run.link = nullptr;
    run.log_path = temp_path("stderr.log");
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return run;
    int log = open(run.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<const char *> argv = {"orv"};
    for (const std::string &a : arguments)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(log, 2);
        for (int fd = 3; fd < 256; fd++)
            close(fd);
        for (int fd : closed)
            close(fd);
        execv(ORV_BINARY, const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(log);
    run.link =
        new orv_link{child, in[1], out[0], 0, 0, 0, channel_open(out[0], in[1]), nullptr, nullptr};
    return run;
}

TEST(StartupDescriptors, ClosedStandardDescriptorsDoNotReachTheXConnection) {
    struct {
        std::vector<int> closed;
        std::vector<std::string> arguments;
    } cases[] = {
        {{1}, {}},              // the view query's answer has nowhere to go
        {{2}, {"-v"}},          // every command writes a trace line
        {{1, 2}, {"-v", "-t"}}, // both, with a timing line per paint
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "closed " << c.closed[0] << " of " << c.closed.size());
        viewer_run run = start_viewer_with_closed(c.closed, c.arguments);
        ASSERT_NE(run.link, nullptr);
        viewer_guard guard_run{&run};
        orv_begin_object(run.link, "$axes$");
        orv_redraw(run.link);
        orv_send(run.link, CMD_QUERY_VIEW, nullptr, 0);
        orv_send(run.link, CMD_QUERY_VIEW, nullptr, 0);
        EXPECT_EQ(quit_viewer(&run), 0) << read_file(run.log_path);
    }
}

TEST(StartupFailures, NoDisplayMeansNoWindowAndStatusTwo) {
    // No DISPLAY at all, and one that names a server that is not there (a number far
    // above those the tests' private servers take).
    for (const char *display : {(const char *)nullptr, ":64977"}) {
        SCOPED_TRACE(display ? display : "unset");
        std::string log = temp_path("nodisplay.log");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (display)
                setenv("DISPLAY", display, 1);
            else
                unsetenv("DISPLAY");
            FILE *err = std::freopen(log.c_str(), "w", stderr);
            (void)err;
            execl(ORV_BINARY, "orv", (char *)nullptr);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        std::string text = read_file(log);
        std::string want = std::string("Error: failed to open display '") +
                           (display ? display : "") + "': initialisation error (orv)\n";
        EXPECT_NE(text.find(want), std::string::npos) << text;
        EXPECT_EQ(text.find("Successful completion"), std::string::npos) << text;
    }
}

} // namespace
