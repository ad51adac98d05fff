// The loaders' one interface: the registry of formats (load_format.h), which sorts a file
// to its format and what it gives, and loads it.
//
// How a file is sorted: a kind named by the caller (a --collar, --points, ... of the
// command line) makes it a table of that kind, whatever its name; otherwise its
// extension (any case) picks the row, or a row that takes paths without one; the row's
// recognise step then tells what the file gives, from the file's first bytes where the
// row needs them (a table's header row).
#pragma once
#include <cstddef>
#include <string>

#include "loaders/load_format.h"

// The rows, in the order they are tried; *count is set to their number.
const load_format *load_formats(size_t *count);

// The row whose extensions take path (or that takes paths without an extension), else
// nullptr.
const load_format *load_format_for(const std::string &path);

// Name of a kind ("mesh", "points", "collars", "surveys", "intervals", "blocks").
const char *load_kind_name(load_kind kind);

// "surfaces are read from .obj, ... and .dxf files, tables from .csv, ... files": every
// family with its extensions, in row order.
std::string load_extension_list();

// A file sorted: its row and what it gives.
struct load_choice {
    const load_format *format = nullptr;
    load_kind kind = LOAD_MESH;
};

// Sorts path (forced: the table kind the caller names, TABLE_UNKNOWN to recognise it).
// Fails at 1:1 for an extension no row takes (choice->format is then nullptr), and as
// the row's recognise step fails (choice->format is then that row).
bool load_recognise(const std::string &path, table_kind forced, const table_options &options,
                    load_choice *choice, load_error *error);

// Loads path as choice says, appending to out. Fails as the row's loader does; out is
// then as it was.
bool load_file(const load_choice &choice, const std::string &path, const table_options &options,
               load_output *out, load_error *error);
