// The display op-code stream: the stream's
// creation, append and release. Appending costs a copy of the entry and one block
// allocation per 253 entries; no stored entry ever moves.
#include "openglgx/op_stream.h"

#include <cstdlib>

namespace {

// A new empty block with no successor, or none when memory is short.
op_block *new_block() {
    op_block *block = static_cast<op_block *>(std::malloc(sizeof(op_block)));
    if (!block) return nullptr;
    block->next = nullptr;
    block->count = 0;
    return block;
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
    op_block *block = new_block();
    if (!block) {
        std::free(stream);
        return nullptr;
    }
    stream->first_block = block;
    stream->last_block = block;
    stream->display_list = 0;
    stream->release_list = nullptr;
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
    op_block *block = stream->last_block;
    if (block->count == OP_BLOCK_ENTRIES) {
        block = new_block();
        if (!block) {
            std::free(text);
            return 0;
        }
        stream->last_block->next = block;
        stream->last_block = block;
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
        std::free(block);
        block = next;
    }
    std::free(stream);
}
