// A mesh file's bytes as the readers see them: a regular file mapped into memory (read by
// the pages it is made of, never copied), anything else (a pipe, a FIFO) read once into a
// buffer. Either way the bytes are given back when the record is made.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "loaders/load_error.h"

struct mesh_bytes {
    std::string_view bytes; // the whole file
    void *map = nullptr;    // the mapping, when the file is mapped
    size_t map_size = 0;
    std::string held; // the bytes of a stream
};

// Opens path and makes its bytes readable; fails at 1:1 with "cannot read: ..." (the
// system's reason, or "it is a folder"). Counts the bytes for the progress shown.
bool mesh_bytes_open(const char *path, mesh_bytes *file, load_error *error);

// Gives the bytes back.
void mesh_bytes_close(mesh_bytes *file);

// Tells that part of the file open on this thread (mapped) is read through: its pages may
// go from memory now, before the record is made of what was read (they come back from
// the file if read again). Nothing is done for bytes that are not of a mapping.
void mesh_bytes_drop(std::string_view part);
