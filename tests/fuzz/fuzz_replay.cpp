// The replay reader over a recording held in memory: every whole 1024-byte record comes
// back as its code and 1020 argument bytes (the area's last 4 bytes zero), a last record
// cut short is not delivered, and the file is closed at the end. Written out again with
// the recorder, the records read back to the same bytes, up to the first quit, which
// ends a recording unwritten.
#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "generic/viewer/record_file.h"
#include "tests/fuzz/fuzz_oracle.h"

namespace {

// Where the reader's and writer's trace lines go while they run, so the fuzzer's own
// output stays readable.
FILE *quiet = nullptr;

int32_t le32(const uint8_t *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quiet = fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0; // fmemopen wants a buffer of at least one byte
    FILE *saved_stderr = stderr;
    // NOTE: the trace lines are written to the stream stderr names, which is swapped
    // here; descriptor 2, where the sanitizers and the oracle write, stays as it is.
    stderr = quiet;

    record_file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    FUZZ_CHECK(record_file != nullptr, "fmemopen");
    std::vector<int32_t> codes;
    std::vector<std::vector<uint8_t>> areas;
    int32_t code;
    uint8_t arguments[ARG_AREA_BYTES];
    while (true) {
        std::memset(arguments, 0xa5, sizeof arguments);
        if (!gzread(&code, arguments)) break;
        codes.push_back(code);
        areas.emplace_back(arguments, arguments + ARG_AREA_BYTES);
        FUZZ_CHECK(codes.size() <= size / RECORD_BYTES, "more records than the bytes hold");
    }
    FUZZ_CHECK(record_file == nullptr, "the file is closed at its end");
    int32_t after;
    FUZZ_CHECK(gzread(&after, arguments) == 0, "nothing after the end");

    size_t whole = size / RECORD_BYTES;
    FUZZ_CHECK(codes.size() == whole, "%zu records read, %zu in the file", codes.size(), whole);
    for (size_t i = 0; i < whole; i++) {
        const uint8_t *record = data + i * RECORD_BYTES;
        FUZZ_CHECK(codes[i] == le32(record), "record %zu: code", i);
        FUZZ_CHECK(std::memcmp(areas[i].data(), record + 4, RECORD_ARG_BYTES) == 0,
                   "record %zu: arguments", i);
        for (int k = RECORD_ARG_BYTES; k < ARG_AREA_BYTES; k++)
            FUZZ_CHECK(areas[i][k] == 0, "record %zu: area byte %d is not zero", i, k);
    }

    // Recorded again: the same bytes, up to the first quit.
    char *written = nullptr;
    size_t written_size = 0;
    record_file = open_memstream(&written, &written_size);
    FUZZ_CHECK(record_file != nullptr, "open_memstream");
    size_t kept = 0;
    for (size_t i = 0; i < whole; i++) {
        FUZZ_CHECK(gzwrite(&codes[i], areas[i].data()) == 1, "record %zu written", i);
        if (codes[i] == CMD_QUIT) break;
        kept++;
    }
    record_close();
    FUZZ_CHECK(written_size == kept * RECORD_BYTES, "%zu bytes written for %zu records",
               written_size, kept);
    FUZZ_CHECK(kept == 0 || std::memcmp(written, data, written_size) == 0,
               "the recording reads back to other bytes");
    std::free(written);
    stderr = saved_stderr;
    return 0;
}
