// Clicks and keys reported to the parent: the click's pixel picked through the gx
// layer's depth-only pass over the objects the paint draws, so the picture itself is
// never touched.
#include "generic/viewer/pick_events.h"

#include <GL/freeglut.h>

#include <cstring>

#include "generic/viewer/events.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/shared_state.h"
#include "openglgx/pick.h"

// Is the object one the paint draws: visible, compiled, opaque or see-through.
static bool drawn(const scene_object *object) {
    return object->ops && (object->flags & OBJECT_VISIBLE) && object->ops->display_list != 0 &&
           (object->draw_mode & (DRAW_OPAQUE | DRAW_TRANSPARENT));
}

void pick_click(click_event *event) {
    event->hit = 0;
    event->name[0] = 0;
    if (!window_context || !gxpickbegin(window_context, event->x, event->y)) return;
    float nearest = 2.0f;
    int found = -1;
    for (int i = 0; i < nocb; i++) {
        float depth;
        if (drawn(&object_table[i]) && gxpickdepth(window_context, object_table[i].ops, &depth) &&
            depth < nearest) {
            nearest = depth;
            found = i;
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
