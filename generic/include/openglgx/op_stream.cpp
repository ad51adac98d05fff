// The display op-code stream: the op-code name and operand tables, and the stream's
// creation, append and release. Appending costs a copy of the entry and one block
// allocation per 253 entries; no stored entry ever moves.
#include "openglgx/op_stream.h"

#include <cstdlib>

#include "openglgx/renderer.h"

namespace {

// Names of the op-codes 0 to 27; 28 and 29 have none. The two text names end in a blank.
const char *const op_names[] = {
    "no-op",           "begin line",    "begin closed line",
    "begin polygon",   "end line",      "end closed line",
    "end polygon",     "normal",        "vector",
    "material index",  "colour index",  "static text position",
    "static text ",    "dynamic text ", "line width",
    "block size",      "block centre",  "block mode",
    "end block mode",  "begin markers", "end markers",
    "begin triangles", "end triangles", "point size",
    "begin segments",  "end segments",  "dynamic text position",
    "rendering style",
};
constexpr int OP_NAMED = sizeof op_names / sizeof op_names[0];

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

} // namespace

// The name-table entry of the code, none beyond it.
const char *op_name(int code) {
    return code >= 0 && code < OP_NAMED ? op_names[code] : nullptr;
}

// 3, 2, 1 or 0 operand words by the code in bits 0-6.
int op_operand_words(int32_t op) {
    // NOTE: only bits 0 to 7 may be set; an op word with any higher bit (a negative one
    // included) is not an op-code of the stream and carries nothing.
    if ((uint32_t)op & ~(uint32_t)0xff) return 0;
    switch (op & 0x7f) {
    case OP_NORMAL:
    case OP_VECTOR:
    case OP_STATIC_TEXT_POSITION:
    case OP_BLOCK_SIZE:
    case OP_BLOCK_CENTRE:
    case OP_DYNAMIC_TEXT_POSITION:
        return 3;
    case OP_RENDERING_STYLE:
        return 2;
    case OP_MATERIAL_INDEX:
    case OP_COLOUR_INDEX:
    case OP_STATIC_TEXT:
    case OP_DYNAMIC_TEXT:
    case OP_LINE_WIDTH:
    case OP_BLOCK_MODE:
    case OP_POINT_SIZE:
        return 1;
    default:
        return 0;
    }
}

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
    stream->texts = nullptr;
    stream->text_count = 0;
    stream->text_capacity = 0;
    return stream;
}

// Appends one entry behind the last; 0 when it cannot be stored (the text is freed).
int append_op(op_stream *stream, int32_t op, const op_word words[3], char *text) {
    if (stream->display_list) gxuncompile(stream);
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
    if (stream->display_list) gxuncompile(stream);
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
