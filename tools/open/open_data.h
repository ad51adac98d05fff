// The data orvopen shows: every input file sorted into its kind by the loaders' registry
// (by extension for surfaces, by the header row for tables, or as the command line
// says) and loaded
// whole, in true double-precision coordinates. A file can be loaded again when it
// changes; the set keeps its old contents when the new ones cannot be read.
#pragma once
#include <string>
#include <vector>

#include "loaders/registry.h"
#include "tools/open/open_options.h"

// One input file, with its format and what it gives as the loaders' registry sorts it.
struct open_source {
    std::string path;
    const load_format *format;
    load_kind kind;
};

struct open_data {
    std::vector<open_source> sources; // every file, in command-line order
    std::vector<mesh_data> meshes;    // surfaces and point clouds, in command-line order
    drillhole_files hole_files;       // the tables of the drillhole set
    drillhole_set holes;              // empty when there are no collar tables
    std::vector<block_model> blocks;
    std::vector<point_set> points;
    std::vector<drawing> drawings;              // strings, faces and points in named groups
    std::vector<open_code_colour> code_colours; // from --palette
};

// Sorts the files and loads them all. Fails at the first file that cannot be sorted or
// loaded (the set is then empty): an extension that is neither a surface's nor a
// table's, a table whose kind cannot be told, survey or interval
// tables without a collar table, a cutoff for a block model without value columns, and
// whatever the loaders refuse.
bool open_load(const open_options &options, open_data *data, load_error *error);

// Loads the source path again and replaces what it gave (for a drillhole table, the
// whole drillhole set). Fails as open_load does; the set is then unchanged.
bool open_reload(const open_options &options, const std::string &path, open_data *data,
                 load_error *error);

// Index of the value column to colour by among names: the one named value (any case),
// else the first that is no id, coordinate, normal or count (value_name_is_label) nor
// one of three or more nameless columns; -1 when there is none.
int open_value_column(const std::vector<std::string> &names, const std::string &value);
