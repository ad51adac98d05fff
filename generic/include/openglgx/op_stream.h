// The display op-code stream every scene object carries: 16-byte entries in a chain
// of blocks of 253, appended in arrival order and never changed in place.
#pragma once
#include <cstdint>

enum op_code {
    OP_NOOP = 0,
    OP_BEGIN_LINE = 1,
    OP_BEGIN_CLOSED_LINE = 2,
    OP_BEGIN_POLYGON = 3,
    OP_END_LINE = 4,
    OP_END_CLOSED_LINE = 5,
    OP_END_POLYGON = 6,
    OP_NORMAL = 7,
    OP_VECTOR = 8,
    OP_MATERIAL_INDEX = 9,
    OP_COLOUR_INDEX = 10,
    OP_STATIC_TEXT_POSITION = 11,
    OP_STATIC_TEXT = 12,
    OP_DYNAMIC_TEXT = 13,
    OP_LINE_WIDTH = 14,
    OP_BLOCK_SIZE = 15,
    OP_BLOCK_CENTRE = 16,
    OP_BLOCK_MODE = 17,
    OP_END_BLOCK_MODE = 18,
    OP_BEGIN_MARKERS = 19,
    OP_END_MARKERS = 20,
    OP_BEGIN_TRIANGLES = 21,
    OP_END_TRIANGLES = 22,
    OP_POINT_SIZE = 23,
    OP_BEGIN_SEGMENTS = 24,
    OP_END_SEGMENTS = 25,
    OP_DYNAMIC_TEXT_POSITION = 26,
    OP_RENDERING_STYLE = 27,
    OP_BEGIN_CLOSED_LINE_ALT = 28,
    OP_END_LINE_ALT = 29,
};
constexpr int32_t OP_NULLED = 0x80; // bit 7: stored, never drawn
constexpr int OP_TEXT_MAX = 4096;   // longest text a text entry may carry

// One operand word: a float or an integer as the op-code wants.
union op_word {
    float f;
    int32_t i;
    uint32_t u;
};

struct op_entry {
    op_word value0; // first operand; for a text entry in memory, the index of its text
    op_word value1;
    op_word value2;
    int32_t op; // op-code in bits 0-6, OP_NULLED in bit 7
};
static_assert(sizeof(op_entry) == 16, "op_entry is the 16-byte wire unit");

constexpr int OP_BLOCK_ENTRIES = 253;

struct op_block {
    op_block *next; // following block, or none
    int count;      // entries in use
    op_entry entries[OP_BLOCK_ENTRIES];
};

struct op_stream {
    op_block *last_block;  // receives appended entries
    op_block *first_block; // playing starts here
    unsigned display_list; // compiled list, 0 when none
    // Text copies of the text entries: a text entry's value0 is its index here, so the
    // 16-byte entry keeps its wire layout on a machine with 64-bit pointers.
    char **texts;
    int text_count;
    int text_capacity;
};

// Name of an op-code (bits 0-6) from the op-code name table; nullptr for codes without one.
const char *op_name(int code);
// Operand words an entry with this op word carries, 3, 2, 1 or 0, by its code in bits
// 0-6; none when a bit above bit 7 is set.
int op_operand_words(int32_t op);
// Is this op word a text entry that owns a text (exactly 12 or 13, not nulled)?
inline bool op_is_text(int32_t op) {
    return op == OP_STATIC_TEXT || op == OP_DYNAMIC_TEXT;
}

// A new empty stream: one empty block that is first and last, no display list, no
// texts; none when memory is short (nothing stays allocated then).
op_stream *new_op_stream();
// Appends one entry: deletes the display list first, links a new block when the last
// is full (failure: returns 0, stream unchanged), stores the op word unchanged and the
// operand words the code carries (the other words as 0). For a text entry (op_is_text)
// text is the stream's own NUL-ended copy, allocated with std::malloc, which the stream
// takes over whatever the result (it is released on failure), and words[0] is ignored;
// text must be none for every other op word. words points to three words.
int append_op(op_stream *stream, int32_t op, const op_word words[3], char *text);
// Text of a text entry of this stream; none for an entry that owns no text.
const char *op_text(const op_stream *stream, const op_entry *entry);
// Releases the display list, every text copy and every block, then the header; a
// stream that is none is left alone.
void free_op_stream(op_stream *stream);
