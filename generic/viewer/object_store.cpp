// The scene object store: a fixed table of 32 named objects in creation order, the name
// rule, lookup, creation and deletion, and the turning of command-15 units into entries
// of the current object's op stream.
#include "generic/viewer/object_store.h"

#include <cstdlib>
#include <cstring>

constexpr int OP_UNIT_OP_OFFSET = 12; // the op word within a 16-byte unit

scene_object object_table[OBJECT_TABLE_SIZE];
int nocb = 0;
scene_object *current_object = nullptr;
char current_category[OBJECT_NAME_BYTES + 1] = "unknown";

// Ends the text at the first blank of its final run of blanks.
void trim_blanks(char *text) {
    size_t end = std::strlen(text);
    while (end > 0 && text[end - 1] == ' ')
        end--;
    text[end] = '\0';
}

// At most 8 bytes of raw, up to a NUL, without trailing blanks, NUL-ended in out.
void normalise_name(const char *raw, char out[OBJECT_NAME_BYTES + 1]) {
    const void *nul = std::memchr(raw, '\0', OBJECT_NAME_BYTES);
    size_t length = nul ? (size_t)((const char *)nul - raw) : (size_t)OBJECT_NAME_BYTES;
    std::memcpy(out, raw, length);
    out[length] = '\0';
    trim_blanks(out);
}

// The first entry whose name equals the normalised name, or none.
scene_object *find_object(const char *name) {
    char wanted[OBJECT_NAME_BYTES + 1];
    normalise_name(name, wanted);
    for (int i = 0; i < nocb; i++)
        if (std::strcmp(object_table[i].name, wanted) == 0) return &object_table[i];
    return nullptr;
}

// A new hidden, opaque entry at place nocb; none when the table is full.
scene_object *create_object(const char *name) {
    if (nocb == OBJECT_TABLE_SIZE) return nullptr;
    scene_object *entry = &object_table[nocb];
    entry->ops = nullptr;
    normalise_name(name, entry->name);
    std::memcpy(entry->category, current_category, sizeof entry->category);
    entry->flags = 0;
    entry->draw_mode = DRAW_OPAQUE;
    nocb++;
    return entry;
}

// Releases the named entry and closes the gap; current_object follows its object.
void delete_object(const char *name) {
    scene_object *entry = find_object(name);
    if (!entry) return;
    int index = (int)(entry - object_table);
    free_op_stream(entry->ops);
    entry->ops = nullptr;
    for (int i = index; i + 1 < nocb; i++)
        object_table[i] = object_table[i + 1];
    nocb--;
    object_table[nocb] = scene_object{};
    if (current_object == entry)
        current_object = nullptr;
    else if (current_object > entry)
        current_object--;
}

// The normalised name becomes the category of the objects created from now on.
void set_category(const char *raw) {
    normalise_name(raw, current_category);
}

// Appends the units of a command-15 area to current_object, reading only the area.
void add_ops(const uint8_t *arguments, int area_bytes) {
    if (!current_object) return;
    if (!current_object->ops) {
        current_object->ops = new_op_stream();
        if (!current_object->ops) return;
    }
    op_stream *stream = current_object->ops;
    if (area_bytes < 4) return;
    int32_t n = get_i32(arguments);
    // Units wholly inside the area; a count beyond them stops at the first that is not.
    int32_t in_area = (area_bytes - OPS_FIRST_UNIT_OFFSET) / OP_UNIT_BYTES;
    int32_t last = n < in_area ? n : in_area;
    for (int32_t i = 0; i < n; i++) {
        int offset = OPS_FIRST_UNIT_OFFSET + OP_UNIT_BYTES * i;
        // NOTE: a count larger than the area holds stops at the first unit that does not
        // fit in it; the units before it stay appended.
        if (offset + OP_UNIT_BYTES > area_bytes) return;
        const uint8_t *unit = arguments + offset;
        // NOTE: a run of plain units goes to the stream in one call; only a text entry
        // needs the unit-by-unit path below.
        int32_t run = i;
        while (run < last && !op_is_text(get_i32(arguments + OPS_FIRST_UNIT_OFFSET +
                                                 OP_UNIT_BYTES * run + OP_UNIT_OP_OFFSET)))
            run++;
        if (run > i) {
            append_ops(stream, unit, run - i);
            i = run - 1;
            continue;
        }
        op_word words[3];
        for (int k = 0; k < 3; k++)
            words[k].i = get_i32(unit + 4 * k);
        int32_t op = get_i32(unit + OP_UNIT_OP_OFFSET);
        int32_t length = words[0].i;
        if (length < 1 || length > OP_TEXT_MAX) return;
        // NOTE: the search for the ending NUL stays inside the area. A text that a NUL
        // ends there is whole; one that the length says runs past the area without a
        // NUL would need bytes the message did not carry, so the rest is dropped.
        const char *source = (const char *)(unit + OP_UNIT_BYTES);
        int room = area_bytes - (offset + OP_UNIT_BYTES);
        int readable = length < room ? (int)length : room;
        const void *nul = std::memchr(source, '\0', (size_t)readable);
        if (!nul && length > room) return;
        size_t size = nul ? (size_t)((const char *)nul - source) : (size_t)length;
        char *text = static_cast<char *>(std::malloc(size + 1));
        if (!text) return;
        std::memcpy(text, source, size);
        text[size] = '\0';
        append_op(stream, op, words, text);
        i += (length + OP_UNIT_BYTES) / OP_UNIT_BYTES;
    }
}
