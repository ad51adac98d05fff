// The one definition of the viewer's shared state, with the values the process starts with.
#include "generic/viewer/shared_state.h"

int debug_break = 0;
int render_timing = 0;
int verbose = 0;
int no_alpha = 0;
const char *graphics_option = nullptr;
const char *banner = nullptr;
const char *save_path = nullptr;
const char *replay_path = nullptr;

int window_width = 500, window_height = 500, window_x = 20, window_y = 20;

channel *parent_channel = nullptr;

int redraw_pending = 0;
int menu_rebuild_pending = 0;
int replay_done = 0;

graphics_context *window_context = nullptr;
int menu_in_use = 0;

void (*before_quit)() = nullptr;
