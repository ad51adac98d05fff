// orvopen: shows surfaces, drillholes, block models and points from files in orv. The
// command line is read, the viewer started while every file is loaded whole (nothing is
// shown when one fails), and the run sends the scene and waits for the window to close.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "generic/viewer/version.h" // ORV_VERSION
#include "picture/orv_picture.h"
#include "tools/open/open_data.h"
#include "tools/open/open_options.h"
#include "tools/open/open_progress.h"
#include "tools/open/open_run.h"

// 0 (or the viewer's status) when shown; 1 for input that cannot be loaded; 2 for a bad
// command line.
int main(int argc, char **argv) {
    open_options options;
    std::string why;
    switch (open_parse(argc, argv, &options, &why)) {
    case OPEN_HELP:
        std::fputs(open_usage(), stdout);
        return 0;
    case OPEN_VERSION:
        std::puts("orvopen " ORV_VERSION);
        return 0;
    case OPEN_USAGE:
        std::fprintf(stderr, "orvopen: %s\n%s", why.c_str(), open_usage());
        return 2;
    case OPEN_RUN:
        break;
    }
    if (!options.output.empty()) {
        char reason[512];
        if (!orv_picture_check_output(options.output.c_str(), reason, sizeof reason)) {
            std::fprintf(stderr, "orvopen: %s\n", reason);
            return 1;
        }
    }
    bool progress = !options.quiet && isatty(2);
    if (progress) std::fprintf(stderr, "orvopen: loading %zu files\n", options.files.size());
    // NOTE: one heap for every thread: the loading thread's freed buffers are then the
    // memory the scene is built in after it (a heap of its own would keep them from the
    // main thread and raise the peak by their size).
    mallopt(M_ARENA_MAX, 1);
    open_data data;
    load_error error;
    open_progress_start(progress);
    // NOTE: the files are read on a thread of their own while the viewer starts here
    // (the thread its tie to the tool follows) and its window says the scene is coming.
    std::mutex lock;
    std::condition_variable done;
    bool loaded = false, ok = false;
    auto t0 = std::chrono::steady_clock::now();
    std::thread loader([&]() {
        bool read = open_load(options, &data, &error);
        std::lock_guard<std::mutex> hold(lock);
        ok = read;
        loaded = true;
        done.notify_one();
    });
    open_start start;
    open_run_start(options, &start);
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock);
            // NOTE: woken at once when the files are in, else every 50 ms for the label.
            if (done.wait_for(hold, std::chrono::milliseconds(50), [&] { return loaded; })) break;
        }
        open_run_waiting(
            &start, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    loader.join();
    if (!ok) {
        open_run_abort(&start);
        open_progress_stop();
        std::fprintf(stderr, "%s\n", format_load_error(error).c_str());
        return 1;
    }
    open_progress_stage("building the scene");
    int status = open_run(options, &data, &start);
    open_progress_stop();
    return status;
}
