// Command messages over the channel: an 8-byte header (sequence number, payload length),
// then the payload. Every message is read whole, whatever becomes of it, so the next read
// starts on the next header.
#include "generic/viewer/framing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

int32_t send_sequence = 0;
int32_t last_received_sequence = -1;

void framing_reset() {
    send_sequence = 0;
    last_received_sequence = -1;
}

int read_exact(channel *ch, void *destination, int n) {
    uint8_t *to = static_cast<uint8_t *>(destination);
    while (n > 0) {
        // NOTE: a pipe that ended (or a file read to its end) has nothing left to wait
        // for; giving up here is what keeps a message cut short from hanging us.
        if (channel_wait(ch) < 0) return -1;
        int r = channel_read(ch, to, n);
        if (r < 0 || (r == 0 && ch->transfer->end_of_pipe)) return -1;
        to += r;
        n -= r;
    }
    return 1;
}

int discard_bytes(channel *ch, int n) {
    uint8_t scratch[TRANSFER_BYTES];
    int result = 1;
    while (n > 0) {
        int piece = std::min(n, TRANSFER_BYTES);
        result = read_exact(ch, scratch, piece);
        if (result < 0) return result;
        n -= piece;
    }
    return result;
}

int read_message(channel *ch, uint8_t *buffer, int capacity) {
    uint8_t header[MESSAGE_HEADER_BYTES];
    if (read_exact(ch, header, MESSAGE_HEADER_BYTES) < 0) return -1;
    int32_t sequence = get_i32(header);
    int32_t length = get_i32(header + 4);
    int take = std::min(length, capacity);
    if (read_exact(ch, buffer, take) < 0) return -1;
    if (take < length && discard_bytes(ch, length - take) < 0) return -1;
    if (sequence < last_received_sequence) return -1;
    if (take < length) return 0;
    last_received_sequence = sequence;
    return take;
}

int receive_command(channel *ch, int32_t *code, uint8_t arguments[ARG_AREA_BYTES]) {
    uint8_t payload[PAYLOAD_MAX];
    int n = read_message(ch, payload, PAYLOAD_MAX);
    if (n < 4) return 0;
    *code = get_i32(payload);
    std::memcpy(arguments, payload + 4, (size_t)(n - 4));
    // NOTE: the rest of the area would otherwise still hold bytes of an earlier command.
    std::memset(arguments + (n - 4), 0, (size_t)(ARG_AREA_BYTES - (n - 4)));
    return 1;
}

int write_all(channel *ch, const void *data, int n) {
    const uint8_t *from = static_cast<const uint8_t *>(data);
    while (n > 0) {
        int r = channel_write(ch, from, n);
        if (r <= 0) return r;
        from += r;
        n -= r;
    }
    return 1;
}

int send_message(channel *ch, const uint8_t *payload, int length) {
    int32_t sequence = send_sequence;
    // NOTE: the counter wraps instead of overflowing.
    send_sequence = (int32_t)((uint32_t)send_sequence + 1u);
    if (length < 0 || length > INT_MAX - MESSAGE_HEADER_BYTES) return 0;
    std::vector<uint8_t> message((size_t)length + MESSAGE_HEADER_BYTES);
    put_i32(message.data(), sequence);
    put_i32(message.data() + 4, length);
    if (length > 0) std::memcpy(message.data() + MESSAGE_HEADER_BYTES, payload, (size_t)length);
    return write_all(ch, message.data(), (int)message.size()) > 0 ? 1 : 0;
}

int send_command(channel *ch, int32_t code, const void *arguments, int length) {
    if (length < 0 || length > INT_MAX - MESSAGE_HEADER_BYTES - 4)
        return send_message(ch, nullptr, -1);
    std::vector<uint8_t> payload((size_t)length + 4);
    put_i32(payload.data(), code);
    if (arguments && length > 0) std::memcpy(payload.data() + 4, arguments, (size_t)length);
    return send_message(ch, payload.data(), length + 4);
}
