// OMF files (the open mining format), version 1: a 60-byte header (magic, version text,
// the project's id, where the JSON begins), zlib-compressed little-endian arrays, then
// the JSON of every object keyed by its id. What each element gives:
//   point sets  -> a point set: vertices, scalar and mapped data on the vertices as value
//                  columns, colour data as the points' colours;
//   line sets   -> a mesh of two-corner faces (the segments);
//   surfaces    -> a mesh of triangles, from a triangulated surface or a surface grid
//                  (its nodes lifted by offset_w);
//   volumes     -> a block model of the regular (tensor) grid's cells, scalar and mapped
//                  data on the cells as value columns.
// Every record carries the element's name. Coordinates are the project's origin, the
// geometry's origin and the vertices added in double precision. Version 2 files (zip
// archives of Parquet tables) are refused by name.
#pragma once
#include <string>

#include "loaders/load_format.h"

// Loads path, appending one record per element to out. Fails at 1:1 with a byte offset
// in the message: a file that is not OMF (the magic), version 2 or another version, a
// JSON start outside the file, a JSON syntax fault (at its byte), an array outside the
// binary part, one that does not inflate or whose size does not fit its kind, a segment
// or triangle naming a vertex the geometry lacks, data of the wrong length for where it
// lies (at the array's start), an object missing a field or of the wrong kind (naming the
// object's id and field, at the JSON's start), a rotated block grid. On failure out is as
// it was.
bool load_omf(const std::string &path, load_output *out, load_error *error);

// The registry's hooks: meshes, points and blocks, as the elements are.
bool omf_recognise(load_input *input, const table_options &options, load_kind *kind,
                   load_error *error);
bool omf_load(const std::string &path, load_kind kind, const table_options &options,
              load_output *out, load_error *error);
