// The dispatcher with the object store, over the recording gx back end (no window): the
// input is a run of commands, each a 4-byte code, a 2-byte length (bit 15 asks for the
// 1020-byte area of a replayed record instead of the live 1024) and that many argument
// bytes. After every command the store's and the streams' invariants must hold, and
// the command must have done what it says: command 15 appends exactly the entries a
// model of the unit layout reads from the area, and the others leave the named object,
// the current object and the clip-plane switches as they promise.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/byte_order.h"
#include "generic/viewer/dispatcher.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/view_state.h"
#include "openglgx/colour_table.h"
#include "openglgx/recording/gx_recording.h"
#include "tests/fuzz/fuzz_oracle.h"

namespace {

// One entry as the model expects it.
struct expected_entry {
    int32_t op;
    int32_t words[3]; // operand words (unused ones 0); not compared for a text entry
    std::string text; // a text entry's text
};

// The entries command 15 appends, read from the area as its layout says: a count, then
// 16-byte units; a text entry (op 12 or 13) carries its length in its first word and
// its text in the (length + 16) / 16 units after it, ended by a NUL inside the area or
// by the length. A unit outside the area, a length outside 1 to OP_TEXT_MAX or a text
// that would run past the area end the message.
std::vector<expected_entry> model_add_ops(const uint8_t *area, int area_bytes) {
    std::vector<expected_entry> out;
    int32_t n = get_i32(area);
    for (int64_t i = 0; i < n; i++) {
        int64_t offset = 4 + 16 * i;
        if (offset + 16 > area_bytes) break;
        const uint8_t *unit = area + offset;
        expected_entry e = {get_i32(unit + 12), {0, 0, 0}, ""};
        if (e.op == OP_STATIC_TEXT || e.op == OP_DYNAMIC_TEXT) {
            int32_t length = get_i32(unit);
            if (length < 1 || length > OP_TEXT_MAX) break;
            int64_t room = area_bytes - (offset + 16);
            int64_t shown = 0;
            while (shown < length && shown < room && unit[16 + shown] != 0)
                shown++;
            if (shown == room && length > room) break; // no NUL inside, and it runs past
            e.text.assign((const char *)unit + 16, (size_t)shown);
            out.push_back(e);
            i += (length + 16) / 16;
            continue;
        }
        for (int k = 0; k < op_operand_words(e.op); k++)
            e.words[k] = get_i32(unit + 4 * k);
        out.push_back(e);
    }
    return out;
}

// Every entry of a stream in order.
std::vector<const op_entry *> entries_of(const op_stream *stream) {
    std::vector<const op_entry *> out;
    if (!stream) return out;
    for (const op_block *b = stream->first_block; b; b = b->next)
        for (int k = 0; k < b->count; k++)
            out.push_back(&b->entries[k]);
    return out;
}

// The object a raw 8-byte name argument names, by the store's own normalisation.
std::string name_of(const uint8_t *raw) {
    char name[OBJECT_NAME_BYTES + 1];
    normalise_name((const char *)raw, name);
    return name;
}

// What holds after any command: at most 32 entries with distinct trimmed names, the
// current object one of them, each stream a chain of full blocks ending in its last
// block, with one text copy per text entry.
void check_store() {
    FUZZ_CHECK(nocb >= 0 && nocb <= OBJECT_TABLE_SIZE, "nocb %d", nocb);
    FUZZ_CHECK(current_object == nullptr ||
                   (current_object >= object_table && current_object < object_table + nocb),
               "the current object is outside the table");
    for (int i = 0; i < nocb; i++) {
        const scene_object &o = object_table[i];
        size_t length = strnlen(o.name, OBJECT_NAME_BYTES + 1);
        FUZZ_CHECK(length <= OBJECT_NAME_BYTES, "entry %d: name not ended", i);
        FUZZ_CHECK(length == 0 || o.name[length - 1] != ' ', "entry %d: trailing blank", i);
        for (int j = 0; j < i; j++)
            FUZZ_CHECK(std::strcmp(o.name, object_table[j].name) != 0, "entries %d and %d: %s", j,
                       i, o.name);
        if (!o.ops) continue;
        const op_stream *s = o.ops;
        FUZZ_CHECK(s->first_block != nullptr, "entry %d: no first block", i);
        int texts = 0;
        for (const op_block *b = s->first_block; b; b = b->next) {
            FUZZ_CHECK(b->count >= 0 && b->count <= OP_BLOCK_ENTRIES, "block count %d", b->count);
            FUZZ_CHECK(b->next ? b->count == OP_BLOCK_ENTRIES : b == s->last_block,
                       "entry %d: a block not full before the last, or the chain misses it", i);
            for (int k = 0; k < b->count; k++) {
                const op_entry *e = &b->entries[k];
                const char *text = op_text(s, e);
                if (op_is_text(e->op)) {
                    texts++;
                    FUZZ_CHECK(text != nullptr && std::strlen(text) <= OP_TEXT_MAX,
                               "entry %d: a text entry without its text", i);
                } else {
                    FUZZ_CHECK(text == nullptr, "entry %d: op %d owns a text", i, (int)e->op);
                }
            }
        }
        FUZZ_CHECK(texts == s->text_count, "entry %d: %d text entries, %d texts", i, texts,
                   s->text_count);
    }
    for (int plane = 0; plane < CLIP_PLANES_MAX; plane++)
        FUZZ_CHECK(gx_recording_clip_on(plane) == (plane < view_state.clips.clip_count),
                   "plane %d of %d switched wrongly", plane, view_state.clips.clip_count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    reset_scene();
    gx_recording_clear();
    palette_reset();
    set_category("unknown ");
    for (size_t at = 0; size - at >= 6;) {
        int32_t code = get_i32(data + at);
        uint16_t field = (uint16_t)(data[at + 4] | data[at + 5] << 8);
        at += 6;
        int area_bytes = field & 0x8000 ? RECORD_ARG_BYTES : ARG_AREA_BYTES;
        size_t length = field & 0x7fff;
        if (length > (size_t)area_bytes) length = (size_t)area_bytes;
        if (length > size - at) length = size - at;
        uint8_t area[ARG_AREA_BYTES] = {};
        std::memcpy(area, data + at, length);
        at += length;
        if (code == CMD_QUIT) continue; // it ends the process

        int nocb_before = nocb;
        scene_object *current_before = current_object;
        std::string named = name_of(area);
        size_t entries_before = current_object ? entries_of(current_object->ops).size() : 0;
        std::vector<expected_entry> want;
        if (code == CMD_ADD_OPS) want = model_add_ops(area, area_bytes);
        bool table_full = nocb == OBJECT_TABLE_SIZE;

        do_cmd(code, area, area_bytes);
        check_store();

        scene_object *object = find_object((const char *)area);
        switch (code) {
        case CMD_RESET:
            FUZZ_CHECK(nocb == 0 && current_object == nullptr, "a reset leaves %d objects", nocb);
            break;
        case CMD_DELETE:
            FUZZ_CHECK(object == nullptr, "%s is still there", named.c_str());
            break;
        case CMD_BEGIN_OBJECT:
            if (object) {
                FUZZ_CHECK(current_object == object, "%s is not current", named.c_str());
                FUZZ_CHECK(!(object->flags & OBJECT_VISIBLE), "%s begins shown", named.c_str());
            } else {
                FUZZ_CHECK(table_full && current_object == nullptr, "%s was not made",
                           named.c_str());
            }
            break;
        case CMD_ADD_OPS: {
            FUZZ_CHECK(nocb == nocb_before && current_object == current_before,
                       "command 15 changed the table");
            if (!current_object) break;
            std::vector<const op_entry *> all = entries_of(current_object->ops);
            FUZZ_CHECK(all.size() == entries_before + want.size(),
                       "%zu entries appended, %zu in the message", all.size() - entries_before,
                       want.size());
            for (size_t k = 0; k < want.size(); k++) {
                const op_entry *e = all[entries_before + k];
                FUZZ_CHECK(e->op == want[k].op, "entry %zu: op %d, sent %d", k, (int)e->op,
                           (int)want[k].op);
                if (op_is_text(e->op)) {
                    FUZZ_CHECK(want[k].text == op_text(current_object->ops, e),
                               "entry %zu: text differs", k);
                } else {
                    FUZZ_CHECK(e->value0.i == want[k].words[0] && e->value1.i == want[k].words[1] &&
                                   e->value2.i == want[k].words[2],
                               "entry %zu: operands differ", k);
                }
            }
            break;
        }
        case CMD_HIDE:
        case CMD_SHOW:
            if (object)
                FUZZ_CHECK(((object->flags & OBJECT_VISIBLE) != 0) == (code == CMD_SHOW),
                           "%s: visible bit", named.c_str());
            break;
        case CMD_OBJECT_MODE:
            if (object)
                FUZZ_CHECK(object->draw_mode == get_i32(area + OBJECT_MODE_VALUE_OFFSET),
                           "%s: mode", named.c_str());
            break;
        case CMD_CLIP_PLANES:
            FUZZ_CHECK(view_state.clips.clip_count >= 0 &&
                           view_state.clips.clip_count <= CLIP_PLANES_MAX,
                       "clip count %d", view_state.clips.clip_count);
            break;
        default:
            FUZZ_CHECK(nocb == nocb_before && current_object == current_before,
                       "command %d changed the table", (int)code);
            break;
        }
    }
    return 0;
}
