// The idle pass's wait: poll() on the parent's pipe and the X connection, at most
// IDLE_WAIT_LIMIT_MS. The viewer registers no GLUT timer, so no timer can fall due
// inside a wait and the limit is fixed.
#include "generic/viewer/idle_wait.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "plumbing/platform.h"

namespace {

bool pipe_ended = false; // the parent's pipe was found ended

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
    int limit = IDLE_WAIT_LIMIT_MS;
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
