// The pointer and keyboard callbacks GLUT calls: each traces its event, hands it to the
// navigation logic and shows the cursor of the operation that results.
#include "generic/viewer/pointer_events.h"

#include <GL/freeglut.h>

#include "generic/utils/diagnostics.h"
#include "generic/viewer/navigation.h"
#include "generic/viewer/pick_events.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/view_state.h"
#include "openglgx/lights.h"

// Mouse callback: starts or ends a drag at the corrected position and shows its cursor.
void ptrbutton(int button, int state, int x, int y) {
    // NOTE: the right button carries the pop-up menu, yet freeglut reports some of its
    // events here: the release of a right click that chose an item of a menu left open,
    // and press and release on the window's first row or column, where it opens no menu.
    // They are no navigation; they are still traced, so a verbose run shows what came.
    x = correct_coordinate(x);
    y = correct_coordinate(y);
    if (button != GLUT_RIGHT_BUTTON) {
        // NOTE: the modifiers are asked for only when the press has no chosen mode.
        int modifiers =
            (state == GLUT_DOWN && next_operation == OPERATION_NONE) ? glutGetModifiers() : 0;
        set_cursor(apply_button(state, modifiers, x, y));
    }
    if (verbose)
        trace("ptrbutton : button=%4d state=%4d operation=%4d x=%5d y=%5d\n", button, state,
              operation, x, y);
    pick_button(button, state, x, y);
}

// Motion callback with a button held: moves the camera by the pointer's step.
void ptrdrag(int x, int y) {
    x = correct_coordinate(x);
    y = correct_coordinate(y);
    int dx = x - last_pointer_x;
    int dy = y - last_pointer_y;
    last_pointer_x = x;
    last_pointer_y = y;
    if (verbose) trace("Drag : operation=%4d x=%5d y=%5d\n", operation, x, y);
    set_cursor(operation);
    apply_drag(operation, dx, dy);
    model_reload();
    redraw_pending = 1;
    pick_drag(x, y);
}

// Passive motion callback: shows the cursor of a mode chosen from the menu or the keys.
void ptrroam(int x, int y) {
    x = correct_coordinate(x);
    y = correct_coordinate(y);
    if (verbose) trace("Roam : x=%5d y=%5d\n", x, y);
    if (next_operation != OPERATION_NONE) set_cursor(next_operation);
}

// Keyboard callback: ordinary keys print their trace line, and are reported to a parent
// that asked for them.
void keynormal(unsigned char key, int x, int y) {
    if (verbose) trace("Normal : key=%4d\n", (int)key);
    pick_key(key, correct_coordinate(x), correct_coordinate(y));
}

// Special-key callback: modes, lights and the spin and roll speeds.
void keyspecial(int key, int x, int y) {
    (void)x;
    (void)y;
    if (verbose) trace("Special : key=%4d\n", key);
    special_key_effect_kind effect = special_key_effect(key);
    if (effect == KEY_CHOSE_MODE) {
        set_cursor(next_operation);
        return;
    }
    if (effect == KEY_TOGGLE_LIGHT0 || effect == KEY_TOGGLE_LIGHT1) {
        gxtogglelight(effect == KEY_TOGGLE_LIGHT0 ? 0 : 1);
        redraw_pending = 1;
    }
    if (next_operation != OPERATION_NONE) set_cursor(next_operation);
}

// Shows the cursor of the operation; a value without one leaves the cursor unchanged.
void set_cursor(int op) {
    int cursor = cursor_for(op);
    if (cursor >= 0) glutSetCursor(cursor);
}
