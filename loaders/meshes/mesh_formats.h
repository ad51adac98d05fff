// The mesh formats: one row each, with the extension that names it, the name messages give
// it, and either a reader of ours that parses the bytes straight into the record
// (mesh_read_obj.cpp, ...) or a pre-pass before the import library reads the file. A
// format is added here (a row, an enum value and its reader or pre-pass file) and in the
// loaders' registry (loaders/registry.cpp).
#pragma once
#include <string>
#include <string_view>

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
struct mesh_data;

// A format's pass over the whole file before the library reads it (prepass_text.h).
typedef bool (*mesh_prepass_fn)(const std::string &file, std::string *bytes,
                                mesh_prepass_found *found, load_error *error);

// A format's own reader: the whole file's bytes parsed into mesh (true coordinates, faces
// as the file has them, the normals and colours it gives), or a failure at the place of
// the first fault. The loader then checks and completes the record (mesh_import.cpp).
typedef bool (*mesh_read_fn)(const std::string &file, std::string_view bytes, mesh_data *mesh,
                             load_error *error);

struct mesh_format_row {
    mesh_format format;
    const char *extension;   // lower case, without the dot; also the library's format hint
    const char *name;        // as messages give it ("OBJ")
    mesh_read_fn read;       // nullptr where the import library reads the format
    mesh_prepass_fn prepass; // the pass before the library, where it reads the format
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
