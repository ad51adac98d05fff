// The listing of a viewer's standard output: view answers (code 9) and the event
// messages of a parent that asked for them, each decoded field by field.
#include "tools/reply_listing.h"

#include <cerrno>
#include <cstring>

#include "generic/protocol/events.h"
#include "generic/protocol/overlay.h"
#include "generic/protocol/protocol.h"

namespace {

// Prints count floats as "(a b c)".
void print_floats(FILE *out, const uint8_t *p, int count) {
    std::fputc('(', out);
    // Values lie 4 bytes apart, and only the first goes without a leading blank: three of them
    // print as (1 2 3).
    for (int i = 0; i < count; i++)
        std::fprintf(out, i ? " %g" : "%g", get_f32(p + 4 * i));
    std::fputc(')', out);
}

// Prints a name in double quotes, with quotes, backslashes and unprintable bytes escaped.
void print_name(FILE *out, const char *name) {
    std::fputc('"', out);
    // Runs to the NUL, so the name must be terminated; an empty one prints as "".
    for (const char *p = name; *p; p++) {
        // Unsigned, so that a byte such as 0xc3 prints as \xc3 rather than sign-extended where
        // char is signed.
        unsigned char c = (unsigned char)*p;
        if (c == '"' || c == '\\')
            std::fprintf(out, "\\%c", c);
        else if (c >= 0x20 && c < 0x7f)
            std::fputc(c, out);
        else
            std::fprintf(out, "\\x%02x", c);
    }
    std::fputc('"', out);
}

// Prints a key code, and the character itself when it is a printable one.
void print_key(FILE *out, int32_t key) {
    std::fprintf(out, " key=%d", (int)key);
    // Blank, quote and backslash stay as numbers, which keeps the quoted form unambiguous: 65
    // gives key=65 'A', 32 gives just key=32.
    if (key > 0x20 && key < 0x7f && key != '\'' && key != '\\')
        std::fprintf(out, " '%c'", (char)key);
}

// One message's code and fields after its place and number.
void list_message(FILE *out, int32_t code, const uint8_t *args, int n) {
    const char *name = code == CMD_FIT         ? command_name(code)
                       : code == OVERLAY_READY ? overlay_code_name(code)
                                               : event_code_name(code);
    // cmd_events has a name in the event table, but here it is listed as unknown like a code
    // without one. n leaves out the 4 bytes of the code itself.
    if (name == nullptr || code == CMD_EVENTS) {
        std::fprintf(out, " unknown code=%d, %d bytes\n", (int)code, n);
        return;
    }
    std::fprintf(out, " %s", name);
    click_event click;
    key_event key;
    // Four triples of 4-byte floats make 48 bytes, hence the offsets 0, 12, 24 and 36. The length
    // is tested before any field is read, because the caller's buffer still holds bytes of earlier
    // messages behind a short payload.
    if (code == CMD_FIT && n == 48) {
        std::fprintf(out, " centre=");
        print_floats(out, args, 3);
        std::fprintf(out, " size=");
        print_floats(out, args + 12, 3);
        std::fprintf(out, " horizontal=");
        print_floats(out, args + 24, 3);
        std::fprintf(out, " vertical=");
        print_floats(out, args + 36, 3);
    } else if (code == EVENT_CLICK && get_click_event(args, n, &click)) {
        std::fprintf(out, " x=%d y=%d button=%d modifiers=%d dropped=%d", (int)click.x,
                     (int)click.y, (int)click.button, (int)click.modifiers, (int)click.dropped);
        // The world point and the name are printed only for a hit.
        if (click.hit) {
            std::fprintf(out, " at=(%.10g %.10g %.10g) ", click.world[0], click.world[1],
                         click.world[2]);
            print_name(out, click.name);
        } else
            std::fprintf(out, " nothing there");
    } else if (code == OVERLAY_READY && n == OVERLAY_READY_BYTES) {
        std::fprintf(out, " kinds=%d", (int)get_i32(args));
    } else if (code == EVENT_KEY && get_key_event(args, n, &key)) {
        print_key(out, key.key);
        std::fprintf(out, " x=%d y=%d modifiers=%d dropped=%d", (int)key.x, (int)key.y,
                     (int)key.modifiers, (int)key.dropped);
    } else {
        // A named code whose length or decoding did not match ends here, so the line is still
        // completed and the listing goes on with the next message.
        std::fprintf(out, " [%d bytes, not the layout's %d]", n,
                     code == CMD_FIT         ? 48
                     : code == EVENT_CLICK   ? CLICK_EVENT_BYTES
                     : code == OVERLAY_READY ? OVERLAY_READY_BYTES
                                             : KEY_EVENT_BYTES);
    }
    std::fputc('\n', out);
}

} // namespace

int list_replies(FILE *in, FILE *out, FILE *err, const char *path) {
    uint8_t header[MESSAGE_HEADER_BYTES];
    uint8_t payload[PAYLOAD_MAX];
    for (int number = 0;; number++) {
        size_t got = std::fread(header, 1, sizeof header, in);
        // Tested before the count, since a failed read also returns too few bytes and would
        // otherwise pass for the end or a cut message.
        if (std::ferror(in)) {
            std::fprintf(err, "orvlist: cannot read %s: %s\n", path, std::strerror(errno));
            return 1;
        }
        if (got == 0) return 0;
        // A partial header leaves length at 0, so stale or unset bytes are never decoded.
        int32_t length = got == sizeof header ? get_i32(header + 4) : 0;
        // At least 4, because the payload starts with its code and length - 4 is passed on; at
        // most PAYLOAD_MAX, so that the read below fits the buffer.
        bool possible = length >= 4 && length <= PAYLOAD_MAX;
        // Only a whole first header can reject the stream; a bad length later ends the listing
        // with status 0.
        if (number == 0 && got == sizeof header && !possible) {
            std::fprintf(err,
                         "orvlist: %s is not a viewer's output: its first message's length "
                         "is %d, outside 4 to %d\n",
                         path, (int)length, PAYLOAD_MAX);
            return 1;
        }
        // Must precede the length test, which a partial header also fails through its length of 0.
        if (got < sizeof header) {
            std::fprintf(out, "message %d cut short: %d bytes of its header, not listed\n", number,
                         (int)got);
            return 0;
        }
        // Without a usable length the start of the next message is unknown, so the listing stops.
        if (!possible) {
            std::fprintf(out, "message %d: length %d outside 4 to %d, the rest not listed\n",
                         number, (int)length, PAYLOAD_MAX);
            return 0;
        }
        got = std::fread(payload, 1, (size_t)length, in);
        if (std::ferror(in)) {
            std::fprintf(err, "orvlist: cannot read %s: %s\n", path, std::strerror(errno));
            return 1;
        }
        if (got < (size_t)length) {
            // Both counts include the header.
            std::fprintf(out, "message %d cut short: %d of %d bytes, not listed\n", number,
                         (int)(got + sizeof header), (int)(length + MESSAGE_HEADER_BYTES));
            return 0;
        }
        std::fprintf(out, "%d: #%d", number, (int)get_i32(header));
        // A length of 52 leaves 48 argument bytes.
        list_message(out, get_i32(payload), payload + 4, length - 4);
    }
}
