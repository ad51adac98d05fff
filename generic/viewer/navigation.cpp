// Pointer and keyboard navigation. The state changes are plain functions over the
// camera and the operation globals; the GLUT callbacks around them only read the
// modifiers, set the cursor, switch lights and print the trace lines.
#include "generic/viewer/navigation.h"

#include <GL/freeglut.h>

#include "generic/utils/diagnostics.h"
#include "generic/viewer/auto_view.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/view_state.h"

static_assert(MODIFIER_SHIFT == GLUT_ACTIVE_SHIFT && MODIFIER_CTRL == GLUT_ACTIVE_CTRL &&
                  MODIFIER_ALT == GLUT_ACTIVE_ALT,
              "modifier bits are GLUT's");

int operation = OPERATION_NONE;
int next_operation = OPERATION_NONE;
int last_pointer_x = 0, last_pointer_y = 0;

// Positions beyond the left or top edge may arrive as large unsigned 16-bit numbers;
// read as signed 16-bit values they are small negative ones.
int correct_coordinate(int value) {
    // NOTE: the low 16 bits decide, so a position the window system already gives as a
    // negative number (X11 does, while a button holds the pointer) stays as it is
    // instead of dropping by another 65536.
    int low = value & 0xFFFF;
    return low >= 0x8000 ? low - 65536 : low;
}

// One correction by a full turn, so a single change stays within 0..FULL_TURN.
double wrap_angle(double angle) {
    if (angle > FULL_TURN)
        angle -= FULL_TURN;
    else if (angle < 0.0)
        angle += FULL_TURN;
    return angle;
}

// A chosen mode wins; otherwise Ctrl zooms, Alt pans (Ctrl before Alt), anything else
// rotates. Shift plays no part.
int choose_operation(int next, int modifiers) {
    if (next != OPERATION_NONE) return next;
    if (modifiers & MODIFIER_CTRL) return OPERATION_ZOOM;
    if (modifiers & MODIFIER_ALT) return OPERATION_PAN;
    return OPERATION_ROTATE;
}

// Moves the camera for a drag of (dx, dy) pixels: pan and zoom in proportion to the
// view height, rotation by a fixed angle per pixel, angles wrapped.
void apply_drag(int op, int dx, int dy) {
    eye_vector &eye = view_state.eye_offset;
    const float h = view_state.view_height;
    switch (op) {
    case OPERATION_PAN:
        eye.pan_x = eye.pan_x - (float)dx * h * PAN_ZOOM_PER_PIXEL;
        eye.pan_y = eye.pan_y + (float)dy * h * PAN_ZOOM_PER_PIXEL;
        break;
    case OPERATION_ROTATE:
        // NOTE: the per-pixel angle is single precision, as the turn per pixel has always
        // been; the product is rounded to float before the double angle takes it.
        view_state.azimuth = wrap_angle(view_state.azimuth + (float)dx * ROTATION_PER_PIXEL);
        view_state.dip = wrap_angle(view_state.dip - (float)dy * ROTATION_PER_PIXEL);
        break;
    case OPERATION_ZOOM:
        eye.distance = eye.distance + (float)dy * h * PAN_ZOOM_PER_PIXEL;
        break;
    default:
        break;
    }
}

// The operation globals and the last pointer position as the process starts.
void navigation_reset() {
    operation = OPERATION_NONE;
    next_operation = OPERATION_NONE;
    last_pointer_x = 0;
    last_pointer_y = 0;
}

// A press starts the drag and stops the automatic motion; a release ends the drag and
// the chosen mode; any other state changes nothing.
int apply_button(int state, int modifiers, int x, int y) {
    if (state == GLUT_DOWN) {
        operation = choose_operation(next_operation, modifiers);
        last_pointer_x = x;
        last_pointer_y = y;
        autoview_azi_step = 0;
        autoview_dip_step = 0;
        return operation;
    }
    if (state == GLUT_UP) {
        // NOTE: a release with no drag in progress belongs to a press that a pop-up menu
        // took (freeglut reports the release of the click that chose an item or closed
        // the menu); it must not undo a Zoom or Pan just chosen, and the cursor shows
        // the chosen mode.
        if (operation == OPERATION_NONE) return next_operation;
        next_operation = OPERATION_NONE;
        operation = OPERATION_NONE;
        return OPERATION_NONE;
    }
    return operation;
}

// F1 and F2 choose the next drag's mode, the arrows change the spin and roll speeds;
// F3 and F4 are left to the caller, which owns the light switch.
special_key_effect_kind special_key_effect(int key) {
    switch (key) {
    case GLUT_KEY_F1:
        next_operation = OPERATION_ZOOM;
        return KEY_CHOSE_MODE;
    case GLUT_KEY_F2:
        next_operation = OPERATION_PAN;
        return KEY_CHOSE_MODE;
    case GLUT_KEY_F3:
        return KEY_TOGGLE_LIGHT0;
    case GLUT_KEY_F4:
        return KEY_TOGGLE_LIGHT1;
    case GLUT_KEY_LEFT:
        autoview_azi_step--;
        return KEY_OTHER;
    case GLUT_KEY_UP:
        autoview_dip_step--;
        return KEY_OTHER;
    case GLUT_KEY_RIGHT:
        autoview_azi_step++;
        return KEY_OTHER;
    case GLUT_KEY_DOWN:
        autoview_dip_step++;
        return KEY_OTHER;
    default:
        return KEY_OTHER;
    }
}

// Busy, pan, none, rotate and zoom each have a cursor; other values have none.
int cursor_for(int op) {
    switch (op) {
    case OPERATION_BUSY:
        return GLUT_CURSOR_WAIT;
    case OPERATION_PAN:
        return GLUT_CURSOR_CROSSHAIR;
    case OPERATION_NONE:
        return GLUT_CURSOR_LEFT_ARROW;
    case OPERATION_ROTATE:
        return GLUT_CURSOR_INFO;
    case OPERATION_ZOOM:
        return GLUT_CURSOR_UP_DOWN;
    default:
        return -1;
    }
}
