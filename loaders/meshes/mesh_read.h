// Our own readers of the simple mesh formats, straight from the file's bytes (mapped, or
// read once from a pipe) into the record in double precision: OBJ (v, vn, f, l, p, with
// negative indices and polygons, parsed in parallel chunks), PLY (ASCII and binary of
// either byte order, any property and list types, vertex normals and colours; text records
// in parallel parts), STL (text in parallel pieces, and binary, with the colours of binary
// facets), OFF (with COFF colours and NOFF normals, in parallel parts). Each checks what it reads
// and refuses at the line and column of the first fault (a byte offset for binary files); the
// loader completes the record after it (mesh_import.cpp: the coordinates' range, colour scales,
// normals where none are given).
//
// NOTE: they read some files the import library refused or read wrongly before: OBJ
// vertices of five or seven numbers (the point, then a colour of three where there are
// six or more), a colour on only some OBJ vertices (the library moved the colours onto
// the wrong vertices; the others are light grey here), PLY faces before the vertices,
// COFF colours without alpha, an OFF of vertices alone (a point cloud, as in PLY and
// OBJ), STL text vertices outside a facet line; and an OBJ corner whose vn is not in
// the file has no normal of the file's, as before.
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
// A PLY whose records are text, in at most parts parts, each on a thread (mesh_read_ply
// picks the count by the file's size; a binary PLY is read as it is); the record and any
// refusal are the same whatever the count.
bool mesh_read_ply_parts(const std::string &file, std::string_view bytes, size_t parts,
                         mesh_data *mesh, load_error *error);
bool mesh_read_stl(const std::string &file, std::string_view bytes, mesh_data *mesh,
                   load_error *error);
// A text STL in at most parts pieces, each on a thread (mesh_read_stl picks the count by
// the file's size); the record and any refusal are the same whatever the count.
bool mesh_read_stl_text_parts(const std::string &file, std::string_view text, size_t parts,
                              mesh_data *mesh, load_error *error);
bool mesh_read_off(const std::string &file, std::string_view bytes, mesh_data *mesh,
                   load_error *error);
// An OFF's records in at most parts parts, each on a thread (mesh_read_off picks the count
// by the file's size); the record and any refusal are the same whatever the count.
bool mesh_read_off_parts(const std::string &file, std::string_view bytes, size_t parts,
                         mesh_data *mesh, load_error *error);

// Appends a face of n corners to the record and counts it by its kind.
void mesh_add_face_count(mesh_data *mesh, uint32_t n);
// Appends the faces a part of a file was read into, with their counts, to the record,
// and lets the part's go.
void mesh_take_faces(mesh_data *mesh, mesh_data *part);
