// A file as the loaders first see it: its path, and the bytes read from its start so
// far, read on demand. Recognising a format works on these bytes, so that the bytes a
// look at the head took are not lost to a stream that cannot be read twice (a pipe).
//
// A stream that is not a regular file (a pipe, a FIFO, a terminal) is read once: the
// registry holds its input after recognising it (load_input_hold), and a loader that
// then reads the path (load_input_resume) goes on from the bytes already read and the
// descriptor left open. What such a stream gave is kept whole once read to its end,
// so a second load of the same path (a reload of a drillhole set) finds it again.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "loaders/load_error.h"

struct load_input {
    std::string path;     // as the caller named it
    std::string bytes;    // the file's first bytes, as many as were asked for so far
    int ended = 0;        // 1 when bytes is the whole file
    FILE *file = nullptr; // open while more can be read; nullptr before the first read
    int stream = 0;       // 1 when the file is not a regular file (it cannot be read twice)
};

// An input for path with nothing read yet; nothing is opened until bytes are asked for.
void load_input_open(load_input *input, const std::string &path);

// Reads on, as many bytes again as are held (4 KiB at first) or to the end; from a
// stream, what has come so far of them.
// Fails at 1:1 when the file cannot be opened ("cannot open: ...") or read ("cannot
// read: ..."); at the end, ended is set and nothing more is read.
bool load_input_more(load_input *input, load_error *error);

// Reads on at most want bytes: as many from a regular file (fewer only at its end),
// what has come so far from a stream (waiting only when nothing has). Fails as
// load_input_more does.
bool load_input_read(load_input *input, size_t want, load_error *error);

// Closes the file; the bytes read stay.
void load_input_close(load_input *input);

// Whether a path names a device (/dev/zero, a terminal): no loader reads one, as it may
// never end. Pipes and FIFOs are streams, not devices.
bool load_is_device(const char *path);

// The whole of a text file (or of a stream, read to its end) appended to text. Fails at
// 1:1 with "cannot open: ..." (the system's reason, or a device), "cannot read the file",
// or "file is too large (4 GiB or more)".
bool load_read_whole(const char *path, std::string *text, load_error *error);

// Keeps input for the next load_input_resume of its path when it is a stream (a pipe or
// FIFO, which cannot be opened and read again); a regular file is closed instead. The
// input is left empty either way.
void load_input_hold(load_input *input);

// An input for path that goes on where an earlier reader stopped: the bytes and the open
// descriptor load_input_hold kept for a stream, else the file from its start (opened on
// the first read). A stream's whole bytes, once read, stay held for the next resume.
void load_input_resume(load_input *input, const std::string &path);

// Reads input to its end, then keeps a stream's whole bytes for a later resume. Fails as
// load_input_more does.
bool load_input_finish(load_input *input, load_error *error);

// Forgets every held stream (closing their descriptors).
void load_input_forget_all();

// The extension after the last dot of the last path component, lower case; "" for none.
std::string load_extension_of(const std::string &path);
