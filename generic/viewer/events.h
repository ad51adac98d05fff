// The events a parent asked for (command 1000): clicks told apart from drags, and the
// event messages written on the parent's channel without ever waiting for room. A
// parent that stops reading loses events, never the window: what cannot be written at
// once is dropped and counted, and the next event written carries the count.
#pragma once
#include <cstdint>

#include "generic/protocol/events.h"

struct event_state_record {
    int32_t kinds;         // EVENTS_ bits the parent asked for; 0 until it asks
    int pressed;           // a button of a possible click is down
    int button;            // that button
    int press_x, press_y;  // where it went down
    int modifiers;         // EVENT_ bits held when it went down
    int dragged;           // the pointer moved off the press position since
    int32_t dropped;       // events not written since the last one written
    int64_t dropped_total; // events not written since the start
};
extern event_state_record event_state;

void event_reset();               // back to the start values: nothing asked, nothing held
void event_select(int32_t kinds); // command 1000: the events wanted from now on
bool event_wanted(int32_t kind);  // is that EVENTS_ bit asked for
// A button went down at the corrected position: it may begin a click.
void event_press(int button, int x, int y, int modifiers);
// The pointer moved with a button down: a move off the press position makes a drag.
void event_drag(int x, int y);
// A button came up: 1 when it ends a click (same button, same place, no drag), with
// the press's position, button and modifiers in out and the rest cleared.
int event_release(int button, int x, int y, click_event *out);
// Writes the event with the count dropped before it, if the channel takes it now: 1 when
// written, 0 when dropped (and counted).
int event_send_click(click_event *event);
int event_send_key(key_event *event);
