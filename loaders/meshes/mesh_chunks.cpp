// Parts of a text for the parallel readers.
#include "loaders/meshes/mesh_chunks.h"

#include <cstring>

#include "loaders/meshes/prepass_text.h"

size_t mesh_thread_count() {
    size_t threads = std::thread::hardware_concurrency();
    return threads < 1 ? 1 : threads > 16 ? 16 : threads;
}

size_t mesh_part_count(size_t bytes, size_t part_bytes) {
    size_t threads = mesh_thread_count();
    size_t parts = bytes / part_bytes;
    if (parts > threads) parts = threads;
    return parts < 1 ? 1 : parts;
}

std::vector<std::string_view> mesh_cut_parts(std::string_view text, size_t parts,
                                             bool (*starts_here)(std::string_view, size_t)) {
    if (parts < 1) parts = 1;
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t k = 1; k <= parts && start < text.size(); k++) {
        // For 10 bytes in 3 parts the aims are 3, 6 and 10: the last takes the remainder.
        size_t end = k == parts ? text.size() : text.size() / parts * k;
        // A long line can carry the piece before past this aim: with start at 8 and an aim of 6,
        // end becomes 9.
        if (end <= start) end = start + 1; // a piece holds a byte at least
        for (;;) {
            while (end < text.size() && text[end - 1] != '\n')
                end++;
            if (end >= text.size() || !starts_here || starts_here(text, end)) break;
            // The line at end may not open a piece, so stepping one byte into it makes the scan
            // run to the next line end.
            end++;
        }
        out.push_back(text.substr(start, end - start));
        start = end;
    }
    return out;
}

void mesh_count_records(std::string_view t, long *lines, long *records) {
    *lines = *records = 0;
    size_t at = 0;
    while (at < t.size()) {
        const void *nl = std::memchr(t.data() + at, '\n', t.size() - at);
        const size_t end = nl ? (size_t)((const char *)nl - t.data()) : t.size();
        size_t k = at;
        while (k < end && is_blank(t[k]))
            k++;
        if (k < end && t[k] != '#') ++*records;
        // A last line without a line end can be a record but adds no line: "a\n#b\nc" gives 2
        // lines and 2 records.
        if (nl) ++*lines;
        at = end + 1;
    }
}
