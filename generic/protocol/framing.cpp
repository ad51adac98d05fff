// Command messages over the channel: an 8-byte header (sequence number, payload length),
// then the payload. Every message is read whole, whatever becomes of it, so the next read
// starts on the next header.
#include "generic/protocol/framing.h"

#include "generic/protocol/deadline.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

void framing_reset(channel *ch) {
    ch->send_sequence = 0;
    ch->last_received_sequence = -1;
}

// Exactly n bytes before the deadline: 1, 0 on time-out, -1 at the end or on failure.
static int read_before(channel *ch, uint8_t *to, int n,
                       std::chrono::steady_clock::time_point deadline, int timeout_ms) {
    while (n > 0) {
        // NOTE: a pipe that ended (or a file read to its end) has nothing left to wait
        // for; giving up here is what keeps a message cut short from hanging us.
        int waited = channel_wait_for(ch, remaining_ms(deadline, timeout_ms));
        if (waited < 0) return -1;
        if (waited == 0) return 0;
        // NOTE: under a time limit only the bytes already waiting are read, so a sender
        // that stops inside a message cannot hold us past the deadline.
        int want = n;
        int waiting = timeout_ms >= 0 ? channel_waiting(ch) : 0;
        if (waiting > 0) want = std::min(n, waiting);
        int r = channel_read(ch, to, want);
        if (r < 0 || (r == 0 && ch->transfer->end_of_pipe)) return -1;
        to += r;
        n -= r;
    }
    return 1;
}

// The deadline timeout_ms from now. Without a limit (negative) the clock is not read:
// remaining_ms does not look at the deadline then, and the untimed reads of every
// received message would otherwise pay two clock reads each.
static std::chrono::steady_clock::time_point deadline_after(int timeout_ms) {
    if (timeout_ms < 0) return {};
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

int read_exact(channel *ch, void *destination, int n) {
    return read_exact_for(ch, destination, n, -1);
}

int read_exact_for(channel *ch, void *destination, int n, int timeout_ms) {
    return read_before(ch, static_cast<uint8_t *>(destination), n, deadline_after(timeout_ms),
                       timeout_ms);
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
    if (sequence < ch->last_received_sequence) return -1;
    if (take < length) return 0;
    ch->last_received_sequence = sequence;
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

uint8_t *frame_command(uint8_t *to, int32_t sequence, int32_t code, int length) {
    put_i32(to, sequence);
    put_i32(to + 4, length + 4);
    put_i32(to + MESSAGE_HEADER_BYTES, code);
    return to + MESSAGE_HEADER_BYTES + 4;
}

int write_frames(channel *ch, const uint8_t *data, size_t n) {
    if (!ch || !ch->output || ch->output->write_fd < 0) return 0;
    while (n > 0) {
        // NOTE: one write() takes at most INT_MAX bytes here; a pipe takes less anyway.
        int piece = (int)std::min(n, (size_t)(INT_MAX / 2));
        int r = end_write_bytes(ch->output, data, piece);
        if (r <= 0) return r < 0 ? -1 : 0;
        data += r;
        n -= (size_t)r;
    }
    return 1;
}

int send_message(channel *ch, const uint8_t *payload, int length) {
    if (!ch) return 0;
    int32_t sequence = ch->send_sequence;
    // NOTE: the counter wraps instead of overflowing.
    ch->send_sequence = (int32_t)((uint32_t)ch->send_sequence + 1u);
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

int send_frame(channel *ch, int32_t sequence, int32_t length_field, const void *payload,
               int payload_bytes) {
    if (payload_bytes < 0) return 0;
    std::vector<uint8_t> message((size_t)MESSAGE_HEADER_BYTES + (size_t)payload_bytes);
    put_i32(message.data(), sequence);
    put_i32(message.data() + 4, length_field);
    if (payload != nullptr && payload_bytes > 0)
        std::memcpy(message.data() + MESSAGE_HEADER_BYTES, payload, (size_t)payload_bytes);
    return write_all(ch, message.data(), (int)message.size()) > 0 ? 1 : 0;
}

int receive_reply(channel *ch, int32_t *sequence, int32_t *code, uint8_t *arguments, int capacity,
                  int timeout_ms) {
    auto deadline = deadline_after(timeout_ms);
    uint8_t header[MESSAGE_HEADER_BYTES + 4];
    if (read_before(ch, header, MESSAGE_HEADER_BYTES, deadline, timeout_ms) != 1) return -1;
    int32_t length = get_i32(header + 4);
    if (length < 4) return -1;
    if (read_before(ch, header + MESSAGE_HEADER_BYTES, 4, deadline, timeout_ms) != 1) return -1;
    int rest = length - 4;
    int keep = std::min(rest, std::max(capacity, 0));
    if (keep > 0 && read_before(ch, arguments, keep, deadline, timeout_ms) != 1) return -1;
    uint8_t scratch[TRANSFER_BYTES];
    for (int left = rest - keep; left > 0;) {
        int piece = std::min(left, TRANSFER_BYTES);
        if (read_before(ch, scratch, piece, deadline, timeout_ms) != 1) return -1;
        left -= piece;
    }
    if (sequence != nullptr) *sequence = get_i32(header);
    if (code != nullptr) *code = get_i32(header + MESSAGE_HEADER_BYTES);
    return keep;
}
