// The operating-system services of plumbing/platform.h on Linux.
#include "plumbing/platform.h"

#include <fcntl.h>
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
