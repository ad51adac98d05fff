// How far the loading has come, for a tool that shows progress on a long load: the
// file being read and the bytes read from it so far. The readers count; anyone may look
// from another thread.
#pragma once
#include <cstddef>
#include <string>

// A new file begins: its name, and its size in bytes when known (0 when not).
void load_progress_begin(const std::string &path, long long size);

// More bytes of the current file were read.
void load_progress_add(size_t bytes);

// The current file, its size and the bytes read so far (all bytes of every file of the
// run in total_read).
void load_progress_now(std::string *path, long long *size, long long *read, long long *total_read);
