// Small helpers for tests that speak to the channel over real pipes.
#pragma once
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

// Writes all the bytes to fd in one call, failing the test when they do not all go.
inline void write_bytes(int fd, const std::vector<uint8_t> &bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

// Bytes waiting in the pipe, or -1 when the query fails.
inline int bytes_waiting(int fd) {
    int n = -1;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}
