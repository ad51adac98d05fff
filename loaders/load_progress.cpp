// The loading's progress: counters that a reading thread raises and a watching thread
// reads.
#include "loaders/load_progress.h"

#include <atomic>
#include <mutex>

namespace {

// Guards the path string only; the counters are atomic, so load_progress_add counts without taking
// it.
std::mutex path_lock;
std::string current_path;
std::atomic<long long> current_size{0}, current_read{0}, all_read{0};

} // namespace

void load_progress_begin(const std::string &path, long long size) {
    std::lock_guard<std::mutex> hold(path_lock);
    current_path = path;
    current_size = size;
    // all_read is left alone here, as it runs on over every file.
    current_read = 0;
}

void load_progress_add(size_t bytes) {
    current_read += (long long)bytes;
    all_read += (long long)bytes;
}

void load_progress_now(std::string *path, long long *size, long long *read, long long *total_read) {
    // Held so that a new file cannot begin midway and pair one path with another's size.
    std::lock_guard<std::mutex> hold(path_lock);
    *path = current_path;
    *size = current_size;
    *read = current_read;
    *total_read = all_read;
}
