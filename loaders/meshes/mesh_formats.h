// The mesh formats the import library reads behind a pre-pass of ours: one row each, with
// the extension that names it, the name messages give it and its pre-pass. A format the
// library reads is added here (a row, an enum value and its pre-pass file) and in the
// loaders' registry (loaders/registry.cpp).
#pragma once
#include <string>

#include "loaders/load_error.h"

enum mesh_format {
    MESH_UNKNOWN = 0,
    MESH_OBJ,
    MESH_PLY,
    MESH_STL,
    MESH_OFF,
    MESH_DXF,
};

struct mesh_prepass_found;

// A format's pass over the whole file before the library reads it (prepass_text.h).
typedef bool (*mesh_prepass_fn)(const std::string &file, std::string *bytes,
                                mesh_prepass_found *found, load_error *error);

struct mesh_format_row {
    mesh_format format;
    const char *extension; // lower case, without the dot; also the library's format hint
    const char *name;      // as messages give it ("OBJ")
    mesh_prepass_fn prepass;
};

// The row of a format, nullptr for MESH_UNKNOWN.
const mesh_format_row *mesh_format_row_of(mesh_format format);
// The format an extension names (any case: .obj .ply .stl .off .dxf), else MESH_UNKNOWN.
mesh_format mesh_format_of(const std::string &path);
// Is the file a mesh this loader reads, judged by its extension?
inline bool is_mesh_file(const std::string &path) {
    return mesh_format_of(path) != MESH_UNKNOWN;
}
// Name of a format as messages give it ("OBJ", "PLY", ...), "unknown" for none.
const char *mesh_format_name(mesh_format format);

// ".obj, .ply, .stl, .off and .dxf": every format's extension, in table order.
std::string mesh_extension_list();
