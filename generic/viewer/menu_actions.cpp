// What the items of the main and options menus do, and the menu status; no GLUT call
// here, menus.cpp hands these handlers to GLUT.
#include "generic/viewer/menu_actions.h"

#include <GL/freeglut.h> // GLUT_MENU_IN_USE, a constant only

#include <cstdlib>

#include "generic/utils/diagnostics.h"
#include "generic/viewer/auto_view.h"
#include "generic/viewer/menu_model.h"
#include "generic/viewer/navigation.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/view_state.h"
#include "openglgx/colour_table.h"
#include "openglgx/context.h"

// Menu status callback: notes whether a pop-up menu is shown.
void menu_status_cb(int status, int x, int y) {
    (void)x;
    (void)y;
    if (verbose) trace("Menu Handler : status=%4d\n", status);
    menu_in_use = status == GLUT_MENU_IN_USE ? 1 : 0;
}

// Main menu handler: Zoom or Pan for the next drag, Exit in replay.
void main_menu_cb(int item) {
    if (verbose) trace("MainMenu : item=%4d\n", item);
    switch (item) {
    case MAIN_ITEM_ZOOM:
        next_operation = OPERATION_ZOOM;
        break;
    case MAIN_ITEM_PAN:
        next_operation = OPERATION_PAN;
        break;
    case MAIN_ITEM_EXIT:
        std::exit(0);
    default:
        break;
    }
}

// Options menu handler: restore, background, spin and roll speeds, clipping, surfaces.
void options_menu_cb(int item) {
    if (verbose) trace("OptionsMenu : item=%4d\n", item);
    switch (item) {
    case OPT_RESTORE:
        restore_view();
        redraw_pending = 1;
        break;
    case OPT_BACKGROUND:
        gxbgtoggle();
        redraw_pending = 1;
        break;
    case OPT_SPIN:
        autoview_azi_step++;
        break;
    case OPT_ROLL:
        autoview_dip_step++;
        break;
    case OPT_CLIP:
        gxcliptoggle(view_state.clips.clip_count);
        menu_rebuild_pending = 1;
        redraw_pending = 1;
        break;
    case OPT_SURFACES:
        gxfilltoggle();
        menu_rebuild_pending = 1;
        redraw_pending = 1;
        break;
    default:
        break;
    }
}
