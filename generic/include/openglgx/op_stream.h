// The display op-code stream every scene object carries: 16-byte entries in a chain
// of blocks of 253, appended in arrival order and never changed in place. Plain data:
// the display list a stream may carry is the renderer's, released through release_list.
#pragma once
#include <cstdint>

#include "generic/protocol/op_codes.h"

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
    // Set by whoever compiled display_list (the renderer): releases it and sets
    // display_list to 0. The stream calls it before it changes or goes; none until then.
    void (*release_list)(op_stream *stream);
    // Text copies of the text entries: a text entry's value0 is its index here, so the
    // 16-byte entry keeps its wire layout on a machine with 64-bit pointers.
    char **texts;
    int text_count;
    int text_capacity;
};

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
