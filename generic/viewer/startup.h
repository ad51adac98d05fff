// Start-up: the command line, the window and its callbacks, the option cells and the
// window geometry that the rest of the viewer reads.
#pragma once
#include "plumbing/channel.h"

// Option cells, set once by the option scanner.
extern int debug_break;             // -d
extern int render_timing;           // -t
extern int verbose;                 // -v
extern int no_alpha;                // -a
extern const char *graphics_option; // -g value, handed to gxopen and unused
extern const char *banner;          // -b title
extern const char *save_path;       // -s file
extern const char *replay_path;     // -r file

extern int window_width, window_height, window_x, window_y; // pixels

extern channel *parent_channel; // absent in replay mode

constexpr int TITLE_MAX = 79;
extern const char USAGE_TEXT[];
// Composes "ORV  Version: 2.7 Update 3 " and the suffix (" SAVE to " or " REPLAY ") with
// the path, cut after 79 characters. suffix and path may be absent.
void compose_title(char out[TITLE_MAX + 1], const char *suffix, const char *path);

void open_console();
int open_window();
int run_viewer(int argc, char **argv); // main: never returns in normal operation
