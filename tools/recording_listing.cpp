// The listing of a recording: one line per 1024-byte record with the command's name
// and decoded arguments, and the op entries of each command-15 record on indented
// lines of their own.
#include "tools/recording_listing.h"

#include <cerrno>
#include <cstring>

#include "generic/protocol/events.h"
#include "generic/protocol/overlay.h"
#include "generic/protocol/op_codes.h"
#include "generic/protocol/protocol.h"

namespace {

constexpr int ADD_OPS_UNITS_FIT = (RECORD_ARG_BYTES - 4) / OP_UNIT_BYTES;  // 63
constexpr int COLOURS_FIT = (RECORD_ARG_BYTES - 4) / COLOUR_ENTRY_BYTES;   // 84
constexpr int CLIP_PLANES_FIT = (RECORD_ARG_BYTES - 8) / CLIP_PLANE_BYTES; // 31

// Prints n bytes in double quotes, with quotes, backslashes and unprintable bytes escaped.
void print_quoted(FILE *out, const uint8_t *bytes, int n) {
    std::fputc('"', out);
    for (int i = 0; i < n; i++) {
        uint8_t c = bytes[i];
        if (c == '"' || c == '\\')
            std::fprintf(out, "\\%c", c);
        else if (c >= 0x20 && c < 0x7f)
            std::fputc(c, out);
        else
            std::fprintf(out, "\\x%02x", c);
    }
    std::fputc('"', out);
}

// Prints an object_name as the viewer reads it: at most 8 bytes, up to a NUL, without
// its trailing blanks.
void print_name(FILE *out, const uint8_t *p) {
    int n = 0;
    while (n < OBJECT_NAME_BYTES && p[n] != 0)
        n++;
    while (n > 0 && p[n - 1] == ' ')
        n--;
    print_quoted(out, p, n);
}

// Prints count floats as "(a b c)".
void print_floats(FILE *out, const uint8_t *p, int count) {
    std::fputc('(', out);
    for (int i = 0; i < count; i++)
        std::fprintf(out, i ? " %g" : "%g", get_f32(p + 4 * i));
    std::fputc(')', out);
}

// Prints an op-code's name without the trailing blank of the text names, or "op N".
void print_op_name(FILE *out, int32_t code) {
    const char *name = op_name(code);
    if (name == nullptr) {
        std::fprintf(out, "op %d", (int)code);
        return;
    }
    int n = (int)std::strlen(name);
    while (n > 0 && name[n - 1] == ' ')
        n--;
    std::fprintf(out, "%.*s", n, name);
}

// Prints the operand words an entry carries: floats for points and sizes, the style
// and its float for a rendering style, integers for the rest.
void print_operands(FILE *out, const uint8_t *unit, int32_t op) {
    int words = op_operand_words(op);
    int code = op & 0x7f;
    for (int k = 0; k < words; k++) {
        const uint8_t *word = unit + 4 * k;
        if (words == 3 || (code == OP_RENDERING_STYLE && k == 1))
            std::fprintf(out, " %g", get_f32(word));
        else if (code == OP_LINE_WIDTH || code == OP_POINT_SIZE)
            std::fprintf(out, " %u", (unsigned)get_i32(word));
        else
            std::fprintf(out, " %d", (int)get_i32(word));
    }
}

// Lists the units of a command-15 record as the viewer reads them: a text entry takes
// the (length + 16) / 16 units behind it, a text length outside 1 to OP_TEXT_MAX ends
// the message, and nothing past the record's argument bytes is read.
void list_ops(FILE *out, const uint8_t *args) {
    int32_t n = get_i32(args);
    int limit = n < ADD_OPS_UNITS_FIT ? n : ADD_OPS_UNITS_FIT;
    for (int i = 0; i < limit;) {
        const uint8_t *unit = args + 4 + OP_UNIT_BYTES * i;
        int32_t op = get_i32(unit + 12);
        std::fprintf(out, "    %d: ", i);
        if (op_is_text(op)) {
            int32_t length = get_i32(unit);
            print_op_name(out, op);
            if (length < 1 || length > OP_TEXT_MAX) {
                std::fprintf(out, " [text length %d outside 1 to %d: the rest is dropped]\n",
                             (int)length, OP_TEXT_MAX);
                return;
            }
            // NOTE: a NUL ends a text early, so only a text without one inside the
            // record's bytes runs past them.
            int room = RECORD_ARG_BYTES - (4 + OP_UNIT_BYTES * (i + 1));
            int readable = length < room ? (int)length : room;
            const uint8_t *text = unit + OP_UNIT_BYTES;
            const void *nul = std::memchr(text, 0, (size_t)readable);
            if (nul == nullptr && length > room) {
                std::fprintf(out, " [text of %d bytes runs past the record]\n", (int)length);
                return;
            }
            int shown = nul ? (int)((const uint8_t *)nul - text) : (int)length;
            std::fputc(' ', out);
            print_quoted(out, text, shown);
            int next = i + 1 + ((int)length + OP_UNIT_BYTES) / OP_UNIT_BYTES;
            if (next > n) std::fprintf(out, " [text runs past the count]");
            std::fputc('\n', out);
            i = next;
            continue;
        }
        if ((uint32_t)op & ~(uint32_t)0xff) {
            std::fprintf(out, "op %d\n", (int)op);
        } else {
            if (op & OP_NULLED) std::fprintf(out, "[nulled] ");
            print_op_name(out, op & 0x7f);
            print_operands(out, unit, op);
            std::fputc('\n', out);
        }
        i++;
    }
    if (n > ADD_OPS_UNITS_FIT)
        std::fprintf(out, "    [count %d runs past the record: %d units fit]\n", (int)n,
                     ADD_OPS_UNITS_FIT);
}

// An overlay anchor: a world point, or a window pixel.
void print_anchor(FILE *out, const char *label, const overlay_item &item, const double p[3]) {
    if (item.place == OVERLAY_WINDOW)
        std::fprintf(out, " %s=window(%.10g %.10g)", label, p[0], p[1]);
    else
        std::fprintf(out, " %s=(%.10g %.10g %.10g)", label, p[0], p[1], p[2]);
}

// Command 1001's items, one per indented line, as far as they are whole in the record.
void list_overlay(FILE *out, const uint8_t *args) {
    int32_t count = get_i32(args + 4);
    std::fprintf(out, " flags=%d%s count=%d\n", (int)get_i32(args),
                 (get_i32(args) & OVERLAY_REPLACE) ? " (replace)" : "", (int)count);
    int at = OVERLAY_FIRST_OFFSET;
    overlay_item item;
    for (int32_t i = 0; i < count; i++) {
        int n = get_overlay_item(args + at, RECORD_ARG_BYTES - at, &item);
        if (n == 0) {
            std::fprintf(out, "    [item %d: no whole item of a known kind and place]\n", (int)i);
            return;
        }
        std::fprintf(out, "    %d: %s colour=%d", (int)i, overlay_kind_name(item.kind),
                     (int)item.colour);
        print_anchor(out, "at", item, item.a);
        if (item.kind == OVERLAY_LINE) print_anchor(out, "to", item, item.b);
        if (item.kind == OVERLAY_TEXT) {
            std::fprintf(out, " dx=%d dy=%d ", (int)item.dx, (int)item.dy);
            print_quoted(out, (const uint8_t *)item.text, (int)item.length);
        } else {
            std::fprintf(out, " size=%d", (int)item.size);
        }
        std::fputc('\n', out);
        at += n;
    }
}

// Prints one record: its number, the command's name and its decoded arguments.
void list_record(FILE *out, int number, const uint8_t *record) {
    int32_t code = get_i32(record);
    const uint8_t *args = record + 4;
    if (code == CMD_EVENTS) {
        std::fprintf(out, "%d: %s kinds=%d\n", number, event_code_name(code), (int)get_i32(args));
        return;
    }
    if (code == CMD_OVERLAY) {
        std::fprintf(out, "%d: %s", number, overlay_code_name(code));
        list_overlay(out, args);
        return;
    }
    if (code < 0 || code >= COMMAND_COUNT) {
        std::fprintf(out, "%d: unknown code=%d\n", number, (int)code);
        return;
    }
    std::fprintf(out, "%d: %s", number, command_name(code));
    switch (code) {
    case CMD_AZIMUTH:
    case CMD_DIP:
    case CMD_FOV:
    case CMD_TRANSPARENCY:
        std::fprintf(out, " %g", get_f32(args));
        break;
    case CMD_DEPTH:
        std::fprintf(out, " near=%g far=%g", get_f32(args), get_f32(args + 4));
        break;
    case CMD_TARGET:
        std::fputc(' ', out);
        print_floats(out, args, 3);
        break;
    case CMD_EYE:
        std::fprintf(out, " pan=(%g %g) distance=%g", get_f32(args), get_f32(args + 4),
                     get_f32(args + 8));
        break;
    case CMD_FIT:
        std::fprintf(out, " centre=");
        print_floats(out, args, 3);
        std::fprintf(out, " size=");
        print_floats(out, args + 12, 3);
        std::fprintf(out, " horizontal=");
        print_floats(out, args + 24, 3);
        std::fprintf(out, " vertical=");
        print_floats(out, args + 36, 3);
        break;
    case CMD_CATEGORY:
    case CMD_DELETE:
    case CMD_BEGIN_OBJECT:
    case CMD_HIDE:
    case CMD_SHOW:
        std::fputc(' ', out);
        print_name(out, args);
        break;
    case CMD_OBJECT_MODE:
        std::fputc(' ', out);
        print_name(out, args);
        std::fprintf(out, " mode=%d", (int)get_i32(args + 8));
        break;
    case CMD_COLOURS: {
        int32_t n = get_i32(args);
        std::fprintf(out, " n=%d", (int)n);
        for (int i = 0; i < n && i < COLOURS_FIT; i++) {
            std::fputc(' ', out);
            print_floats(out, args + 4 + COLOUR_ENTRY_BYTES * i, 3);
        }
        if (n > COLOURS_FIT)
            std::fprintf(out, " [count runs past the record: %d entries fit]", COLOURS_FIT);
        break;
    }
    case CMD_LIGHT:
        std::fprintf(out, " a=%g b=%g level=%g", get_f32(args), get_f32(args + 4),
                     get_f32(args + 8));
        break;
    case CMD_BACKGROUND:
        std::fprintf(out, " %d", (int)get_i32(args));
        break;
    case CMD_CLIP_PLANES: {
        int32_t n = get_i32(args);
        std::fprintf(out, " n=%d", (int)n);
        for (int i = 0; i < n && i < CLIP_PLANES_FIT; i++) {
            const uint8_t *plane = args + 8 + CLIP_PLANE_BYTES * i;
            std::fprintf(out, " (%g %g %g %g)", get_f64(plane), get_f64(plane + 8),
                         get_f64(plane + 16), get_f64(plane + 24));
        }
        if (n > CLIP_PLANES_FIT)
            std::fprintf(out, " [count runs past the record: %d planes fit]", CLIP_PLANES_FIT);
        break;
    }
    case CMD_ADD_OPS:
        std::fprintf(out, " n=%d\n", (int)get_i32(args));
        list_ops(out, args);
        return;
    default: // quit, reset, redraw, the view query and the reserved codes list no arguments
        break;
    }
    std::fputc('\n', out);
}

} // namespace

