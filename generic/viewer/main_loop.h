// The idle-driven heartbeat and the visibility and entry callbacks.
#pragma once
#include "generic/viewer/shared_state.h"

void cb_idle();
void cb_sleep();
void cb_expose(int state);
void cb_entry(int state);
