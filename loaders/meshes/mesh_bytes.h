// A mesh file's bytes as the readers see them: a regular file mapped into memory (read by
// the pages it is made of, never copied), anything else (a pipe, a FIFO) read once into a
// buffer. Either way the bytes are given back when the record is made. A mapped file that
// another program cuts short while it is read does not end the process: the pages gone
// read as zeros, and mesh_bytes_changed says so.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "loaders/load_error.h"

struct mesh_bytes {
    std::string_view bytes; // the whole file
    void *map = nullptr;    // the mapping, when the file is mapped
    size_t map_size = 0;
    std::string held;                 // the bytes of a stream
    int guard = -1;                   // the mapping's slot among those watched for a file cut short
    int fd = -1;                      // a regular file, open until the bytes are given back
    long long size = 0, mtime_ns = 0; // its size and time of change when opened
};

// Opens path and makes its bytes readable; fails at 1:1 with "cannot read: ..." (the
// system's reason, or "it is a folder"). Counts the bytes for the progress shown.
bool mesh_bytes_open(const char *path, mesh_bytes *file, load_error *error);

// Has the file changed since it was opened: a mapped page gone (the file cut short
// while it was read), or its size or time of change is another now? What was read from
// such a file is not the file; the reader's record or refusal is to be dropped.
bool mesh_bytes_changed(const mesh_bytes *file);

// Gives the bytes back.
void mesh_bytes_close(mesh_bytes *file);

// Tells that part of the file open on this thread (mapped) is read through: its pages may
// go from memory now, before the record is made of what was read (they come back from
// the file if read again). Nothing is done for bytes that are not of a mapping.
void mesh_bytes_drop(std::string_view part);
