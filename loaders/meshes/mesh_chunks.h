// What the text readers that parse in parallel share: the count of parts a file is read in,
// the cut into parts at line starts, and the parts run each on a thread of its own. Each
// reader then stitches its parts in file order and gives the first fault in file order, so
// the record and any refusal are the same whatever the count. Also the loop over a range
// in pieces on threads that the binary readers, the STL weld and the normals share.
#pragma once
#include <cstddef>
#include <string_view>
#include <thread>
#include <vector>

// The threads a pass may use: the machine's cores, 1 to 16.
size_t mesh_thread_count();

// Runs work(begin, end) over 0 .. n in pieces on up to mesh_thread_count() threads (one
// piece, on this thread, for an n below alone).
template <typename F> void mesh_parallel_for(size_t n, F work, size_t alone = 65536) {
    size_t threads = n < alone ? 1 : mesh_thread_count();
    if (threads > n) threads = n;
    if (threads <= 1) {
        work((size_t)0, n);
        return;
    }
    std::vector<std::thread> running;
    for (size_t t = 0; t < threads; t++)
        running.emplace_back(work, n * t / threads, n * (t + 1) / threads);
    for (std::thread &t : running)
        t.join();
}

// Parts for a text of bytes bytes: one per part_bytes, at most as many as the machine has
// cores (and 16); at least 1.
size_t mesh_part_count(size_t bytes, size_t part_bytes);

// Cuts text into about parts pieces, each ending at a line end (the last at the end of the
// text) and each but the first beginning at a line where starts_here(text, offset) holds
// (any line for nullptr). Every piece holds a byte at least; there may be fewer than parts.
std::vector<std::string_view> mesh_cut_parts(std::string_view text, size_t parts,
                                             bool (*starts_here)(std::string_view, size_t));

// Counts the line ends of a part and its records: the lines that hold a token before any
// '#' (as next_filled_line finds them).
void mesh_count_records(std::string_view part, long *lines, long *records);

// Runs work(k) for each k below count, each on a thread of its own (on this one for 1).
template <typename F> void mesh_run_parts(size_t count, F work) {
    if (count == 1) {
        work((size_t)0);
        return;
    }
    std::vector<std::thread> running;
    for (size_t k = 0; k < count; k++)
        running.emplace_back(work, k);
    for (std::thread &t : running)
        t.join();
}
