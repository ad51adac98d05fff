// The pass over a text mesh file before the import library reads it: finds every vertex
// coordinate, checks it is a number and that every face names a vertex the file has
// (with the line and column the library cannot give), and rewrites the coordinates
// relative to an offset near the mesh's middle, so that the library's single-precision
// floats hold small numbers. Binary files pass through unchanged.
#pragma once
#include <string>

#include "loaders/load_error.h"
#include "loaders/meshes/mesh_formats.h"

struct mesh_prepass_result {
    std::string text; // what the library is to read (the file, or its rewritten copy)
    double offset[3]; // to be added back to every coordinate the library gives
    long vertices;    // vertex records found (-1 for a format the pass does not read)
    int rewritten;    // 1 when text is a rewritten copy
};

// Coordinates within this distance of zero are read as they are: a float keeps better
// than a millimetre there.
constexpr double MESH_SMALL_COORDINATE = 10000.0;

// Checks bytes (the whole file) of format and fills result. Fails at the place of the
// first fault it finds.
bool mesh_prepass(const std::string &file, mesh_format format, std::string bytes,
                  mesh_prepass_result *result, load_error *error);
