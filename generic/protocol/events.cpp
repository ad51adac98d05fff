// The event messages' layouts: writing and reading their wire bytes.
#include "generic/protocol/events.h"

#include <cstring>

// Converts click and key events between structs and fixed-size little-endian messages, and names
// their codes. The writers take no size, so the caller must supply a full-size buffer; the readers
// compare the byte count first and leave the output untouched when it differs. Offsets are spelled
// out on both sides, so moving a field means changing its writer, reader and layout string
// together.
const char *const EVENTS_COMMAND_LAYOUT = "i32 kinds";
const char *const CLICK_EVENT_LAYOUT = "i32 x, i32 y, i32 button, i32 modifiers, i32 dropped, "
                                       "i32 hit, f64 x, f64 y, f64 z, name";
const char *const KEY_EVENT_LAYOUT = "i32 key, i32 x, i32 y, i32 modifiers, i32 dropped";

const char *event_code_name(int32_t code) {
    switch (code) {
    case CMD_EVENTS:
        return "cmd_events";
    case EVENT_CLICK:
        return "event_click";
    case EVENT_KEY:
        return "event_key";
    default:
        return nullptr;
    }
}

void put_click_event(uint8_t *bytes, const click_event *event) {
    const int32_t words[6] = {event->x,         event->y,       event->button,
                              event->modifiers, event->dropped, event->hit};
    for (int i = 0; i < 6; i++)
        put_i32(bytes + 4 * i, words[i]);
    // The six 4-byte words end at byte 24 and the three 8-byte doubles at byte 48, where the name
    // starts.
    for (int i = 0; i < 3; i++)
        put_f64(bytes + 24 + 8 * i, event->world[i]);
    // NOTE: blank-padded like every name on the wire; a name stops at its first NUL.
    uint8_t *name = bytes + 48;
    std::memset(name, ' ', OBJECT_NAME_BYTES);
    for (int i = 0; i < OBJECT_NAME_BYTES && event->name[i]; i++)
        name[i] = (uint8_t)event->name[i];
}

void put_key_event(uint8_t *bytes, const key_event *event) {
    const int32_t words[5] = {event->key, event->x, event->y, event->modifiers, event->dropped};
    for (int i = 0; i < 5; i++)
        put_i32(bytes + 4 * i, words[i]);
}

int get_click_event(const uint8_t *bytes, int n, click_event *out) {
    if (n != CLICK_EVENT_BYTES) return 0;
    out->x = get_i32(bytes);
    out->y = get_i32(bytes + 4);
    out->button = get_i32(bytes + 8);
    out->modifiers = get_i32(bytes + 12);
    out->dropped = get_i32(bytes + 16);
    out->hit = get_i32(bytes + 20);
    for (int i = 0; i < 3; i++)
        out->world[i] = get_f64(bytes + 24 + 8 * i);
    int length = 0;
    // The name ends at a NUL or after its 8 bytes, then trailing blanks go: AB and six blanks give
    // length 2, and eight blanks give an empty name.
    while (length < OBJECT_NAME_BYTES && bytes[48 + length] != 0)
        length++;
    while (length > 0 && bytes[48 + length - 1] == ' ')
        length--;
    std::memcpy(out->name, bytes + 48, (size_t)length);
    // The struct's array is one byte longer than the wire name, so a full 8-byte name still has
    // room for this NUL.
    out->name[length] = 0;
    return 1;
}

int get_key_event(const uint8_t *bytes, int n, key_event *out) {
    if (n != KEY_EVENT_BYTES) return 0;
    out->key = get_i32(bytes);
    out->x = get_i32(bytes + 4);
    out->y = get_i32(bytes + 8);
    out->modifiers = get_i32(bytes + 12);
    out->dropped = get_i32(bytes + 16);
    return 1;
}
