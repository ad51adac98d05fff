// The parent side of the viewer's protocol: starts orv as a child process with pipes
// on its standard input and output, sends framed command messages with their typed
// argument layouts, builds op-code lists for command 15, and reads the view query's
// answer. Built on the protocol room alone (the wire definitions and the framing).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "../generic/protocol/events.h"
#include "../generic/protocol/overlay.h"
#include "../generic/protocol/protocol.h"

struct channel;
struct orv_event_queue;

struct orv_link {
    pid_t pid;             // the child process
    int to_child;          // write end of the child's standard input (non-blocking), -1 once closed
    int from_child;        // read end of the child's standard output, -1 once closed
    int32_t send_sequence; // number of the next message sent; rises with every attempt
    int reaped;            // 1 once the child's end has been collected
    int status;            // exit code, or 128 + signal, once reaped
    channel *wire;         // the framing's channel over the two pipes (follows the fields above)
    orv_event_queue *pending;   // events read while a view answer was awaited, oldest first,
                                // and the viewer's answer to the overlay opt-in
    std::vector<uint8_t> *held; // messages framed while the link holds them (orv_hold), or
                                // nullptr when it sends at once
};

// One message from a viewer that reports events: a click, a key, or a view answer that
// came when no call was waiting for one.
struct orv_event {
    int32_t code;      // EVENT_CLICK, EVENT_KEY or CMD_FIT (a view answer)
    int32_t sequence;  // the viewer's number of the message
    click_event click; // for EVENT_CLICK
    key_event key;     // for EVENT_KEY
    view_frame view;   // for CMD_FIT
};

// Units one command-15 message carries at most: 4 + 63 x 16 bytes fit the 1020 bytes
// that a record of a recording keeps.
constexpr int ORV_OPS_PER_MESSAGE = 63;
// Longest text orv_op_text accepts: its entry and its (length + 16) / 16 text units
// must travel in one message.
constexpr int ORV_TEXT_MAX = (ORV_OPS_PER_MESSAGE - 1) * OP_UNIT_BYTES - OP_UNIT_BYTES + 15;

// The longest wait of a send for the viewer to take its next bytes, as a link starts:
// a viewer that stops reading (hung, or its X server stopped) makes the send fail then.
constexpr int ORV_SEND_TIMEOUT_MS = 60000;

// Starts binary with args (nullptr-ended, without argv[0]) on two fresh pipes, standard
// error to stderr_path (truncated) or inherited when it is nullptr. The parent ignores
// SIGPIPE from then on, so a write to a dead child fails instead of ending the parent.
// nullptr when the pipes, the fork or the exec fail (the failed child is collected).
orv_link *orv_spawn(const char *binary, const char *const *args, const char *stderr_path);
// The same, and the child is tied to the calling thread: the kernel sends it SIGTERM
// when that thread ends, however the program ends (SIGKILL included), so a tool's viewer
// never outlives the tool. The viewer ends on SIGTERM; a child of orv_spawn outlives
// its parent.
orv_link *orv_spawn_tied(const char *binary, const char *const *args, const char *stderr_path);

// One framed message: sequence number, length 4 + length, code, length argument bytes
// (args may be nullptr when length is 0). The counter advances whatever the outcome;
// 1 when the whole message was written.
int orv_send(orv_link *link, int32_t code, const void *args, int length);
// Writes n bytes as they are, for tests of malformed input; 1 when all were written.
int orv_send_raw(orv_link *link, const void *bytes, int n);
// Writes a header with the given sequence number and length field, then payload_bytes
// bytes of payload, whatever the length field says; the link's counter is not used.
int orv_send_frame(orv_link *link, int32_t sequence, int32_t length_field, const void *payload,
                   int payload_bytes);
// Reads one reply within timeout_ms (negative: no limit): its sequence number and code,
// and up to capacity argument bytes (the rest of a longer reply is read and dropped).
// Returns the number of argument bytes stored, or -1 on time-out, end of pipe, a read
// failure or a reply too short to hold a code.
int orv_receive(orv_link *link, int32_t *sequence, int32_t *code, uint8_t *args, int capacity,
                int timeout_ms);
// Sends command 18 and waits for the 48-byte code-9 answer; 1 with the frame in out.
// Events that arrive before the answer are kept, in order, for orv_next_event. Messages
// the link holds go out in the same write, before the query, and it holds no more.
int orv_query_view(orv_link *link, view_frame *out, int timeout_ms);
// From here the link frames its messages (orv_send and everything on it, orv_send_ops)
// and keeps them, to write them all at once with the next view query or orv_release:
// a viewer then takes the last commands of a scene and the query in one pass, and
// paints once, after the answer. The kept bytes go out early, with the link still
// holding, past 64 KiB, and before orv_send_raw, orv_send_frame, orv_close_input or a
// sender's own (orv_sender_start). A kept send returns 1; a write that fails later fails
// the call that made it (the release, the query, the send that passed 64 KiB), and
// orv_send_error says why. 1, or 0 when memory is short (the link then sends at once).
int orv_hold(orv_link *link);
// Writes what the link holds and sends at once from then on; 1 when every byte was
// written (or nothing was held).
int orv_release(orv_link *link);

