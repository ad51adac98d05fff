// A private Xvfb for one test program, started as the picture sessions start theirs.
#include "tests/support/private_x_server.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture/x_server.h"

namespace {

pid_t server_pid = -1;
pid_t owner_pid = -1; // only the process that started the server stops it

void stop_server() {
    if (server_pid > 0 && getpid() == owner_pid) {
        x_server_stop(server_pid);
        server_pid = -1;
    }
}

} // namespace

bool ensure_private_x_server() {
    if (server_pid > 0) return true;
    // For looking at a test while it runs: use the named server instead of a new one.
    if (const char *shared = std::getenv("ORV_TEST_DISPLAY")) {
        setenv("DISPLAY", shared, 1);
        return true;
    }
    char why[1024];
    std::string name;
    if (!x_server_start(1280, 1024, nullptr, &server_pid, &name, why, sizeof why)) {
        server_pid = -1;
        std::fprintf(stderr, "could not start a private X server: %s\n", why);
        return false;
    }
    owner_pid = getpid();
    setenv("DISPLAY", name.c_str(), 1);
    std::atexit(stop_server);
    return true;
}
