// Starting and ending a private Xvfb.
#include "picture/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "picture/signals.h"

using clock_type = std::chrono::steady_clock;
using picture::begin_child_start;
using picture::end_child_start;
using picture::handled_signals;

namespace {

// The reason of a failure, into the caller's buffer.
void say(char *why, int why_size, const char *format, ...) __attribute__((format(printf, 3, 4)));
void say(char *why, int why_size, const char *format, ...) {
    va_list list;
    va_start(list, format);
    std::vsnprintf(why, (size_t)why_size, format, list);
    va_end(list);
}

} // namespace

// SIGTERM, a wait, then SIGKILL.
void x_server_stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    auto end = clock_type::now() + std::chrono::seconds(2);
    while (clock_type::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// NOTE: the server picks the number and writes it, with a newline, once it listens.
int x_server_start(int width, int height, volatile pid_t *noted, pid_t *pid_out,
                   std::string *name_out, char *why, int why_size) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        say(why, why_size, "cannot make a pipe for the X server: %s", std::strerror(errno));
        return 0;
    }
    char screen[64];
    std::snprintf(screen, sizeof screen, "%dx%dx24", width, height);
    pid_t parent = getpid();
    begin_child_start();
    pid_t child = fork();
    if (child < 0) {
        end_child_start();
        say(why, why_size, "cannot start the X server: %s", std::strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (child == 0) {
        // NOTE: the server goes with the tool however the tool ends, even by SIGKILL.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        for (int k = 0; k < 3; k++)
            signal(handled_signals[k], SIG_DFL);
        // NOTE: a tool started with descriptor 0, 1 or 2 closed gets those numbers for
        // its pipe, so the end the server writes to is first moved above 3, where setting
        // up the server's descriptors 0 to 3 cannot overwrite it.
        int display_fd = fcntl(fds[1], F_DUPFD_CLOEXEC, 4);
        int null_fd = open("/dev/null", O_RDWR);
        if (display_fd < 0 || null_fd < 0) _exit(1);
        for (int k = 0; k < 3; k++)
            if (null_fd != k && dup2(null_fd, k) < 0) _exit(1);
        // NOTE: dup2 clears close-on-exec on the copy, so descriptor 3 stays open.
        if (dup2(display_fd, 3) < 0) _exit(1);
        close(display_fd);
        if (null_fd > 3) close(null_fd);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (noted != nullptr) *noted = child;
    end_child_start();
    std::string number;
    auto end = clock_type::now() + std::chrono::milliseconds(X_SERVER_TIMEOUT_MS);
    int complete = 0;
    while (!complete && clock_type::now() < end) {
        pollfd waiting = {fds[0], POLLIN, 0};
        int ready = poll(&waiting, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the server ended before it was ready
        if (c == '\n') {
            complete = 1;
        } else {
            number += c;
        }
    }
    close(fds[0]);
    if (complete && !number.empty()) {
        *pid_out = child;
        *name_out = ":" + number;
        return 1;
    }
    // NOTE: the end of the pipe can come a moment before the server's end can be
    // collected, so its status is waited for a little.
    int status = 0;
    pid_t ended = 0;
    for (int k = 0; k < 2000 && ended == 0; k++) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        const char *display = std::getenv("DISPLAY");
        std::string which = display != nullptr && display[0] != 0
                                ? std::string("the display ") + display + " cannot be opened"
                                : std::string("no display ($DISPLAY is not set)");
        say(why, why_size,
            "%s and there is no Xvfb to start one: install Xvfb (Debian: apt-get install "
            "xvfb) or run where there is a display",
            which.c_str());
    } else if (ended == child) {
        say(why, why_size, "the X server (Xvfb) ended while starting, status %d",
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    } else {
        say(why, why_size, "the X server (Xvfb) did not become ready within %d s",
            X_SERVER_TIMEOUT_MS / 1000);
        x_server_stop(child);
    }
    if (noted != nullptr) *noted = -1;
    return 0;
}
