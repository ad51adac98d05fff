// Recording and replay of the command stream: one record file, written or read in
// headerless 1024-byte records of the little-endian code and 1020 argument bytes.
#include "generic/viewer/record_file.h"

#include <cstring>

#include "generic/utils/diagnostics.h"

FILE *record_file = nullptr;

// Opens path with mode and keeps it as the record file; none on failure or a missing
// argument. A file still open from before is closed once the new one is open.
FILE *record_open(const char *path, const char *mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    FILE *file = std::fopen(path, mode);
    if (file == nullptr) return nullptr;
    record_close();
    record_file = file;
    return file;
}

// Closes the record file when one is open; 1 always.
int record_close() {
    if (record_file != nullptr) {
        std::fclose(record_file);
        record_file = nullptr;
    }
    return 1;
}

// Writes one record and traces it; code 0 ends the recording unwritten (1). A failed
// write closes the file (0), and recording stops without a message.
int gzwrite(const int32_t *code, const uint8_t *arguments) {
    if (record_file == nullptr) return 0;
    if (*code == CMD_QUIT) return record_close();
    uint8_t record[RECORD_BYTES];
    put_i32(record, *code);
    std::memcpy(record + 4, arguments, RECORD_ARG_BYTES);
    // NOTE: flushing each record makes a write error show at the record that met it,
    // not some records later when the stream's buffer fills, and leaves a complete file
    // behind if the viewer is killed.
    if (std::fwrite(record, 1, sizeof record, record_file) != sizeof record ||
        std::fflush(record_file) != 0) {
        record_close();
        return 0;
    }
    trace("gzwrite cmd=%d: \n", (int)*code);
    return 1;
}

// Reads one whole record and traces it; the last 4 bytes of the area become 0. At the
// end of the file, at a record cut short or on a read error the file is closed (0).
int gzread(int32_t *code, uint8_t arguments[ARG_AREA_BYTES]) {
    if (record_file == nullptr) return 0;
    uint8_t record[RECORD_BYTES];
    if (std::fread(record, 1, sizeof record, record_file) != sizeof record) {
        record_close();
        return 0;
    }
    *code = get_i32(record);
    std::memcpy(arguments, record + 4, RECORD_ARG_BYTES);
    std::memset(arguments + RECORD_ARG_BYTES, 0, ARG_AREA_BYTES - RECORD_ARG_BYTES);
    trace("gzread cmd=%d: \n", (int)*code);
    return 1;
}
