// The idle-driven heartbeat and the visibility and entry callbacks.
#pragma once
#include "openglgx/context.h"

extern int redraw_pending;               // raised by whatever changes the picture; one redisplay
extern int menu_rebuild_pending;         // raised by whatever changes a menu label; one rebuild
extern int replay_done;                  // the replay file has been played
extern graphics_context *window_context; // opened at the first exposure

void cb_idle();
void cb_sleep();
void cb_expose(int state);
void cb_entry(int state);
