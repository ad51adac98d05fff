// The events a parent asked for, from the window: what a click hit, and the event
// messages of clicks and ordinary keys.
#pragma once
#include "generic/protocol/events.h"

// Fills the click's hit, world point and object name from what the last paint drew at
// its pixel: the nearest of the drawn objects (opaque or see-through) there.
void pick_click(click_event *event);
// The pointer callbacks' part: a press, a drag and a release of a button, and an
// ordinary key, each reported when the parent asked for it.
void pick_button(int button, int state, int x, int y);
void pick_drag(int x, int y);
void pick_key(unsigned char key, int x, int y);
