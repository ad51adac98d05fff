// The overlay's layouts: an item's wire bytes written and read back.
#include "generic/protocol/overlay.h"

#include <cstring>

// Converts overlay items between the overlay_item struct and their wire bytes, and names the
// overlay's codes and kinds. The writer and the reader use the same fixed offsets, so a change to
// one must be made in the other and in the layout strings. Writing clamps a text length that is
// out of range, while reading rejects it. Both return the bytes used, which lets a caller step
// through items laid end to end.
const char *const OVERLAY_COMMAND_LAYOUT = "i32 flags, i32 count, items";
const char *const OVERLAY_ITEM_LAYOUT = "i32 kind, i32 colour, i32 size, i32 dx, i32 dy, "
                                        "i32 place, f64 a[3], f64 b[3], i32 n, n bytes padded to 4";
const char *const OVERLAY_READY_LAYOUT = "i32 kinds";

const char *overlay_code_name(int32_t code) {
    switch (code) {
    case CMD_OVERLAY:
        return "cmd_overlay";
    case OVERLAY_READY:
        return "overlay_ready";
    default:
        return nullptr;
    }
}

const char *overlay_kind_name(int32_t kind) {
    switch (kind) {
    case OVERLAY_TEXT:
        return "text";
    case OVERLAY_MARKER:
        return "marker";
    case OVERLAY_LINE:
        return "line";
    default:
        return nullptr;
    }
}

int overlay_item_bytes(const overlay_item *item) {
    int n = item->length < 0                  ? 0
            : item->length > OVERLAY_TEXT_MAX ? OVERLAY_TEXT_MAX
                                              : item->length;
    // Integer division rounds the text up to whole 4-byte units: 5 bytes take 8, giving 84 in all,
    // and 0 bytes add nothing.
    return OVERLAY_ITEM_BYTES + (n + 3) / 4 * 4;
}

int put_overlay_item(uint8_t *bytes, const overlay_item *item) {
    int n = item->length < 0                  ? 0
            : item->length > OVERLAY_TEXT_MAX ? OVERLAY_TEXT_MAX
                                              : item->length;
    const int32_t words[6] = {item->kind, item->colour, item->size,
                              item->dx,   item->dy,     item->place};
    for (int i = 0; i < 6; i++)
        put_i32(bytes + 4 * i, words[i]);
    for (int i = 0; i < 3; i++) {
        put_f64(bytes + 24 + 8 * i, item->a[i]);
        put_f64(bytes + 48 + 8 * i, item->b[i]);
    }
    put_i32(bytes + 72, n);
    int total = overlay_item_bytes(item);
    // Zeroes the whole text area before the copy, so the padding never carries stale bytes; the
    // other order would wipe the text.
    std::memset(bytes + OVERLAY_ITEM_BYTES, 0, (size_t)(total - OVERLAY_ITEM_BYTES));
    std::memcpy(bytes + OVERLAY_ITEM_BYTES, item->text, (size_t)n);
    return total;
}

int get_overlay_item(const uint8_t *bytes, int n, overlay_item *out) {
    if (n < OVERLAY_ITEM_BYTES) return 0;
    out->kind = get_i32(bytes);
    out->colour = get_i32(bytes + 4);
    out->size = get_i32(bytes + 8);
    out->dx = get_i32(bytes + 12);
    out->dy = get_i32(bytes + 16);
    out->place = get_i32(bytes + 20);
    for (int i = 0; i < 3; i++) {
        out->a[i] = get_f64(bytes + 24 + 8 * i);
        out->b[i] = get_f64(bytes + 48 + 8 * i);
    }
    out->length = get_i32(bytes + 72);
    // The fields are already stored by now, so after a return of 0 the contents of out must not be
    // used.
    if (!overlay_kind_name(out->kind) ||
        (out->place != OVERLAY_WORLD && out->place != OVERLAY_WINDOW))
        return 0;
    if (out->length < 0 || out->length > OVERLAY_TEXT_MAX) return 0;
    int total = OVERLAY_ITEM_BYTES + (out->length + 3) / 4 * 4;
    // The length came off the wire, so the padded total is checked against n before any text is
    // copied.
    if (total > n) return 0;
    std::memcpy(out->text, bytes + OVERLAY_ITEM_BYTES, (size_t)out->length);
    out->text[out->length] = 0;
    return total;
}
