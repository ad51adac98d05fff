// What every fuzz target does when its oracle finds a fault: says what was wrong on
// descriptor 2 and aborts, so libFuzzer keeps the input as a crash.
#pragma once
#include <stdio.h>

#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            dprintf(2, "%s:%d: oracle: %s: ", __FILE__, __LINE__, #condition);                     \
            dprintf(2, __VA_ARGS__);                                                               \
            dprintf(2, "\n");                                                                      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
