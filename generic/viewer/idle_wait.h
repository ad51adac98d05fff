// How an idle pass with nothing to do yields the processor: it waits for the parent's
// next byte or the X server's next event, at most a tenth of a second, instead of
// sleeping blind.
#pragma once
#include "plumbing/channel.h"

constexpr int IDLE_WAIT_LIMIT_MS = 100; // longest wait of one idle pass

// What one wait may end on.
enum idle_wait_source {
    IDLE_WAIT_X_ONLY = 0,   // window events only (no window yet, a menu open)
    IDLE_WAIT_PIPE_TOO = 1, // also a byte from the parent
};

// Returns at once when a byte already waits on ch (with IDLE_WAIT_PIPE_TOO) or an X
// event is queued; otherwise waits until one arrives or IDLE_WAIT_LIMIT_MS pass. Output to the X
// server is flushed first. A pipe found ended (readable with nothing in it) is left out of every
// later wait, so an ended pipe cannot turn the wait into a spin.
void idle_wait(channel *ch, idle_wait_source source);
// The input pipe was found ended by a wait (tests).
bool idle_wait_pipe_ended();
void idle_wait_reset(); // forgets an ended pipe (tests)
