// Start-up: the title, GLUT's and the viewer's options, the frame-buffer mode, the
// command source, the window and its callbacks, then the GLUT main loop.
#include "generic/viewer/startup.h"

#include <GL/freeglut.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generic/utils/diagnostics.h"
#include "generic/utils/options.h"
#include "generic/viewer/dispatcher.h"
#include "generic/viewer/main_loop.h"
#include "generic/viewer/menus.h"
#include "generic/viewer/navigation.h"
#include "generic/viewer/pointer_events.h"
#include "generic/viewer/record_file.h"
#include "generic/viewer/version.h"
#include "generic/viewer/window_events.h"
#include "openglgx/context.h"
#include "plumbing/platform.h"

const char USAGE_TEXT[] =
    "Usage:\norv [-geometry WxH+X+Y] [-t] [-v] [-b banner] [[-s][-r] file] \n";

static const char TITLE_PREFIX[] = "ORV ";
static const char VERSION_TEXT[] = ORV_VERSION_TEXT;
static const char WINDOW_NAME[] = "ORV";
static const char PROGRAM_NAME[] = "orv";
static const char OPTION_STRING[] = "dtvag:b:s:r:";
static const int EARLY_EXIT_WAIT_MS = 5000;
// GLUT display-mode bits.
static const int MODE_WITH_ALPHA = GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH; // 26
static const int MODE_WITHOUT_ALPHA = GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH;           // 18

// Set once the main loop runs: a GLUT failure before it means there is no window.
static bool in_main_loop = false;

void compose_title(char out[TITLE_MAX + 1], const char *suffix, const char *path) {
    // NOTE: snprintf cuts the title after its 79th character, as a long path needs.
    std::snprintf(out, TITLE_MAX + 1, "%s%s%s%s", TITLE_PREFIX, VERSION_TEXT, suffix ? suffix : "",
                  suffix && path ? path : "");
}

void open_console() {
    platform_open_console();
}

// freeglut ends the process on its own fatal errors (no display, no visual). Route
// them here so a start-up without a window ends as the viewer says it does.
static void glut_failed(const char *format, va_list arguments) {
    char what[ERROR_SUBJECT_MAX + 1];
    std::vsnprintf(what, sizeof what, format, arguments);
    std::fprintf(diagnostics_stream(), "freeglut: %s\n", what);
    if (in_main_loop) std::exit(1);
    // NOTE: noted so that the report names the failure (no display, no visual) rather
    // than an empty context's "successful completion".
    NOTE_ERROR(ERR_INIT, what);
    report_error(report_flags);
    std::exit(2);
}

// Prints text, waits so a console user can read it, and ends with status 1.
[[noreturn]] static void early_exit(const char *format, const char *path) {
    open_console();
    std::fprintf(diagnostics_stream(), format, path);
    platform_sleep_ms(EARLY_EXIT_WAIT_MS);
    std::exit(1);
}

int open_window() {
    int window = glutCreateWindow(WINDOW_NAME);
    if (window == 0) return 0;
    gxcallbacks(window, MODE_WITHOUT_ALPHA, cb_expose, cb_resize);
    glutDisplayFunc(cb_refresh);
    glutIdleFunc(cb_idle);
    glutEntryFunc(cb_entry);
    glutMouseFunc(ptrbutton);
    glutMotionFunc(ptrdrag);
    glutPassiveMotionFunc(ptrroam);
    glutKeyboardFunc(keynormal);
    glutSpecialFunc(keyspecial);
    // NOTE: no timer is requested: a timer without a callback would make freeglut call
    // a null function.
    return 1;
}

int run_viewer(int argc, char **argv) {
    // NOTE: first of all, before GLUT's X connection or the record file can be given
    // the number of a closed standard descriptor.
    platform_fill_standard_descriptors();
    // NOTE: before anything sizeable is allocated, so the whole run keeps its heap.
    platform_keep_heap();
    char title[TITLE_MAX + 1];
    compose_title(title, nullptr, nullptr);
    set_program_name(PROGRAM_NAME);

    glutInitErrorFunc(glut_failed);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(20, 20);
    glutInit(&argc, argv);
    window_height = glutGet(GLUT_INIT_WINDOW_HEIGHT);
    window_width = glutGet(GLUT_INIT_WINDOW_WIDTH);
    window_x = glutGet(GLUT_INIT_WINDOW_X);
    window_y = glutGet(GLUT_INIT_WINDOW_Y);

    debug_break = render_timing = verbose = no_alpha = 0;
    graphics_option = banner = save_path = replay_path = nullptr;
    const option_cell cells[] = {flag_cell(&debug_break),     flag_cell(&render_timing),
                                 flag_cell(&verbose),         flag_cell(&no_alpha),
                                 text_cell(&graphics_option), text_cell(&banner),
                                 text_cell(&save_path),       text_cell(&replay_path)};
    if (!parse_options(argc, argv, OPTION_STRING, cells, 8)) early_exit("%s", USAGE_TEXT);

    if (debug_break) {
        open_console();
        platform_debug_break();
    }

    glutInitWindowSize(window_width, window_height);
    glutInitWindowPosition(window_x, window_y);

    int mode = no_alpha ? MODE_WITHOUT_ALPHA : MODE_WITH_ALPHA;
    glutInitDisplayMode((unsigned)mode);
    if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) glutInitDisplayMode((unsigned)(mode ^ GLUT_ALPHA));

    if (replay_path) {
        save_path = nullptr; // -s is ignored when replaying
        if (!record_open(replay_path, "rb"))
            early_exit("Unable to read from replay file %s\n", replay_path);
        compose_title(title, " REPLAY ", replay_path);
    } else if (save_path) {
        if (!record_open(save_path, "wb"))
            early_exit("Unable to write to save file %s\n", save_path);
        parent_channel = channel_open_std();
        compose_title(title, " SAVE to ", save_path);
    } else {
        parent_channel = channel_open_std();
    }

    if (verbose || render_timing) open_console();

    if (!open_window()) {
        if (error_context.code == 0) NOTE_ERROR(ERR_INIT, "glutCreateWindow()");
        report_error(report_flags);
        std::exit(2);
    }

    reset_scene();
    set_cursor(OPERATION_BUSY);
    glutSetIconTitle(WINDOW_NAME);
    glutSetWindowTitle(banner ? banner : title);
    attach_menus();
    before_quit = destroy_menus;

    in_main_loop = true;
    glutMainLoop();
    return 0;
}
