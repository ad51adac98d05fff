// The listing of a viewer's output over any byte stream: a model of the framing walks the
// same bytes, and the listing must hold one line per whole message in order, each with
// its place and sequence number, then one line for a message cut short or of a length no
// message has; a first message of such a length is refused with a reason instead. Every
// byte listed is printable.
#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "generic/protocol/protocol.h"
#include "tests/fuzz/fuzz_oracle.h"
#include "tools/reply_listing.h"

namespace {

int32_t le32(const uint8_t *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0; // fmemopen wants a buffer of at least one byte
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    char *out_text = nullptr, *err_text = nullptr;
    size_t out_size = 0, err_size = 0;
    FILE *out = open_memstream(&out_text, &out_size);
    FILE *err = open_memstream(&err_text, &err_size);
    FUZZ_CHECK(in && out && err, "memory streams");
    int status = list_replies(in, out, err, "input");
    fclose(in);
    fclose(out);
    fclose(err);
    std::string listed(out_text, out_size), reason(err_text, err_size);
    std::free(out_text);
    std::free(err_text);

    // The model: whole messages and what ends the walk.
    std::vector<int32_t> sequences;
    size_t at = 0;
    std::string last; // the start of the closing line, "" when the bytes end on a message
    bool refused = false;
    while (at < size) {
        if (size - at < (size_t)MESSAGE_HEADER_BYTES) {
            last = "message " + std::to_string(sequences.size()) + " cut short: ";
            break;
        }
        int32_t length = le32(data + at + 4);
        if (length < 4 || length > PAYLOAD_MAX) {
            refused = sequences.empty();
            last = "message " + std::to_string(sequences.size()) + ": length ";
            break;
        }
        if (size - at - MESSAGE_HEADER_BYTES < (size_t)length) {
            last = "message " + std::to_string(sequences.size()) + " cut short: ";
            break;
        }
        sequences.push_back(le32(data + at));
        at += MESSAGE_HEADER_BYTES + (size_t)length;
    }
    FUZZ_CHECK(status == (refused ? 1 : 0), "status %d", status);
    if (refused) {
        FUZZ_CHECK(listed.empty(), "nothing is listed for a stream that is no viewer's output");
        FUZZ_CHECK(!reason.empty() && reason.back() == '\n', "one line says why");
        return 0;
    }
    FUZZ_CHECK(reason.empty(), "an output is listed without complaint");
    for (char c : listed)
        FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7f), "byte %d listed", (int)(unsigned char)c);
    FUZZ_CHECK(listed.empty() || listed.back() == '\n', "the listing ends its last line");

    size_t line_number = 0;
    for (size_t pos = 0; pos < listed.size(); line_number++) {
        size_t end = listed.find('\n', pos);
        std::string line = listed.substr(pos, end - pos);
        pos = end + 1;
        if (line_number < sequences.size()) {
            std::string want =
                std::to_string(line_number) + ": #" + std::to_string(sequences[line_number]) + " ";
            FUZZ_CHECK(line.compare(0, want.size(), want) == 0, "line %zu is %s", line_number,
                       line.c_str());
        } else {
            FUZZ_CHECK(line_number == sequences.size() && !last.empty() &&
                           line.compare(0, last.size(), last) == 0,
                       "line %zu is %s", line_number, line.c_str());
        }
    }
    FUZZ_CHECK(line_number == sequences.size() + (last.empty() ? 0 : 1), "%zu lines for %zu",
               line_number, sequences.size());
    return 0;
}
