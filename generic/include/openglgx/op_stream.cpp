// The display op-code stream: the stream's creation, append and release. Appending
// costs a copy of the entry; the first OP_SINGLE_BLOCKS blocks are allocated one by one,
// the later ones come from 2 MiB slabs, so a long stream costs one allocation and one
// call that faults its pages in per 516 blocks. No stored entry ever moves.
#include "openglgx/op_stream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "generic/protocol/byte_order.h"

namespace {

// Allocates a new slab in front of the stream's slabs and makes its blocks the spares;
// 0 when memory is short.
int add_slab(op_stream *stream) {
    void *p = std::malloc((size_t)OP_SLAB_BYTES);
    if (!p) return 0;
#ifdef MADV_POPULATE_WRITE
    // NOTE: the slab's pages are faulted in by one call rather than one trap per page as
    // its blocks fill; where the system lacks the call they fault on first touch. Pages
    // a released slab left in the heap are already there, and the call costs nothing.
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t start = ((uintptr_t)p + page - 1) & ~(page - 1);
    uintptr_t end = ((uintptr_t)p + (uintptr_t)OP_SLAB_BYTES) & ~(page - 1);
    if (end > start) madvise((void *)start, end - start, MADV_POPULATE_WRITE);
#endif
    op_slab *slab = static_cast<op_slab *>(p);
    slab->next = stream->slabs;
    stream->slabs = slab;
    stream->spare = reinterpret_cast<op_block *>(slab + 1);
    stream->spare_count = OP_SLAB_BLOCKS;
    stream->slab_bytes += OP_SLAB_BYTES;
    return 1;
}

// A new empty block with no successor, or none when memory is short: a block of its own
// for the first OP_SINGLE_BLOCKS, then the next spare of a slab. When no slab can be had,
// a block of its own is tried all the same, so short memory loses no more than before.
op_block *new_block(op_stream *stream) {
    op_block *block = nullptr;
    if (stream->single_blocks >= OP_SINGLE_BLOCKS &&
        (stream->spare_count > 0 || add_slab(stream))) {
        block = stream->spare++;
        stream->spare_count--;
        block->in_slab = 1;
    } else {
        block = static_cast<op_block *>(std::malloc(sizeof(op_block)));
        if (!block) return nullptr;
        block->in_slab = 0;
        stream->single_blocks++;
    }
    block->next = nullptr;
    block->count = 0;
    return block;
}

// The last block when it has room, else a new one linked behind it; none when memory
// is short (the stream is unchanged then).
op_block *block_with_room(op_stream *stream) {
    op_block *block = stream->last_block;
    if (block->count < OP_BLOCK_ENTRIES) return block;
    block = new_block(stream);
    if (!block) return nullptr;
    stream->last_block->next = block;
    stream->last_block = block;
    return block;
}

// Masks of the operand words each op word 0 to 255 carries: mask[op][k] is all ones
// when word k is carried. Op words outside 0 to 255 carry none.
struct operand_masks {
    uint32_t mask[256][3];
};

operand_masks make_operand_masks() {
    operand_masks m;
    for (int op = 0; op < 256; op++) {
        int carried = op_operand_words(op);
        for (int k = 0; k < 3; k++)
            m.mask[op][k] = k < carried ? 0xffffffffu : 0u;
    }
    return m;
}

const operand_masks &masks() {
    static const operand_masks table = make_operand_masks();
    return table;
}

// Room for one more text reference in the stream's texts array, grown geometrically.
int reserve_text(op_stream *stream) {
    if (stream->text_count < stream->text_capacity) return 1;
    int capacity = stream->text_capacity ? 2 * stream->text_capacity : 16;
    char **texts =
        static_cast<char **>(std::realloc(stream->texts, sizeof(char *) * (size_t)capacity));
    if (!texts) return 0;
    stream->texts = texts;
    stream->text_capacity = capacity;
    return 1;
}

// Lets the owner of the stream's display list release it before the entries change.
void release_display_list(op_stream *stream) {
    if (stream->display_list && stream->release_list) stream->release_list(stream);
}

} // namespace

