// Command messages on a channel: sequence number, length, payload that begins with the
// command code. Receiving keeps the stream aligned on message boundaries. The sequence
// counters are the channel's own (send_sequence, last_received_sequence), so each
// channel of a process numbers its messages by itself.
#pragma once
#include <cstdint>

#include "protocol.h"
#include "../../plumbing/channel.h"

struct command_message {
    int32_t sequence;             // per-direction counter of the sender
    int32_t length;               // payload bytes that follow
    uint8_t payload[PAYLOAD_MAX]; // the int32 code, then the arguments
};

void framing_reset(channel *ch); // both counters of ch back to their start values

// 1 and the code when a command arrived; its argument bytes go to the start of the
// 1024-byte area and the rest of the area is zero-filled. 0 when no command resulted.
int receive_command(channel *ch, int32_t *code, uint8_t arguments[ARG_AREA_BYTES]);
// One whole message: up to capacity payload bytes stored (the rest read and dropped).
// The payload length when the message fitted and its number is not below the last
// accepted one (which it then becomes); 0 when it was cut; -1 at the end of the input,
// on a failure, or for a number below the last accepted one.
int read_message(channel *ch, uint8_t *buffer, int capacity);
// Exactly n bytes: 1, or -1 when the input ended or failed first.
int read_exact(channel *ch, void *destination, int n);
// read_exact with a time limit of timeout_ms from now (negative: none): 1, 0 when the
// time ran out, -1 when the input ended or failed first.
int read_exact_for(channel *ch, void *destination, int n, int timeout_ms);
// Reads and drops n bytes: 1, or -1 when the input ended or failed first.
int discard_bytes(channel *ch, int n);
// One reply read whole within timeout_ms (negative: no limit), with no check of its
// number: its sequence number and code, and up to capacity argument bytes (the rest read
// and dropped). The argument bytes stored, or -1 on time-out, end of input, a failure or
// a length too short to hold a code.
int receive_reply(channel *ch, int32_t *sequence, int32_t *code, uint8_t *arguments, int capacity,
                  int timeout_ms);
// Frames the code and length argument bytes under the channel's next number (which
// advances whatever the outcome); 1 when the whole message was written.
int send_command(channel *ch, int32_t code, const void *arguments, int length);
// Frames the payload under the channel's next number; 1 when written whole.
int send_message(channel *ch, const uint8_t *payload, int length);
// A header of the caller's choosing (the counter is not used) and payload_bytes bytes of
// payload, whatever the length field says; 1 when written whole.
int send_frame(channel *ch, int32_t sequence, int32_t length_field, const void *payload,
               int payload_bytes);
// Every byte, resending after short writes: 1, 0 without an output end, -1 on failure.
int write_all(channel *ch, const void *data, int n);
// Lays out at to the header and code of a command message numbered sequence whose
// length argument bytes the caller puts behind it; returns where they go. Many messages
// laid out one behind the other go out together through write_frames.
uint8_t *frame_command(uint8_t *to, int32_t sequence, int32_t code, int length);
// Every byte, as write_all, but straight from the caller's bytes in writes as large as
// the output takes (not in transfers of 1024), under the output end's rules for waits.
int write_frames(channel *ch, const uint8_t *data, size_t n);
