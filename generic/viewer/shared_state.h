// The state every module of the viewer shares: the option cells, the window geometry,
// the parent's channel, the pending flags, the graphics context and the menu status.
// Start-up and the main loop set most of it; the lower modules read it and raise the
// flags, and include this header alone for it (never startup.h or main_loop.h).
#pragma once
#include "openglgx/context.h"
#include "plumbing/channel.h"

// Option cells, set once by the option scanner.
extern int debug_break;             // -d: stop in the debugger before the window opens
extern int render_timing;           // -t: trace the time each paint takes
extern int verbose;                 // -v: trace commands and events on standard error
extern int no_alpha;                // -a: ask for a window without an alpha channel
extern const char *graphics_option; // -g value, handed to gxopen and unused
extern const char *banner;          // -b: title of the window, in place of the composed one
extern const char *save_path;       // -s: file the commands are recorded into
extern const char *replay_path;     // -r: file the commands are replayed from

extern int window_width;  // window width in pixels (-geometry, then each reshape)
extern int window_height; // window height in pixels (-geometry, then each reshape)
extern int window_x;      // window position from the left of the screen (-geometry)
extern int window_y;      // window position from the top of the screen (-geometry)

extern channel *parent_channel; // standard input and output; absent in replay mode

extern int redraw_pending;       // raised by whatever changes the picture; one redisplay
extern int menu_rebuild_pending; // raised by whatever changes a menu label; one rebuild
extern int replay_done;          // the replay file has been played

extern graphics_context *window_context; // opened at the first exposure; none before it
extern int menu_in_use;                  // a pop-up menu is displayed

// Called by command 0 just before the process ends, once the recording is closed; the
// window side sets it to release its menus. None: nothing to release.
extern void (*before_quit)();
