// What is left of a timeout.
#include "generic/protocol/deadline.h"

// Turns a fixed deadline into the wait still allowed, cut to whole milliseconds, so 0.9 ms left
// already gives 0.
int remaining_ms(std::chrono::steady_clock::time_point deadline, int timeout_ms) {
    if (timeout_ms < 0) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    return left > 0 ? (int)left : 0;
}