// Command 1000: asks the viewer to report the EVENTS_ kinds (EVENTS_CLICKS, EVENTS_KEYS;
// 0 stops them). A viewer without events ignores it and sends none. Without
// EVENTS_OVERLAY it turns the overlay off: orv_overlay_ready says 0 from then on.
int orv_events(orv_link *link, int32_t kinds);
// Command 1000 with EVENTS_OVERLAY beside kinds: the events wanted, and the overlay. A
// viewer that draws the overlay answers before any event it sends, and the reading calls
// (orv_next_event, orv_query_view) note that answer: orv_overlay_ready then says 1.
int orv_events_with_overlay(orv_link *link, int32_t kinds);
// The viewer said it draws the overlay (its answer has been read).
int orv_overlay_ready(const orv_link *link);
// The EVENTS_ bits the viewer's last answer to the overlay opt-in gave; 0 before one.
int32_t orv_ready_kinds(const orv_link *link);
// Command 1001: the items become the whole overlay, sent over as many messages as they
// need (the first replaces what was shown, the others add to it); none clears it. Texts
// longer than OVERLAY_TEXT_MAX bytes are cut. 1 when every message was written.
int orv_overlay(orv_link *link, const overlay_item *items, int count);
// The next event: the oldest kept by orv_query_view, else the next message read within
// timeout_ms (negative: no limit). 1 with it in out; 0 when none came in the time; -1 at
// the end of the viewer's output or on a failure. Messages of codes this library does not
// know, or of the wrong size, are read and passed over.
int orv_next_event(orv_link *link, orv_event *out, int timeout_ms);
// Events kept by orv_query_view and not yet taken.
int orv_pending_events(const orv_link *link);
// Sets the longest wait, in milliseconds, of every later send for the viewer to take the
// next bytes (room in its pipe); 0 or negative waits without a limit. A link starts at
// ORV_SEND_TIMEOUT_MS. A send that waits longer fails with ETIMEDOUT.
void orv_set_send_timeout(orv_link *link, int timeout_ms);
// The limit in force (0 when there is none).
int orv_send_timeout(const orv_link *link);
// 1: a signal the program catches (with a handler installed without SA_RESTART) ends a
// send that waits for the viewer, which then fails with EINTR, so the program can act
// on the signal at once; 0 (the start): the wait goes on after the handler.
void orv_set_send_interruptible(orv_link *link, int on);
// Why the last send that failed failed, as an errno value: ETIMEDOUT (the viewer took
// nothing within the time-out), EINTR (a signal ended the wait), EPIPE (the viewer
// closed its input or ended), EBADF (the input was closed here); 0 when none failed.
// After ETIMEDOUT or EINTR part of a message may be in the pipe, so the link takes no
// more sends: each fails at once with the same error.
int orv_send_error(const orv_link *link);

// Typed senders, one per command code; each returns what orv_send returns. Names are
// sent as 8 bytes, blank-padded; longer names are cut after 8 characters.
int orv_quit(orv_link *link);
int orv_reset(orv_link *link);
int orv_redraw(orv_link *link);
int orv_azimuth(orv_link *link, float azimuth);
int orv_dip(orv_link *link, float dip);
int orv_fov(orv_link *link, float fov);
int orv_depth(orv_link *link, float near_z, float far_z);
int orv_target(orv_link *link, float x, float y, float z);
int orv_eye(orv_link *link, float pan_x, float pan_y, float distance);
int orv_fit(orv_link *link, const view_frame *frame);
int orv_category(orv_link *link, const char *name);
// Three names and two integers, as senders of the reserved command put them.
int orv_reserved_11(orv_link *link, const char *name1, const char *name2, const char *name3,
                    int32_t value1, int32_t value2);
int orv_delete(orv_link *link, const char *name);
// n colour entries of three floats each (red, green, blue); a negative n sends the count
// alone.
int orv_colours(orv_link *link, const float *rgb, int n);
int orv_begin_object(orv_link *link, const char *name);
// One command-15 message: the count, then count 16-byte units exactly as given.
int orv_add_ops(orv_link *link, const uint8_t *units, int count);
int orv_hide(orv_link *link, const char *name);
int orv_show(orv_link *link, const char *name);
int orv_light(orv_link *link, float a, float b, float level);
int orv_background(orv_link *link, int32_t colour_index);
// n plane equations (a, b, c, d); a negative n sends the count alone.
int orv_clip_planes(orv_link *link, const double planes[][4], int n);
int orv_reserved_22(orv_link *link);
int orv_transparency(orv_link *link, float alpha);
int orv_object_mode(orv_link *link, const char *name, int32_t mode);