// Reads whole records until the end; the first record decides whether this is a recording.
int list_recording(FILE *in, FILE *out, FILE *err, const char *path) {
    uint8_t record[RECORD_BYTES];
    for (int number = 0;; number++) {
        size_t got = std::fread(record, 1, sizeof record, in);
        if (std::ferror(in)) {
            std::fprintf(err, "orvlist: cannot read %s: %s\n", path, std::strerror(errno));
            return 1;
        }
        if (got == 0) return 0;
        if (number == 0) {
            if (got < 4) {
                std::fprintf(err,
                             "orvlist: %s is not a recording: %d bytes cannot hold a "
                             "command code\n",
                             path, (int)got);
                return 1;
            }
            int32_t code = get_i32(record);
            // NOTE: a parent that wants events asks for them first of all.
            if ((code < 0 || code >= COMMAND_COUNT) && code != CMD_EVENTS) {
                std::fprintf(err,
                             "orvlist: %s is not a recording: its first record begins with "
                             "%d, not a command code (0 to 24)\n",
                             path, (int)code);
                return 1;
            }
        }
        if (got < sizeof record) {
            std::fprintf(out, "record %d cut short: %d of %d bytes, not listed\n", number, (int)got,
                         RECORD_BYTES);
            return 0;
        }
        list_record(out, number, record);
    }
}
