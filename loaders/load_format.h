// What every format of the loaders' registry is: a row that names the format, the
// extensions that take a file to it, what it can give, how it recognises what a file
// gives from the file's first bytes, and how it loads the file. The rows are in
// loaders/registry.cpp; each row's hooks live in its format's own file.
#pragma once
#include <string>
#include <vector>

#include "loaders/drawings/drawing.h"
#include "loaders/load_error.h"
#include "loaders/load_input.h"
#include "loaders/meshes/mesh_import.h"
#include "loaders/tables/block_model.h"
#include "loaders/tables/drillholes.h"
#include "loaders/tables/point_table.h"
#include "loaders/tables/table_kind.h"

// What a file gives.
enum load_kind {
    LOAD_MESH = 0,  // a surface or point cloud (mesh_data)
    LOAD_POINTS,    // a point set (point_set)
    LOAD_COLLARS,   // a drillhole collar table
    LOAD_SURVEYS,   // a drillhole survey table
    LOAD_INTERVALS, // a drillhole interval table
    LOAD_BLOCKS,    // a block model (block_model)
    LOAD_DRAWING,   // strings, faces and points in named groups (drawing)
    LOAD_KIND_COUNT,
};

// The bit of a kind in a row's gives.
constexpr unsigned load_bit(load_kind kind) {
    return 1u << kind;
}

// What loaded files give, gathered in load order: a record per file for meshes, point
// sets, block models and drawings, and the paths of drillhole tables, which are read together
// as one set (load_drillholes) once every file is known.
struct load_output {
    std::vector<mesh_data> meshes;
    std::vector<point_set> points;
    std::vector<block_model> blocks;
    std::vector<drawing> drawings;
    drillhole_files hole_files;
};

// Tells what the file gives (one of the row's gives), looking at input->bytes and
// reading on with load_input_more only as far as it needs; a format told by its
// extension alone reads nothing. Fails with the place of what it cannot tell.
typedef bool (*load_recognise_fn)(load_input *input, const table_options &options, load_kind *kind,
                                  load_error *error);
// Loads path as kind (one the row gives), appending what it gives to out. On failure
// out is as it was.
typedef bool (*load_load_fn)(const std::string &path, load_kind kind, const table_options &options,
                             load_output *out, load_error *error);

struct load_format {
    const char *name;       // as messages and listings give it ("OBJ", "table")
    const char *family;     // what the unknown-extension message lists it under
    const char *extensions; // lower case, blank-separated, without dots
    int no_extension;       // 1 when a path without an extension comes to this row
    unsigned gives;         // load_bit of every kind it can give
    load_recognise_fn recognise;
    load_load_fn load;
};
