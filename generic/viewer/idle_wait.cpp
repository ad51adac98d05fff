// The idle pass's wait: poll() on the parent's pipe and the X connection, with a time
// limit that a pending GLUT timer shortens.
#include "generic/viewer/idle_wait.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "plumbing/platform.h"

namespace {

constexpr int TIMER_SLOTS = 16;

// A timer registered through idle_timer, until it has fired.
struct pending_timer {
    bool used;
    long long due_ms; // on the platform clock
    void (*callback)(int);
    int value;
};

pending_timer timers[TIMER_SLOTS];
bool pipe_ended = false;

// Frees the slot, then runs the caller's callback.
void fire_timer(int slot) {
    pending_timer timer = timers[slot];
    timers[slot].used = false;
    if (timer.callback) timer.callback(timer.value);
}

// The wait's limit: IDLE_WAIT_LIMIT_MS, or less when a timer is due sooner.
int wait_limit_ms() {
    long long now = platform_now_ms();
    long long limit = IDLE_WAIT_LIMIT_MS;
    for (const pending_timer &timer : timers)
        if (timer.used) limit = std::min(limit, std::max(0LL, timer.due_ms - now));
    return (int)limit;
}

} // namespace

void idle_wait(channel *ch, idle_wait_source source) {
    bool with_pipe = source == IDLE_WAIT_PIPE_TOO && ch && ch->input && !pipe_ended;
    if (with_pipe && channel_available(ch)) return;
    // NOTE: the connection of the current GL context is freeglut's. Flushing sends what
    // this pass asked of the server (a cursor, a menu) before we sleep, and events the
    // library has already read would not wake poll(), so they end the wait here.
    Display *display = glXGetCurrentDisplay();
    if (display && XEventsQueued(display, QueuedAfterFlush) > 0) return;
    const int fds[2] = {with_pipe ? ch->input_fd : -1, display ? ConnectionNumber(display) : -1};
    int ready[2];
    int limit = wait_limit_ms();
    if (fds[0] < 0 && fds[1] < 0) {
        platform_sleep_ms(std::min(limit, 1));
        return;
    }
    if (platform_wait_readable(fds, ready, 2, limit) > 0 && ready[0] && !channel_available(ch))
        pipe_ended = true;
}

bool idle_wait_pipe_ended() {
    return pipe_ended;
}

void idle_wait_reset() {
    pipe_ended = false;
}

int idle_timer(unsigned milliseconds, void (*callback)(int), int value) {
    for (int slot = 0; slot < TIMER_SLOTS; slot++) {
        if (timers[slot].used) continue;
        timers[slot] = {true, platform_now_ms() + (long long)milliseconds, callback, value};
        glutTimerFunc(milliseconds, fire_timer, slot);
        return 1;
    }
    return 0;
}
