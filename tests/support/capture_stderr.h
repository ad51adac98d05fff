// Captures what the code under test writes on standard error, by pointing
// descriptor 2 at a temporary file for the life of the record.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

struct stderr_capture {
    int saved_fd;
    FILE *file;
};

inline void capture_begin(stderr_capture *capture) {
    std::fflush(stderr);
    capture->file = std::tmpfile();
    capture->saved_fd = dup(2);
    dup2(fileno(capture->file), 2);
}

// Restores standard error and returns everything written meanwhile.
inline std::string capture_end(stderr_capture *capture) {
    std::fflush(stderr);
    dup2(capture->saved_fd, 2);
    close(capture->saved_fd);
    std::string text;
    std::rewind(capture->file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture->file)) > 0)
        text.append(buffer, n);
    std::fclose(capture->file);
    return text;
}
