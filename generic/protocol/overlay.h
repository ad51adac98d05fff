// The overlay: texts, markers and lines a parent asks the viewer to draw over its finished
// frame, in window space, each anchored at a world point that the viewer projects itself
// at every paint (or at a window pixel). A parent asks for it with the EVENTS_OVERLAY bit
// of command 1000; the viewer answers that with OVERLAY_READY, and only then reads
// command 1001. A viewer that does not know the bit answers nothing and ignores 1001
// like any unknown code, so the parent knows to draw its labels some other way.
#pragma once
#include <cstdint>

#include "events.h"

// Parent to viewer, in command 1000's kinds: the parent will send overlays.
constexpr int32_t EVENTS_OVERLAY = 4;
// Parent to viewer: i32 flags, i32 count, then count items (overlay_item's wire layout).
constexpr int32_t CMD_OVERLAY = 1001;
// Viewer to parent, a framed message like the view answer, written once for each command
// 1000 that carries EVENTS_OVERLAY: i32 kinds, the EVENTS_ bits now in force.
constexpr int32_t OVERLAY_READY = 1102;
constexpr int OVERLAY_READY_BYTES = 4;

// Command 1001's flags.
constexpr int32_t OVERLAY_REPLACE = 1; // the items replace every item shown; else added to them

// What an item draws.
enum overlay_kind : int32_t {
    OVERLAY_TEXT = 1,   // lines of text (split at '\n', a row each), the first at the anchor
    OVERLAY_MARKER = 2, // a filled square of size pixels centred on the anchor
    OVERLAY_LINE = 3,   // a line size pixels wide from the anchor to the second anchor
};

// Where an item's anchors are.
enum overlay_place : int32_t {
    OVERLAY_WORLD = 0,  // points in the coordinates the ops were sent in, projected each paint
    OVERLAY_WINDOW = 1, // window pixels from the top-left corner (x, y; z unused)
};

constexpr int OVERLAY_ROW_PIXELS = 14;  // a text's rows stand this far apart
constexpr int OVERLAY_TEXT_MAX = 900;   // a text's bytes at most (one message carries it)
constexpr int OVERLAY_ITEM_BYTES = 76;  // an item's fixed part on the wire, before its text
constexpr int OVERLAY_FIRST_OFFSET = 8; // command 1001: flags, count, then the items

// One item. Wire: i32 kind, colour, size, dx, dy, place; f64 a[3], b[3]; i32 n; n bytes of
// text, then zeros to a multiple of 4.
struct overlay_item {
    int32_t kind;   // an overlay_kind
    int32_t colour; // colour table index
    int32_t size;   // marker side or line width in pixels (texts: unused)
    int32_t dx, dy; // texts: the first row's start, pixels right of and below the anchor
    int32_t place;  // an overlay_place
    double a[3];    // the anchor
    double b[3];    // a line's second anchor
    int32_t length; // bytes of text (texts; 0 for the others)
    char text[OVERLAY_TEXT_MAX + 1];
};

// Argument layouts in the words of command_layouts, for listings and the other clients.
extern const char *const OVERLAY_COMMAND_LAYOUT;
extern const char *const OVERLAY_ITEM_LAYOUT;
extern const char *const OVERLAY_READY_LAYOUT;

// "cmd_overlay", "overlay_ready", none for any other code.
const char *overlay_code_name(int32_t code);
// "text", "marker", "line", none for any other kind.
const char *overlay_kind_name(int32_t kind);

// The wire bytes of an item: OVERLAY_ITEM_BYTES and its text, padded to 4.
int overlay_item_bytes(const overlay_item *item);
// Lays the item out at bytes (overlay_item_bytes of room); returns the bytes written.
int put_overlay_item(uint8_t *bytes, const overlay_item *item);
// Reads one item from the n bytes at bytes: the bytes it took, or 0 when they do not
// hold a whole item of a known kind and place with a text of 0 to OVERLAY_TEXT_MAX bytes.
int get_overlay_item(const uint8_t *bytes, int n, overlay_item *out);
