// The listing printer over any byte stream: a stream whose first record does not begin
// with a command code (or the events opt-in) is refused with a reason; any other is listed as one
// line per whole record, numbered from 0, with op entries indented below, and a line for a last
// record cut short. Every byte listed is printable.
#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generic/protocol/events.h"
#include "generic/protocol/protocol.h"
#include "tests/fuzz/fuzz_oracle.h"
#include "tools/recording_listing.h"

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
    int status = list_recording(in, out, err, "input");
    fclose(in);
    fclose(out);
    fclose(err);
    std::string listed(out_text, out_size), reason(err_text, err_size);
    std::free(out_text);
    std::free(err_text);

    bool recording =
        size >= 4 && ((le32(data) >= 0 && le32(data) < COMMAND_COUNT) || le32(data) == CMD_EVENTS);
    FUZZ_CHECK(status == (recording ? 0 : 1), "status %d", status);
    if (!recording) {
        FUZZ_CHECK(listed.empty(), "nothing is listed for a stream that is no recording");
        FUZZ_CHECK(!reason.empty() && reason.back() == '\n', "one line says why");
        return 0;
    }
    FUZZ_CHECK(reason.empty(), "a recording is listed without complaint");
    FUZZ_CHECK(!listed.empty() && listed.back() == '\n', "the listing ends its last line");
    for (char c : listed)
        FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7f), "byte %d listed", (int)(unsigned char)c);

    // Lines at the left margin: one per record, in order; the op entries are indented.
    size_t whole = size / RECORD_BYTES, records = 0;
    bool cut = size % RECORD_BYTES != 0, cut_seen = false;
    for (size_t at = 0; at < listed.size();) {
        size_t end = listed.find('\n', at);
        std::string line = listed.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 4, "    ") == 0) {
            FUZZ_CHECK(records > 0 && !cut_seen, "an op entry outside a record");
            continue;
        }
        FUZZ_CHECK(!cut_seen, "a line after the cut record: %s", line.c_str());
        if (records == whole) {
            std::string want = "record " + std::to_string(whole) + " cut short: ";
            FUZZ_CHECK(cut && line.compare(0, want.size(), want) == 0, "line %s", line.c_str());
            cut_seen = true;
            continue;
        }
        std::string want = std::to_string(records) + ": ";
        FUZZ_CHECK(line.compare(0, want.size(), want) == 0, "record %zu's line is %s", records,
                   line.c_str());
        records++;
    }
    FUZZ_CHECK(records == whole && cut_seen == cut, "%zu of %zu records listed", records, whole);
    return 0;
}
