// The one answer the reference programs of the speed benchmark give: a view query is
// answered with a frame of zeros, so the runner's parent gets the reply it waits for.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "generic/protocol/protocol.h"

// Writes the answer to a view query on standard output: message *sequence (then
// counted on), code 9 and a 48-byte frame of zeros. A write that does not go whole ends
// the program with status 1.
inline void answer_view_query(int32_t *sequence) {
    uint8_t reply[MESSAGE_HEADER_BYTES + 4 + 48] = {};
    put_i32(reply, (*sequence)++);
    put_i32(reply + 4, 4 + 48);
    put_i32(reply + 8, CMD_FIT);
    if (write(STDOUT_FILENO, reply, sizeof reply) != (ssize_t)sizeof reply) std::exit(1);
}
