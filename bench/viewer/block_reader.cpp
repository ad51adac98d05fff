// A reader of the viewer's stream that reads standard input in blocks of 64 KiB and
// frames the messages from its own buffer; it answers the view query with a frame of
// zeros and ends at command 0 or the end of input. The benchmark's upper limit for
// taking a stream in through a pipe.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/viewer/view_answer.h"
#include "generic/protocol/protocol.h"

namespace {

constexpr long BLOCK_BYTES = 64 * 1024;

uint8_t buffer[BLOCK_BYTES];
long start = 0, end = 0; // bytes start..end of buffer are read and not yet framed

// Makes at least n bytes stand in the buffer; false at the end of input.
bool have(long n) {
    if (end - start >= n) return true;
    std::memmove(buffer, buffer + start, (size_t)(end - start));
    end -= start;
    start = 0;
    while (end < n) {
        ssize_t r = read(STDIN_FILENO, buffer + end, (size_t)(BLOCK_BYTES - end));
        if (r <= 0) return false;
        end += r;
    }
    return true;
}

} // namespace

int main() {
    int32_t sequence = 0;
    while (have(MESSAGE_HEADER_BYTES)) {
        int32_t length = get_i32(buffer + start + 4);
        if (length < 4 || length > PAYLOAD_MAX) return 1;
        if (!have(MESSAGE_HEADER_BYTES + length)) return 1;
        int32_t code = get_i32(buffer + start + MESSAGE_HEADER_BYTES);
        start += MESSAGE_HEADER_BYTES + length;
        if (code == CMD_QUERY_VIEW) answer_view_query(&sequence);
        if (code == CMD_QUIT) return 0;
    }
    return 0;
}
