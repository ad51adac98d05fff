// Viewer processes for the end-to-end tests.
#include "tests/support/viewer_process.h"

#include "tests/support/private_x_server.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

// Takes a viewer from its start to the release of its link. start_viewer gives each run a log of
// its own, named here by process id and serial number, and wait_for_log polls that file.
// wait_viewer, also reached through quit_viewer, frees the link and sets it to nullptr, which
// tells viewer_guard that nothing is left to kill.
std::string temp_path(const std::string &stem) {
    static int serial = 0;
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/orv-test-" + std::to_string(getpid()) + "-" +
           std::to_string(serial++) + "-" + stem;
}

viewer_run start_viewer(const std::vector<std::string> &arguments) {
    viewer_run run;
    // Comes before the spawn because it sets DISPLAY, which the viewer inherits.
    ensure_private_x_server();
    run.log_path = temp_path("stderr.log");
    std::vector<const char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    run.link = orv_spawn(ORV_BINARY, argv.data(), run.log_path.c_str());
    return run;
}

int count_of(const std::string &text, const std::string &needle) {
    int n = 0;
    // The search resumes one character on, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}

bool wait_for_log(const viewer_run &run, const std::string &needle, int times, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The log is read at least once, even with a timeout of 0.
    do {
        if (count_of(read_file(run.log_path), needle) >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int wait_viewer(viewer_run *run, int timeout_ms) {
    int status = -1;
    if (!orv_wait(run->link, timeout_ms, &status)) {
        orv_kill(run->link);
        orv_wait(run->link, 5000, &status);
        // The second wait may have stored the killed viewer's status; a time-out must still read
        // as -1.
        status = -1;
    }
    orv_free(run->link);
    run->link = nullptr;
    return status;
}

int quit_viewer(viewer_run *run) {
    orv_quit(run->link);
    return wait_viewer(run, 10000);
}

viewer_guard::~viewer_guard() {
    if (run && run->link) {
        orv_kill(run->link);
        wait_viewer(run, 5000);
    }
}
