// What the viewer reports of its window once a parent asks for it: the opt-in command,
// the codes of the event messages the viewer then writes on its standard output, and
// their layouts. The codes stand in a range of their own far above the 25 commands, so
// a viewer that does not know them ignores the opt-in like any unknown code (and so
// never sends an event), and a parent that never asks never sees one.
#pragma once
#include <cstdint>

#include "protocol.h"

// Parent to viewer: i32 kinds, the EVENTS_ bits of the events wanted; 0 turns them off.
constexpr int32_t CMD_EVENTS = 1000;
// Viewer to parent, each a framed message like the view query's answer (code 9).
constexpr int32_t EVENT_CLICK = 1100; // a click, CLICK_EVENT_BYTES of click_event
constexpr int32_t EVENT_KEY = 1101;   // an ordinary key, KEY_EVENT_BYTES of key_event

constexpr int32_t EVENTS_CLICKS = 1; // report clicks
constexpr int32_t EVENTS_KEYS = 2;   // report ordinary keys
constexpr int32_t EVENTS_ALL = EVENTS_CLICKS | EVENTS_KEYS;

// Modifier bits, as the window system reports them at the event.
constexpr int32_t EVENT_SHIFT = 1;
constexpr int32_t EVENT_CTRL = 2;
constexpr int32_t EVENT_ALT = 4;

// A press and release of one button at one window pixel with no drag between.
// Wire: i32 x, y, button, modifiers, dropped, hit; f64 world x, y, z; 8-byte name.
struct click_event {
    int32_t x, y;      // window pixel of the press, from the top-left corner
    int32_t button;    // 0 left, 1 middle
    int32_t modifiers; // EVENT_ bits held at the press
    int32_t dropped;   // events the viewer could not write since the last one it wrote
    int32_t hit;       // 1 when something is drawn at the pixel, 0 for nothing there
    double world[3];   // the drawn point nearest the eye at the pixel's centre, in the
                       // coordinates the ops were sent in; 0 when nothing is there
    char name[OBJECT_NAME_BYTES + 1]; // the object drawn there, blanks trimmed; "" for none
};
constexpr int CLICK_EVENT_BYTES = 6 * 4 + 3 * 8 + OBJECT_NAME_BYTES; // 56

// An ordinary (non-special) key. Wire: i32 key, x, y, modifiers, dropped.
struct key_event {
    int32_t key;       // the character code, 0 to 255
    int32_t x, y;      // pointer position in the window when the key went down
    int32_t modifiers; // EVENT_ bits held
    int32_t dropped;   // events the viewer could not write since the last one it wrote
};
constexpr int KEY_EVENT_BYTES = 5 * 4; // 20

// Argument layouts in the words of command_layouts, for listings and the other clients.
extern const char *const EVENTS_COMMAND_LAYOUT;
extern const char *const CLICK_EVENT_LAYOUT;
extern const char *const KEY_EVENT_LAYOUT;

// The name of an opt-in or event code ("cmd_events", "event_click", "event_key"), none
// for any other code.
const char *event_code_name(int32_t code);

// Lays an event out little-endian in its wire bytes (CLICK_EVENT_BYTES, KEY_EVENT_BYTES).
void put_click_event(uint8_t *bytes, const click_event *event);
void put_key_event(uint8_t *bytes, const key_event *event);
// Reads an event back from n argument bytes: 1, or 0 when n is not the layout's size.
int get_click_event(const uint8_t *bytes, int n, click_event *out);
int get_key_event(const uint8_t *bytes, int n, key_event *out);
