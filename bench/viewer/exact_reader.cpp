// The least a reader of the viewer's stream can do: each message read from standard
// input with read() calls of exactly the bytes still missing, the view query answered
// with a frame of zeros, command 0 (or the end of input) ending it. The benchmark's
// floor for taking a stream in message by message.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "bench/viewer/view_answer.h"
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
        if (code == CMD_QUERY_VIEW) answer_view_query(&sequence);
        if (code == CMD_QUIT) return 0;
    }
    return 0;
}
