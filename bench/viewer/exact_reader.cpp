// The least a reader of the viewer's stream can do: each message read from standard
// input with read() calls of exactly the bytes still missing, the view query answered
// with a frame of zeros, command 0 (or the end of input) ending it. The benchmark's
// floor for taking a stream in message by message.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "generic/protocol/protocol.h"

namespace {

// Reads exactly n bytes; false at the end of input or on a failed read.
bool read_exact(uint8_t *to, long n) {
    while (n > 0) {
        ssize_t r = read(STDIN_FILENO, to, (size_t)n);
        if (r <= 0) return false;
        to += r;
        n -= r;
    }
    return true;
}

// The answer to a view query: code 9 and a 48-byte frame.
void answer(int32_t *sequence) {
    uint8_t reply[MESSAGE_HEADER_BYTES + 4 + 48] = {};
    put_i32(reply, (*sequence)++);
    put_i32(reply + 4, 4 + 48);
    put_i32(reply + 8, CMD_FIT);
    if (write(STDOUT_FILENO, reply, sizeof reply) != (ssize_t)sizeof reply) std::exit(1);
}

} // namespace

int main() {
    int32_t sequence = 0;
    uint8_t header[MESSAGE_HEADER_BYTES];
    uint8_t payload[PAYLOAD_MAX];
    while (read_exact(header, MESSAGE_HEADER_BYTES)) {
        int32_t length = get_i32(header + 4);
        if (length < 4 || length > PAYLOAD_MAX) return 1;
        if (!read_exact(payload, length)) return 1;
        int32_t code = get_i32(payload);
        if (code == CMD_QUERY_VIEW) answer(&sequence);
        if (code == CMD_QUIT) return 0;
    }
    return 0;
}
