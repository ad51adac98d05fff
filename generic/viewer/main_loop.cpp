// The heartbeat: every waiting command handled in one idle pass, then one redisplay;
// a pass with nothing to do waits for the next byte or window event; the switch to a
// lighter idle callback while the window is hidden; the context opened at the first
// exposure.
#include "generic/viewer/main_loop.h"

#include <GL/freeglut.h>

#include <cstdlib>

#include "generic/utils/diagnostics.h"
#include "generic/viewer/auto_view.h"
#include "generic/viewer/dispatcher.h"
#include "generic/protocol/framing.h"
#include "generic/viewer/idle_wait.h"
#include "generic/viewer/menus.h"
#include "generic/viewer/navigation.h"
#include "generic/viewer/overlay.h"
#include "generic/viewer/pointer_events.h"
#include "generic/viewer/record_file.h"
#include "generic/viewer/startup.h"
#include "generic/viewer/view_state.h"

// The display mode the context is opened with, whatever start-up chose: double
// buffered and depth buffered.
static const int CONTEXT_MODE = GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH;

// Plays the whole replay file within this pass, between the busy and the arrow cursor.
static void play_replay() {
    set_cursor(OPERATION_BUSY);
    int32_t code;
    uint8_t arguments[ARG_AREA_BYTES];
    while (gzread(&code, arguments))
        do_cmd(code, arguments, RECORD_ARG_BYTES);
    record_close();
    replay_done = 1;
    set_cursor(OPERATION_NONE);
}

// Hands every message that has arrived to the dispatcher, recording it first.
static void take_messages() {
    int32_t code;
    uint8_t arguments[ARG_AREA_BYTES];
    while (channel_available(parent_channel)) {
        if (!receive_command(parent_channel, &code, arguments)) continue;
        // NOTE: recorded before it is carried out, so command 0, which ends the process
        // inside do_cmd, finds the recording already closed.
        if (save_path) gzwrite(&code, arguments);
        do_cmd(code, arguments, ARG_AREA_BYTES);
    }
}

void cb_idle() {
    if (!window_context || menu_in_use) {
        // NOTE: the parent's bytes wait in the pipe until the window is shown or the menu
        // closes, and both of those come as window events.
        idle_wait(parent_channel, IDLE_WAIT_X_ONLY);
        return;
    }
    if (replay_path) {
        if (!replay_done) play_replay();
    } else {
        take_messages();
    }
    if (autoview_dip_step || autoview_azi_step) auto_view();
    if (redraw_pending) {
        overlay_scene_changed();
        glutPostRedisplay();
        redraw_pending = 0;
    } else if (overlay_paint_pending()) {
        // NOTE: only the overlay changed: the paint puts the kept frame back under it.
        glutPostRedisplay();
    } else if (!menu_rebuild_pending) {
        // NOTE: nothing to do until the parent writes or the user acts; a message that
        // arrives during the wait ends it and is taken in the next pass.
        idle_wait(parent_channel, IDLE_WAIT_PIPE_TOO);
    }
    if (menu_rebuild_pending) {
        build_main_menu();
        glutSetMenu(main_menu);
        menu_rebuild_pending = 0;
    }
}

void cb_sleep() {
    if (verbose) trace("Sleep : \n");
    if (replay_path || channel_available(parent_channel))
        glutIdleFunc(cb_idle);
    else
        idle_wait(parent_channel, IDLE_WAIT_PIPE_TOO);
}

void cb_expose(int state) {
    if (verbose) trace("Expose : visible = %d \n", state);
    // NOTE: freeglut reports the main window covered and uncovered while its pop-up
    // menu is shown; those are not exposures of the scene, so they change nothing.
    if (menu_in_use) return;
    if (state != GLUT_VISIBLE) {
        glutIdleFunc(cb_sleep);
        return;
    }
    glutIdleFunc(cb_idle);
    if (!window_context) {
        window_context = gxopen(glutGetWindow(), CONTEXT_MODE, graphics_option);
        if (!window_context) {
            report_error(report_flags);
            std::exit(1);
        }
    }
    view_reload();
    model_reload();
    if (glutGetMenu() == 0) attach_menus();
    redraw_pending = 1;
}

void cb_entry(int state) {
    if (verbose) trace("Entry : state = %d \n", state);
    if (state == GLUT_ENTERED) set_cursor(operation);
}
