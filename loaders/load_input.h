// A file as the loaders first see it: its path, and the bytes read from its start so
// far, read on demand. Recognising a format works on these bytes, so that the bytes a
// look at the head took are not lost to a stream that cannot be read twice (a pipe).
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
};

// An input for path with nothing read yet; nothing is opened until bytes are asked for.
void load_input_open(load_input *input, const std::string &path);

// Reads on, at least as many bytes again as are held (4 KiB at first), or to the end.
// Fails at 1:1 when the file cannot be opened ("cannot open: ...") or read ("cannot
// read: ..."); at the end, ended is set and nothing more is read.
bool load_input_more(load_input *input, load_error *error);

// Closes the file; the bytes read stay.
void load_input_close(load_input *input);

// The extension after the last dot of the last path component, lower case; "" for none.
std::string load_extension_of(const std::string &path);
