// A SIGALRM that interrupts a blocking call some milliseconds on: its handler does
// nothing, so the call fails with EINTR (or goes on, where the call retries), and the
// handler that was there before is put back afterwards.
#pragma once
#include <signal.h>
#include <sys/time.h>

#include <cstring>

struct test_alarm {
    struct sigaction before;
};

inline void test_alarm_ignore(int) {}

// The handler set, and the alarm armed when after_ms is above 0.
inline void test_alarm_start(test_alarm *alarm, int after_ms) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = test_alarm_ignore;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &alarm->before);
    if (after_ms > 0) {
        itimerval timer = {{0, 0}, {0, after_ms * 1000}};
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
}

// The alarm disarmed and the handler before put back.
inline void test_alarm_stop(test_alarm *alarm) {
    itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &alarm->before, nullptr);
}