// A growable op-code list: 16-byte units in wire order, op entries and the text units
// that follow text entries.
struct orv_ops {
    uint8_t *units; // units x 16 bytes
    int count;      // units in use
    int capacity;   // units allocated
    // A list that streams (orv_ops_stream) hands its whole messages on as it grows.
    int (*flush)(void *context, const orv_ops *messages); // where they go; nullptr: kept
    void *flush_context;                                  // flush's first argument
    int flush_failed;                                     // a flush returned 0
    int has_texts; // 1 once a text entry was appended; 0: every unit is a group of its own
};

void orv_ops_init(orv_ops *ops);
void orv_ops_free(orv_ops *ops); // releases the units; the list is empty and usable again
// Makes the empty list stream: whenever it would grow past ORV_OPS_STREAM_UNITS, the
// command-15 messages at its front that orv_send_ops would send whole (every message but
// the last, which may still grow) are handed to flush as a list of their own and
// dropped, so a list of any length takes bounded memory and flush sees, chunk after
// chunk, exactly the messages orv_send_ops would have sent for the whole list.
void orv_ops_stream(orv_ops *ops, int (*flush)(void *context, const orv_ops *messages),
                    void *context);
// Units a streaming list holds before it hands messages on (64 KiB).
constexpr int ORV_OPS_STREAM_UNITS = 4096;
// Hands every unit left in a streaming list to its flush and empties it; 1 when every
// flush of the list succeeded. The list streams on.
int orv_ops_flush(orv_ops *ops);
// Appends one entry with no operand. The text op-codes 12 and 13 are refused here (0):
// they need orv_op_text. Bit 7 may be set to append a nulled entry.
int orv_op(orv_ops *ops, int32_t op);
// Appends one entry with three float operands.
int orv_op3(orv_ops *ops, int32_t op, float x, float y, float z);
// Appends one entry with an integer operand.
int orv_op_int(orv_ops *ops, int32_t op, int32_t value);
// Appends a rendering style entry: the style in the first word, the float in the second.
int orv_op_style(orv_ops *ops, int32_t style, float value);
// Appends a text entry (op 12 or 13, length = strlen) and its (length + 16) / 16 text
// units, zero-padded. Refused (0) for other op-codes, an empty text (the viewer stops
// reading a message at a text of length 0) and a text longer than ORV_TEXT_MAX.
int orv_op_text(orv_ops *ops, int32_t op, const char *text);
// Appends the units of another list (whole entries with their texts, as built). 1 when
// they were appended.
int orv_ops_append(orv_ops *ops, const orv_ops *more);
// Takes n more units into the list at once (a streaming list hands its whole messages on
// first, as the appenders do) and returns where the first of them is, for the caller to
// write n whole entries there that are not texts (op-codes 12 and 13 are not allowed);
// nullptr, and the list as it was, when memory is short. For builders that write many
// entries at a time.
uint8_t *orv_ops_extend(orv_ops *ops, int n);
// Sends the list in as few command-15 messages as the limit of ORV_OPS_PER_MESSAGE
// units allows, never parting a text entry from its text; 1 when every message was
// written whole (an empty list sends nothing).
int orv_send_ops(orv_link *link, const orv_ops *ops);
// The number of command-15 messages orv_send_ops parts the list into.
int orv_ops_messages(const orv_ops *ops);
// The command-15 messages orv_send_ops makes of the list from unit start on, each under
// the next number of *sequence (which advances for each), laid out one behind the other
// behind what out holds until the next would take it past max_bytes (the first always
// goes in): the bytes orv_send_ops writes. Returns the unit where the next message
// begins (ops->count after the last). For senders of their own, such as orv_sender.
int orv_frame_ops(int32_t *sequence, const orv_ops *ops, int start, std::vector<uint8_t> *out,
                  size_t max_bytes);

// Closes the child's standard input (the parent's write end); 0 when already closed.
int orv_close_input(orv_link *link);
// Closes the parent's read end of the child's standard output; 0 when already closed.
int orv_close_output(orv_link *link);
// Waits up to timeout_ms (negative: no limit) for the child to end; 1 when it has, with
// status = its exit code, or 128 + the signal that ended it. Asking again after the end
// gives the same answer.
int orv_wait(orv_link *link, int timeout_ms, int *status);
// Sends SIGKILL to a child that has not been collected yet.
void orv_kill(orv_link *link);
// Closes the pipes and releases the link; a running child is neither killed nor waited
// for, and one that has already ended is collected.
void orv_free(orv_link *link);
