// Recording and replay: headerless 1024-byte records, each the little-endian command
// code and the first 1020 bytes of the command's argument area.
#pragma once
#include <cstdint>
#include <cstdio>

#include "generic/protocol/protocol.h"

extern FILE *record_file; // the one open record file, or none

FILE *record_open(const char *path, const char *mode); // "wb" to record, "rb" to replay
int record_close();                                    // 1; closing twice does nothing
// NOTE: gzwrite and gzread keep the names their trace lines print; the records are not
// compressed.
// Writes one record (trace "gzwrite cmd=%d: \n"); code 0 closes the recording unwritten.
int gzwrite(const int32_t *code, const uint8_t *arguments);
// Reads one record (trace "gzread cmd=%d: \n") into code and the first 1020 bytes of
// arguments; the last 4 bytes of the area are zeroed. 0 at the end, and the file is closed.
int gzread(int32_t *code, uint8_t arguments[ARG_AREA_BYTES]);
