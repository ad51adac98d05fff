// Clicks and keys reported to the parent: the click's pixel picked through the gx
// layer's depth-only pass over the objects the paint draws, so the picture itself is
// never touched.
#include "generic/viewer/pick_events.h"

#include <GL/freeglut.h>

#include <cstring>

#include "generic/viewer/events.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/overlay.h"
#include "generic/viewer/shared_state.h"
#include "openglgx/pick.h"

// Is the object one the paint draws: visible, compiled, opaque or see-through.
static bool drawn(const scene_object *object) {
    return object->ops && (object->flags & OBJECT_VISIBLE) && object->ops->display_list != 0 &&
           (object->draw_mode & (DRAW_OPAQUE | DRAW_TRANSPARENT));
}

// Does the paint write the object's depth: drawn in the opaque pass.
static bool opaque(const scene_object *object) {
    return (object->draw_mode & DRAW_OPAQUE) != 0;
}

// The object the pick need not draw, or -1: when the last full paint shows the scene as
// it is (its depth buffer holds the nearest opaque depth at every pixel), the largest
// opaque object, whose depth at the pixel follows from the paint's and the others'.
static int object_to_infer() {
    if (!paint_is_current()) return -1;
    int largest = -1;
    long largest_bytes = -1;
    for (int i = 0; i < nocb; i++) {
        const scene_object *object = &object_table[i];
        if (!object->ops || !(object->flags & OBJECT_VISIBLE) || !opaque(object)) continue;
        // NOTE: the paint plays an object without a list, which the pick does not count.
        if (object->ops->display_list == 0) return -1;
        long bytes = object->ops->slab_bytes + object->ops->single_blocks * (long)sizeof(op_block);
        if (bytes > largest_bytes) largest = i, largest_bytes = bytes;
    }
    return largest;
}

void pick_click(click_event *event) {
    event->hit = 0;
    event->name[0] = 0;
    if (!window_context || !gxpickbegin(window_context, event->x, event->y)) return;
    int inferred = object_to_infer();
    float nearest = 2.0f, nearest_opaque = 2.0f;
    int found = -1;
    for (int i = 0; i < nocb; i++) {
        float depth;
        if (i == inferred || !drawn(&object_table[i]) ||
            !gxpickdepth(window_context, object_table[i].ops, &depth))
            continue;
        if (depth < nearest) nearest = depth, found = i;
        if (opaque(&object_table[i]) && depth < nearest_opaque) nearest_opaque = depth;
    }
    float painted;
    if (inferred >= 0 && gxpickpainted(&painted)) {
        // NOTE: the painted depth is the nearest of every opaque object's, so when the
        // others drew nothing as near, the one left out drew it. When one of them drew
        // exactly as near, the one left out is drawn after all, since the first object
        // in the store wins a tie.
        float depth;
        if (nearest_opaque > painted) {
            if (painted < nearest || (painted == nearest && inferred < found))
                nearest = painted, found = inferred;
        } else if (painted == nearest && inferred < found &&
                   gxpickdepth(window_context, object_table[inferred].ops, &depth) &&
                   depth <= nearest) {
            nearest = depth, found = inferred;
        }
    }
    gxpickend(window_context);
    if (found < 0 || !gxunproject(window_context, event->x, event->y, nearest, event->world))
        return;
    event->hit = 1;
    std::memcpy(event->name, object_table[found].name, sizeof event->name);
}

void pick_button(int button, int state, int x, int y) {
    // NOTE: the right button carries the menu, and the wheel comes as buttons 3 and up.
    if (!event_wanted(EVENTS_CLICKS) ||
        (button != GLUT_LEFT_BUTTON && button != GLUT_MIDDLE_BUTTON))
        return;
    if (state == GLUT_DOWN) {
        event_press(button, x, y, glutGetModifiers());
        return;
    }
    click_event event;
    if (state == GLUT_UP && event_release(button, x, y, &event)) {
        pick_click(&event);
        event_send_click(&event);
    }
}

void pick_drag(int x, int y) {
    if (event_wanted(EVENTS_CLICKS)) event_drag(x, y);
}

void pick_key(unsigned char key, int x, int y) {
    if (!event_wanted(EVENTS_KEYS)) return;
    key_event event = {};
    event.key = key;
    event.x = x;
    event.y = y;
    event.modifiers = glutGetModifiers() & (EVENT_SHIFT | EVENT_CTRL | EVENT_ALT);
    event_send_key(&event);
}
