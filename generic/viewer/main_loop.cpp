// The heartbeat: every waiting command handled in one idle pass, then one redisplay.
#include "generic/viewer/main_loop.h"

int redraw_pending = 0;
int menu_rebuild_pending = 0;
int replay_done = 0;
graphics_context *window_context = nullptr;
