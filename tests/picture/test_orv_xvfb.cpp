// orv-xvfb, the helper the scripts and the Python tests start their X server with, run as
// a process: the display it names accepts clients while it runs and is gone once it ends,
// whether its command finished, its standard input closed or a signal came.
// NOTE: GoogleTest before Xlib, whose None macro would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// 1 when a client can connect to the display now.
bool accepts_clients(const std::string &name) {
    Display *x = XOpenDisplay(name.c_str());
    if (x == nullptr) return false;
    XCloseDisplay(x);
    return true;
}

// Whether something still listens on the display's socket. NOTE: asked of the socket, not
// through Xlib, whose handler of a connection lost mid-way (a server on its way out) ends
// the whole test program.
bool listening(const std::string &name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s",
                  name.c_str() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    bool open = connect(fd, (const sockaddr *)&address, sizeof address) == 0;
    close(fd);
    return open;
}

// Polls until nothing listens on the display's socket, for up to ten seconds (a loaded
// machine, the sanitized build).
bool gone(const std::string &name) {
    for (int k = 0; k < 1000; k++) {
        if (!listening(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct served {
    pid_t pid;
    int to_helper;    // its standard input
    std::string name; // the display it printed
};

// orv-xvfb without a command, its standard input and output on pipes; the name it printed.
served start_serving() {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execl(ORV_XVFB_BINARY, "orv-xvfb", (char *)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::string name;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        name += c;
    close(out[0]);
    return {pid, in[1], name};
}

int exit_status_of(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OrvXvfb, ServesUntilItsInputEndsOrASignalComes) {
    for (int by_signal = 0; by_signal < 2; by_signal++) {
        served s = start_serving();
        ASSERT_EQ(s.name.rfind(':', 0), 0u) << "printed: " << s.name;
        EXPECT_TRUE(accepts_clients(s.name)) << s.name;
        if (by_signal) {
            kill(s.pid, SIGTERM);
        } else {
            close(s.to_helper);
        }
        EXPECT_EQ(exit_status_of(s.pid), 0) << "by signal " << by_signal;
        EXPECT_TRUE(gone(s.name)) << "the server outlived orv-xvfb, by signal " << by_signal;
        if (by_signal) close(s.to_helper);
    }
}

TEST(OrvXvfb, RunsTheCommandOnItsOwnDisplayAndGivesBackItsStatus) {
    char path[] = "/tmp/orv-xvfb-test.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string command = "echo \"$DISPLAY\" > " + std::string(path) + "; exit 7";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", ":12345", 1); // replaced by the helper's own
        execl(ORV_XVFB_BINARY, "orv-xvfb", "sh", "-c", command.c_str(), (char *)nullptr);
        _exit(127);
    }
    EXPECT_EQ(exit_status_of(pid), 7);
    char name[64] = {0};
    FILE *f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(std::fgets(name, sizeof name, f), nullptr);
    std::fclose(f);
    unlink(path);
    std::string display(name);
    display.erase(display.find_last_not_of('\n') + 1);
    EXPECT_EQ(display.rfind(':', 0), 0u) << display;
    EXPECT_NE(display, ":12345");
    EXPECT_TRUE(gone(display)) << "the server outlived its command";
}

} // namespace
