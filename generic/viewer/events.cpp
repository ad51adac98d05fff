// Click detection and event messages that never wait for the parent.
#include "generic/viewer/events.h"

#include <cstring>

#include "generic/protocol/framing.h"
#include "generic/utils/diagnostics.h"
#include "generic/viewer/shared_state.h"

event_state_record event_state;

void event_reset() {
    event_state = event_state_record{};
}

void event_select(int32_t kinds) {
    event_state.kinds = kinds & EVENTS_ALL;
    event_state.pressed = 0;
}

bool event_wanted(int32_t kind) {
    return (event_state.kinds & kind) != 0;
}

void event_press(int button, int x, int y, int modifiers) {
    event_state.pressed = 1;
    event_state.button = button;
    event_state.press_x = x;
    event_state.press_y = y;
    event_state.modifiers = modifiers & (EVENT_SHIFT | EVENT_CTRL | EVENT_ALT);
    event_state.dragged = 0;
}

void event_drag(int x, int y) {
    if (event_state.pressed && (x != event_state.press_x || y != event_state.press_y))
        event_state.dragged = 1;
}

int event_release(int button, int x, int y, click_event *out) {
    bool click = event_state.pressed && !event_state.dragged && button == event_state.button &&
                 x == event_state.press_x && y == event_state.press_y;
    event_state.pressed = 0;
    if (!click) return 0;
    *out = click_event{};
    out->x = x;
    out->y = y;
    out->button = button;
    out->modifiers = event_state.modifiers;
    return 1;
}

// One event message, written only when the channel has room for it now.
static int send_event(int32_t code, const uint8_t *bytes, int n) {
    // NOTE: an event message is far below CHANNEL_ATOMIC_BYTES, so a channel that has
    // that much room takes it whole in one write, and the write cannot wait.
    if (channel_can_write(parent_channel) && send_command(parent_channel, code, bytes, n)) {
        event_state.dropped = 0;
        return 1;
    }
    event_state.dropped++;
    event_state.dropped_total++;
    if (verbose) trace("Event dropped : code=%d dropped=%d\n", (int)code, (int)event_state.dropped);
    return 0;
}

int event_send_click(click_event *event) {
    event->dropped = event_state.dropped;
    uint8_t bytes[CLICK_EVENT_BYTES];
    put_click_event(bytes, event);
    return send_event(EVENT_CLICK, bytes, (int)sizeof bytes);
}

int event_send_key(key_event *event) {
    event->dropped = event_state.dropped;
    uint8_t bytes[KEY_EVENT_BYTES];
    put_key_event(bytes, event);
    return send_event(EVENT_KEY, bytes, (int)sizeof bytes);
}
