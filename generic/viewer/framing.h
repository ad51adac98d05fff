// Command messages on the channel: sequence number, length, payload that begins with
// the command code. Receiving keeps the stream aligned on message boundaries.
#pragma once
#include <cstdint>

#include "generic/viewer/protocol.h"
#include "plumbing/channel.h"

struct command_message {
    int32_t sequence;             // per-direction counter of the sender
    int32_t length;               // payload bytes that follow
    uint8_t payload[PAYLOAD_MAX]; // the int32 code, then the arguments
};

extern int32_t send_sequence;          // number of the next message sent
extern int32_t last_received_sequence; // number of the last message accepted; starts at -1
void framing_reset();                  // both counters back to their start values (tests)

// 1 and the code when a command arrived; its argument bytes go to the start of the
// 1024-byte area and the rest of the area is zero-filled. 0 when no command resulted.
int receive_command(channel *ch, int32_t *code, uint8_t arguments[ARG_AREA_BYTES]);
int read_message(channel *ch, uint8_t *buffer, int capacity);
int read_exact(channel *ch, void *destination, int n);
int discard_bytes(channel *ch, int n);
int send_command(channel *ch, int32_t code, const void *arguments, int length);
int send_message(channel *ch, const uint8_t *payload, int length);
int write_all(channel *ch, const void *data, int n);
