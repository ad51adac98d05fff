// Waits with a limit: what is left of a timeout that started when deadline was set.
#pragma once
#include <chrono>

// Milliseconds left before the deadline; -1 for no limit (timeout_ms below 0), 0 once it
// has passed.
int remaining_ms(std::chrono::steady_clock::time_point deadline, int timeout_ms);
