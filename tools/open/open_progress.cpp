// The progress line: a thread that wakes every quarter second and rewrites one line of
// standard error once the work has gone on for two seconds.
#include "tools/open/open_progress.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "loaders/load_progress.h"

namespace {

constexpr double QUIET_SECONDS = 2.0;  // nothing is shown before this
constexpr double REPORT_SECONDS = 1.0; // then a line this often

// Guards running, shown, stage and started; report and open_progress_note also print while it is
// held, so their output cannot interleave.
std::mutex lock;
std::condition_variable wake;
std::thread reporter;
bool running = false;
// True while a progress line stands without a newline, so the next writer must overwrite or end
// it.
bool shown = false;
std::string stage;
std::chrono::steady_clock::time_point started;

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The last path component, as the line names the file.
std::string base_name(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One line, written over the last one.
void report(double elapsed) {
    std::string path;
    long long size = 0, read = 0, total = 0;
    load_progress_now(&path, &size, &read, &total);
    const double mb = 1048576.0;
    char line[512];
    if (!stage.empty())
        std::snprintf(line, sizeof line, "orvopen: %s, %.1f s (%.0f MB read, %.0f MB/s)",
                      stage.c_str(), elapsed, total / mb, total / mb / elapsed);
    else if (size > 0)
        std::snprintf(line, sizeof line, "orvopen: reading %s: %.0f of %.0f MB, %.1f s (%.0f MB/s)",
                      base_name(path).c_str(), read / mb, size / mb, elapsed, total / mb / elapsed);
    else
        std::snprintf(line, sizeof line, "orvopen: reading %s: %.0f MB, %.1f s (%.0f MB/s)",
                      base_name(path).c_str(), read / mb, elapsed, total / mb / elapsed);
    std::fprintf(stderr, "\r%s\033[K", line);
    std::fflush(stderr);
    shown = true;
}

void run() {
    std::unique_lock<std::mutex> hold(lock);
    double next = QUIET_SECONDS;
    while (running) {
        // Waiting releases the lock, which lets stage changes and notes in. An early wake does no
        // harm, as elapsed is compared with next.
        wake.wait_for(hold, std::chrono::milliseconds(250));
        if (!running) break;
        double elapsed = seconds_since(started);
        if (elapsed < next) continue;
        report(elapsed);
        // Counted from this report, not from a fixed grid: one at 2.1 s puts the next at the first
        // wake from 3.1 s.
        next = elapsed + REPORT_SECONDS;
    }
}

} // namespace

void open_progress_start(bool enabled) {
    std::lock_guard<std::mutex> hold(lock);
    started = std::chrono::steady_clock::now();
    stage.clear();
    shown = false;
    if (!enabled || running) return;
    running = true;
    // The new thread blocks on the lock until this function returns.
    reporter = std::thread(run);
}

void open_progress_stage(const char *now) {
    std::lock_guard<std::mutex> hold(lock);
    // Copied, so the caller's text need not outlive the call; it must not be null.
    stage = now;
}

void open_progress_note(const char *text) {
    std::lock_guard<std::mutex> hold(lock);
    std::fprintf(stderr, "%sorvopen: %s%s\n", shown ? "\r" : "", text, shown ? "\033[K" : "");
    std::fflush(stderr);
    // The newline ended the line, so the next report starts afresh and a stop before it prints no
    // "done".
    shown = false;
}

void open_progress_stop() {
    {
        // Released before the join: the reporter needs this lock to leave its wait, and would
        // otherwise deadlock with it.
        std::lock_guard<std::mutex> hold(lock);
        if (!running) return;
        running = false;
    }
    wake.notify_all();
    reporter.join();
    if (shown) {
        std::fprintf(stderr, "\rorvopen: done in %.1f s\033[K\n", seconds_since(started));
        std::fflush(stderr);
    }
}
