// Our own readers of the simple mesh formats, straight from the file's bytes (mapped, or
// read once from a pipe) into the record in double precision: OBJ (v, vn, f, l, p, with
// negative indices and polygons, parsed in parallel chunks), PLY (ASCII and binary of
// either byte order, any property and list types, vertex normals and colours), STL (text
// and binary, with the colours of binary facets), OFF (with COFF colours and NOFF
// normals). Each checks what it reads and refuses at the line and column of the first
// fault (a byte offset for binary files); the loader completes the record after it
// (mesh_import.cpp: the coordinates' range, colour scales, normals where none are given).
#pragma once
#include <string>
#include <string_view>

#include "loaders/load_error.h"
#include "loaders/meshes/mesh_import.h"

bool mesh_read_obj(const std::string &file, std::string_view bytes, mesh_data *mesh,
                   load_error *error);
// The same in at most parts chunks, each on a thread (mesh_read_obj picks the count by
// the file's size and the machine's cores); the record and any refusal are the same
// whatever the count.
bool mesh_read_obj_parts(const std::string &file, std::string_view bytes, size_t parts,
                         mesh_data *mesh, load_error *error);
bool mesh_read_ply(const std::string &file, std::string_view bytes, mesh_data *mesh,
                   load_error *error);
bool mesh_read_stl(const std::string &file, std::string_view bytes, mesh_data *mesh,
                   load_error *error);
bool mesh_read_off(const std::string &file, std::string_view bytes, mesh_data *mesh,
                   load_error *error);

// Appends a face of n corners to the record and counts it by its kind.
void mesh_add_face_count(mesh_data *mesh, uint32_t n);
