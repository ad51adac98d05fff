// A private Xvfb for one test program.
#include "tests/support/private_x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

pid_t server_pid = -1;
pid_t owner_pid = -1; // only the process that started the server stops it

void stop_server() {
    if (server_pid > 0 && getpid() == owner_pid) {
        kill(server_pid, SIGTERM);
        waitpid(server_pid, nullptr, 0);
        server_pid = -1;
    }
}

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Starts Xvfb on :number; true once its socket is there.
bool start_on(int number) {
    std::string name = ":" + std::to_string(number);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The server goes with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", (char *)nullptr);
        _exit(127);
    }
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        int status;
        if (waitpid(child, &status, WNOHANG) == child) return false; // number taken, or no Xvfb
        if (exists(socket)) {
            server_pid = child;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return false;
}

} // namespace

bool ensure_private_x_server() {
    if (server_pid > 0) return true;
    // For looking at a test while it runs: use the named server instead of a new one.
    if (const char *shared = std::getenv("ORV_TEST_DISPLAY")) {
        setenv("DISPLAY", shared, 1);
        return true;
    }
    // Spread the programs of one test run over distinct numbers, away from the usual ones.
    int first = 200 + (int)(getpid() % 4000);
    for (int attempt = 0; attempt < 20; attempt++) {
        int number = first + attempt * 7;
        if (exists("/tmp/.X" + std::to_string(number) + "-lock") ||
            exists("/tmp/.X11-unix/X" + std::to_string(number)))
            continue;
        if (start_on(number)) {
            owner_pid = getpid();
            setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
            std::atexit(stop_server);
            return true;
        }
    }
    std::fprintf(stderr, "could not start a private X server (is Xvfb installed?)\n");
    return false;
}