// One empty block that is first and last, no display list; none when memory is short.
op_stream *new_op_stream() {
    op_stream *stream = static_cast<op_stream *>(std::malloc(sizeof(op_stream)));
    if (!stream) return nullptr;
    stream->single_blocks = 0;
    stream->slabs = nullptr;
    stream->spare = nullptr;
    stream->spare_count = 0;
    stream->slab_bytes = 0;
    op_block *block = new_block(stream);
    if (!block) {
        std::free(stream);
        return nullptr;
    }
    stream->first_block = block;
    stream->last_block = block;
    stream->display_list = 0;
    stream->release_list = nullptr;
    stream->pieces = nullptr;
    stream->texts = nullptr;
    stream->text_count = 0;
    stream->text_capacity = 0;
    return stream;
}

// Appends one entry behind the last; 0 when it cannot be stored (the text is freed).
int append_op(op_stream *stream, int32_t op, const op_word words[3], char *text) {
    release_display_list(stream);
    bool is_text = op_is_text(op);
    // NOTE: the text is the stream's from the call on, so it is released on every failure.
    if (is_text != (text != nullptr) || (is_text && !reserve_text(stream))) {
        std::free(text);
        return 0;
    }
    op_block *block = block_with_room(stream);
    if (!block) {
        std::free(text);
        return 0;
    }
    op_entry *entry = &block->entries[block->count];
    // NOTE: words the code does not carry are stored as 0, never as stale slot contents.
    *entry = op_entry{};
    entry->op = op;
    int carried = op_operand_words(op);
    if (carried > 0) entry->value0 = words[0];
    if (carried > 1) entry->value1 = words[1];
    if (carried > 2) entry->value2 = words[2];
    if (is_text) {
        entry->value0.i = stream->text_count;
        stream->texts[stream->text_count++] = text;
    }
    block->count++;
    return 1;
}

// Plain entries from wire units, a block's worth at a time.
int append_ops(op_stream *stream, const uint8_t *units, int count) {
    release_display_list(stream);
    const operand_masks &m = masks();
    int stored = 0, i = 0;
    while (i < count) {
        op_block *block = block_with_room(stream);
        if (!block) {
            i++; // NOTE: as in append_op, the entry that found no block is the one lost
            continue;
        }
        int room = OP_BLOCK_ENTRIES - block->count;
        int end = count - i < room ? count : i + room;
        op_entry *entry = &block->entries[block->count];
        for (; i < end; i++) {
            const uint8_t *unit = units + sizeof(op_entry) * (size_t)i;
            int32_t op = get_i32(unit + 12);
            if (op_is_text(op)) continue; // refused, as append_op refuses a text without one
            uint32_t words[3] = {(uint32_t)get_i32(unit), (uint32_t)get_i32(unit + 4),
                                 (uint32_t)get_i32(unit + 8)};
            // NOTE: an op word outside 0 to 255 carries no operand, as code 0 carries none.
            const uint32_t *mask = (uint32_t)op < 256u ? m.mask[op] : m.mask[0];
            entry->value0.u = words[0] & mask[0];
            entry->value1.u = words[1] & mask[1];
            entry->value2.u = words[2] & mask[2];
            entry->op = op;
            entry++;
            block->count++;
            stored++;
        }
    }
    return stored;
}

// The stream's copy of an entry's text, none for an entry that owns none.
const char *op_text(const op_stream *stream, const op_entry *entry) {
    if (!op_is_text(entry->op)) return nullptr;
    int index = entry->value0.i;
    return index >= 0 && index < stream->text_count ? stream->texts[index] : nullptr;
}

// Display list, texts, blocks, then the header.
void free_op_stream(op_stream *stream) {
    if (!stream) return;
    release_display_list(stream);
    for (int i = 0; i < stream->text_count; i++)
        std::free(stream->texts[i]);
    std::free(stream->texts);
    op_block *block = stream->first_block;
    while (block) {
        op_block *next = block->next;
        if (!block->in_slab) std::free(block);
        block = next;
    }
    op_slab *slab = stream->slabs;
    while (slab) {
        op_slab *next = slab->next;
        std::free(slab);
        slab = next;
    }
    std::free(stream);
}
