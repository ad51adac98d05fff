// Pointer and keyboard navigation: turn, pan and zoom with the mouse, the next drag's
// mode from F1 and F2, the lights from F3 and F4, the spin speed from the arrows.
#pragma once
#include "generic/math/angles.h"

enum pointer_operation {
    OPERATION_BUSY = 0,
    OPERATION_PAN = 1,
    OPERATION_NONE = 2,
    OPERATION_ROTATE = 3,
    OPERATION_ZOOM = 4
};

extern int operation;      // operation of the drag in progress
extern int next_operation; // what the next press starts; OPERATION_NONE: the modifiers decide
extern int last_pointer_x, last_pointer_y;

constexpr float ROTATION_PER_PIXEL = 0.01f;
constexpr float PAN_ZOOM_PER_PIXEL = 1.0f / 300.0f;

// Modifier bits as GLUT reports them.
constexpr int MODIFIER_SHIFT = 1, MODIFIER_CTRL = 2, MODIFIER_ALT = 4;

// What a special key asks of the window layer once its state change is made.
enum special_key_effect_kind {
    KEY_CHOSE_MODE,    // F1 or F2: next_operation set, show its cursor and stop there
    KEY_TOGGLE_LIGHT0, // F3
    KEY_TOGGLE_LIGHT1, // F4
    KEY_OTHER,         // arrows (counters changed) and unbound keys
};

int correct_coordinate(int value);             // as a signed 16-bit value
double wrap_angle(double angle);               // one correction into 0..FULL_TURN
int choose_operation(int next, int modifiers); // the operation a press starts
// The camera change of a drag by (dx, dy) pixels under op; no reload.
void apply_drag(int op, int dx, int dy);
void navigation_reset(); // operation state back to its start values (tests)

// The operation state change of a button event (GLUT_DOWN, GLUT_UP or other) at the
// corrected position; modifiers count only for a press with no chosen mode. Returns the
// operation whose cursor is to be shown.
int apply_button(int state, int modifiers, int x, int y);
// The state change of a special key (mode, spin and roll counters) and what is left to do.
special_key_effect_kind special_key_effect(int key);
// The GLUT cursor shown for an operation value, or -1 to leave the cursor as it is.
int cursor_for(int op);
