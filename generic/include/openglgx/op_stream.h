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
    int in_slab;    // 1: lives in one of the stream's slabs; 0: allocated on its own
    op_entry entries[OP_BLOCK_ENTRIES];
};

// Blocks a stream allocates one by one before it takes its blocks from slabs: small
// objects cost one 4 KiB block per 253 entries, as ever.
constexpr int OP_SINGLE_BLOCKS = 512;
// Bytes of one slab: one heap allocation cut into blocks of 253 entries that are handed
// out in order, its pages faulted in together.
constexpr long OP_SLAB_BYTES = 2L * 1024 * 1024;

// A slab's header, at the start of its allocation; its blocks follow.
struct op_slab {
    op_slab *next; // the slab allocated before this one, or none
};
// Blocks one slab holds (516).
constexpr int OP_SLAB_BLOCKS =
    (int)((OP_SLAB_BYTES - (long)sizeof(op_slab)) / (long)sizeof(op_block));
static_assert(OP_SLAB_BLOCKS > 0, "a slab holds blocks");

struct op_stream {
    op_block *last_block;  // receives appended entries
    op_block *first_block; // playing starts here
    unsigned display_list; // compiled list, 0 when none
    // Set by whoever compiled display_list (the renderer): releases it and sets
    // display_list to 0. The stream calls it before it changes or goes; none until then.
    void (*release_list)(op_stream *stream);
    // The renderer's further compiled pieces (buffers of box runs and the lists between
    // them) while display_list is set, or none; released with the list.
    void *pieces;
    // Text copies of the text entries: a text entry's value0 is its index here, so the
    // 16-byte entry keeps its wire layout on a machine with 64-bit pointers.
    char **texts;
    int text_count;
    int text_capacity;
    int single_blocks; // blocks allocated one by one
    op_slab *slabs;    // the newest slab, or none
    op_block *spare;   // the next unused block of the newest slab
    int spare_count;   // unused blocks left in the newest slab
    long slab_bytes;   // bytes of all the stream's slabs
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
// Appends count plain entries read from count 16-byte wire units (value0, value1,
// value2, op, little-endian) as count calls of append_op would: the display list is
// deleted first, every op word is stored unchanged with the operand words its code
// carries (the others as 0), and an entry that finds no block when it needs one is the
// one entry lost. No unit may be a text entry (op_is_text); such a unit is not stored.
// Returns the number of entries stored.
int append_ops(op_stream *stream, const uint8_t *units, int count);
// Text of a text entry of this stream; none for an entry that owns no text.
const char *op_text(const op_stream *stream, const op_entry *entry);
// Releases the display list, every text copy and every block, then the header; a
// stream that is none is left alone.
void free_op_stream(op_stream *stream);
