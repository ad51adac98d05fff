// The framing over a real pipe: the input is the byte stream a parent writes. The
// viewer's receiving loop takes commands off the channel until nothing waits; a model
// of the wire format, read straight from the bytes, says which commands must come out,
// and the sending side echoes each of them on a second pipe, read back and compared.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "generic/protocol/framing.h"
#include "tests/fuzz/fuzz_oracle.h"

namespace {

// The most input fed per run: the input and the echoes fit the pipes' buffers, so no
// write blocks.
constexpr size_t INPUT_MAX = 16384;
// Argument bytes each echo carries.
constexpr int ECHO_ARGS = 16;

struct received {
    int32_t code;
    std::vector<uint8_t> arguments; // the whole 1024-byte area
};

int32_t le32(const uint8_t *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

// The commands the bytes carry: 8-byte headers (sequence, length); a payload above
// 1028 bytes, one numbered below the last accepted, or one shorter than its code
// delivers nothing; a message cut off by the end of the bytes delivers nothing; a
// length below 0 is a header alone. *last is the last accepted number.
std::vector<received> model(const uint8_t *data, size_t size, int32_t *last) {
    std::vector<received> out;
    size_t at = 0;
    *last = -1;
    while (size - at >= MESSAGE_HEADER_BYTES) {
        int32_t sequence = le32(data + at), length = le32(data + at + 4);
        at += MESSAGE_HEADER_BYTES;
        size_t body = length > 0 ? (size_t)length : 0;
        if (size - at < body) break;
        const uint8_t *payload = data + at;
        at += body;
        if (sequence < *last) continue;
        if (length > PAYLOAD_MAX) continue;
        *last = sequence;
        if (length < 4) continue;
        received r = {le32(payload), std::vector<uint8_t>(ARG_AREA_BYTES, 0)};
        std::memcpy(r.arguments.data(), payload + 4, (size_t)length - 4);
        out.push_back(r);
    }
    return out;
}

// Reads everything left on fd until its write end is closed.
std::vector<uint8_t> drain(int fd) {
    std::vector<uint8_t> bytes;
    uint8_t piece[4096];
    for (ssize_t n; (n = read(fd, piece, sizeof piece)) > 0;)
        bytes.insert(bytes.end(), piece, piece + n);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > INPUT_MAX) size = INPUT_MAX;
    int in[2], out[2];
    if (pipe(in) != 0) return 0;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return 0;
    }
    FUZZ_CHECK(write(in[1], data, size) == (ssize_t)size, "the input fits the pipe");
    close(in[1]);

    channel *input = channel_open(in[0], -1);
    channel *output = channel_open(-1, out[1]);
    FUZZ_CHECK(input && output, "channels");
    framing_reset(input);
    framing_reset(output);
    std::vector<received> got;
    int32_t code;
    uint8_t arguments[ARG_AREA_BYTES];
    // NOTE: the area is dirtied before each call, so a byte the call leaves alone shows.
    std::memset(arguments, 0xa5, sizeof arguments);
    while (channel_available(input)) {
        if (!receive_command(input, &code, arguments)) continue;
        got.push_back({code, std::vector<uint8_t>(arguments, arguments + ARG_AREA_BYTES)});
        FUZZ_CHECK(send_command(output, code, arguments, ECHO_ARGS) == 1, "echo %zu sent",
                   got.size());
        std::memset(arguments, 0xa5, sizeof arguments);
    }
    int32_t accepted = input->last_received_sequence;
    channel_free(input);
    channel_free(output);
    close(in[0]);
    close(out[1]);

    int32_t last;
    std::vector<received> want = model(data, size, &last);
    FUZZ_CHECK(got.size() == want.size(), "%zu commands received, %zu sent", got.size(),
               want.size());
    for (size_t i = 0; i < got.size(); i++) {
        FUZZ_CHECK(got[i].code == want[i].code, "command %zu: code %d, sent %d", i,
                   (int)got[i].code, (int)want[i].code);
        FUZZ_CHECK(got[i].arguments == want[i].arguments, "command %zu: arguments differ", i);
    }
    FUZZ_CHECK(accepted == last, "last accepted %d, expected %d", (int)accepted, (int)last);

    // The echoes: numbered from 0, each the code and its first ECHO_ARGS argument bytes.
    std::vector<uint8_t> echoes = drain(out[0]);
    close(out[0]);
    const size_t echo_bytes = MESSAGE_HEADER_BYTES + 4 + ECHO_ARGS;
    FUZZ_CHECK(echoes.size() == got.size() * echo_bytes, "%zu echo bytes for %zu commands",
               echoes.size(), got.size());
    for (size_t i = 0; i < got.size(); i++) {
        const uint8_t *e = echoes.data() + i * echo_bytes;
        FUZZ_CHECK(le32(e) == (int32_t)i && le32(e + 4) == 4 + ECHO_ARGS, "echo %zu header", i);
        FUZZ_CHECK(le32(e + 8) == got[i].code, "echo %zu code", i);
        FUZZ_CHECK(std::memcmp(e + 12, got[i].arguments.data(), ECHO_ARGS) == 0,
                   "echo %zu arguments", i);
    }
    return 0;
}
