// The listing of a recording made with orv -s, as orvlist prints it.
#pragma once
#include <cstdio>

// Lists the records read from in on out, one line per record (op entries indented
// below their command-15 record), a last record cut short as a line of its own.
// Returns 0 when the stream was listed; 1 when it cannot be read or is not a recording
// (its first record's code is outside 0 to 24 and not cmd_events, or it holds 1 to 3
// bytes), with the
// reason on err (path names the stream there).
int list_recording(FILE *in, FILE *out, FILE *err, const char *path);
