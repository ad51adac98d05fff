// The scene: up to 32 named objects in creation order, the current object that
// op-codes go to, and the current category.
#pragma once
#include <cstdint>

#include "generic/protocol/protocol.h"
#include "openglgx/op_stream.h"

constexpr int OBJECT_TABLE_SIZE = 32;
constexpr int OBJECT_VISIBLE = 1;   // flags bit 0: drawn
constexpr int OBJECT_RECOMPILE = 4; // flags bit 2: display list to be rebuilt
constexpr int DRAW_OPAQUE = 1;      // draw_mode bit 0: opaque pass
constexpr int DRAW_TRANSPARENT = 2; // draw_mode bit 1: blended pass
struct scene_object {
    op_stream *ops; // the object's op-codes, none until the first command 15
    int flags;      // OBJECT_VISIBLE, OBJECT_RECOMPILE
    int draw_mode;  // DRAW_OPAQUE, DRAW_TRANSPARENT; command 24 may store any value
    char category[OBJECT_NAME_BYTES + 1]; // current_category at creation
    char name[OBJECT_NAME_BYTES + 1];     // trailing blanks removed
};

extern scene_object object_table[OBJECT_TABLE_SIZE];
// Entries in use, 0 to 32 (the name the trace text "nocb" gives the count).
extern int nocb;
extern scene_object *current_object;                 // where command 15 appends, or none
extern char current_category[OBJECT_NAME_BYTES + 1]; // starts as "unknown"

// Cuts the final run of blanks (0x20 only) off a NUL-ended text.
void trim_blanks(char *text);
// At most 8 bytes, stopping at a NUL, trailing blanks cut; out holds 9 bytes.
void normalise_name(const char *raw, char out[OBJECT_NAME_BYTES + 1]);

// The entry whose name equals the normalised 8-byte name, or none.
scene_object *find_object(const char *name);
// A new hidden, opaque entry at place nocb with that name and the current category; none
// when the table is full. The caller has looked the name up first.
scene_object *create_object(const char *name);
// Releases the named entry's op stream (display list, texts, blocks) and moves the later
// entries down; current_object follows its object or becomes none.
void delete_object(const char *name);
// Command 15: units of the argument area (area_bytes long: 1024 live, 1020 replayed)
// appended to current_object. Nothing beyond area_bytes is read: a unit that does not
// fit, a text whose length runs past the area without a NUL ending it inside, or a text
// length outside 1 to OP_TEXT_MAX, drops the rest of the message.
void add_ops(const uint8_t *arguments, int area_bytes);
// Command 10: current_category becomes the normalised 8-byte name.
void set_category(const char *raw);
