// Start-up: the title, GLUT's and the viewer's options, the frame-buffer mode, the
// command source, the window and its callbacks, then the GLUT main loop.
#include "generic/viewer/startup.h"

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
