// The operating-system services of plumbing/platform.h on Linux.
#include "plumbing/platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void platform_sleep_ms(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec left = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    // NOTE: a signal wakes nanosleep early; sleep on for what is left.
    while (nanosleep(&left, &left) < 0 && errno == EINTR) {
    }
}

int platform_wait_readable(const int *fds, int *ready, int count, int timeout_ms) {
    constexpr int most = 8;
    pollfd set[most];
    int used = 0;
    int slot_of[most];
    for (int k = 0; k < count && k < most; k++) {
        ready[k] = 0;
        if (fds[k] < 0) continue;
        set[used] = {fds[k], POLLIN, 0};
        slot_of[used++] = k;
    }
    int r = poll(set, (nfds_t)used, timeout_ms);
    if (r < 0) return errno == EINTR ? 0 : -1;
    for (int u = 0; u < used; u++) {
        short e = set[u].revents;
        ready[slot_of[u]] = (e & POLLIN) ? 1 : (e & (POLLHUP | POLLERR | POLLNVAL)) ? 2 : 0;
    }
    return r;
}

int platform_keep_heap() {
    // NOTE: both are needed. Setting either one stops the C library from raising the
    // mapping threshold by itself, so the mapping threshold is set at its ceiling; and
    // without a trim threshold as high, the freed top of the heap is still given back.
    int mapped = mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    int trimmed = mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    return mapped == 1 && trimmed == 1;
}

bool platform_debugger_attached() {
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

void platform_debug_break() {
    if (platform_debugger_attached()) raise(SIGTRAP);
}

void platform_open_console() {
    std::fflush(stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void platform_fill_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = open("/dev/null", O_RDWR);
        if (null < 0) return;
        // NOTE: open takes the lowest free number, which is fd here since every lower
        // one is open by now; dup2 only covers a descriptor opened in between.
        if (null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}
