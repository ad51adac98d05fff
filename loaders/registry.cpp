// The table of formats and the dispatch over it.
//
// To add a format: write its loader in the room of what it gives (loaders/meshes/,
// loaders/tables/, or a new room such as loaders/strings/ when it gives a new kind of
// record), with the two hooks of load_format.h, recognise and load, declared in that
// file's header; then add one row below: its name, the family and extensions that take a
// file to it, what it gives (load_bit of each kind), and its hooks. A format told apart
// by its bytes rather than its extension (two formats sharing ".dat", say) looks at
// input->bytes in recognise, reading on with load_input_more as far as it needs: the
// bytes stay in the input, so a loader handed them need not read the file twice. A new
// kind of record gets a load_kind and a vector in load_output. A format read by the
// mesh-import library also gets a row in loaders/meshes/mesh_formats.cpp, with its
// pre-pass in a file of its own.
#include "loaders/registry.h"

#include "loaders/grids/grid_loader.h"
#include "loaders/drawings/dxf_loader.h"
#include "loaders/drawings/gocad_loader.h"
#include "loaders/drawings/surpac_loader.h"
#include "loaders/meshes/mesh_loader.h"
#include "loaders/omf/omf_loader.h"
#include "loaders/points/las_loader.h"
#include "loaders/tables/table_loader.h"

namespace {

const unsigned TABLE_GIVES = load_bit(LOAD_POINTS) | load_bit(LOAD_COLLARS) |
                             load_bit(LOAD_SURVEYS) | load_bit(LOAD_INTERVALS) |
                             load_bit(LOAD_BLOCKS);

// NOTE: the table row comes last and is the one that takes paths without an extension
// (XYZ exports often have none); the unknown-extension message lists families in this
// order.
const load_format formats[] = {
    {"OBJ", "surfaces", "obj", 0, load_bit(LOAD_MESH), mesh_recognise, mesh_load},
    {"PLY", "surfaces", "ply", 0, load_bit(LOAD_MESH), mesh_recognise, mesh_load},
    {"STL", "surfaces", "stl", 0, load_bit(LOAD_MESH), mesh_recognise, mesh_load},
    {"OFF", "surfaces", "off", 0, load_bit(LOAD_MESH), mesh_recognise, mesh_load},
    {"DXF", "surfaces", "dxf", 0, load_bit(LOAD_DRAWING), dxf_recognise, dxf_load},
    // NOTE: ".asc" is an ESRI ASCII grid's and an XYZ export's: the grid row takes it and
    // hands a file that does not begin as a grid to the table hooks.
    {"grid", "elevation grids", "tif tiff asc grd dem hgt img bil vrt", 0,
     load_bit(LOAD_MESH) | TABLE_GIVES, grid_recognise, grid_load},
    {"LAS", "point clouds", "las laz", 0, load_bit(LOAD_POINTS), las_recognise, las_load},
    {"OMF", "mining models", "omf", 0,
     load_bit(LOAD_MESH) | load_bit(LOAD_POINTS) | load_bit(LOAD_BLOCKS), omf_recognise, omf_load},
    {"Surpac", "strings and surfaces", "str dtm", 0, load_bit(LOAD_DRAWING), surpac_recognise,
     surpac_load},
    {"GOCAD", "strings and surfaces", "ts pl vs", 0, load_bit(LOAD_DRAWING), gocad_recognise,
     gocad_load},
    {"table", "tables", "csv txt tsv dat xyz pts", 1, TABLE_GIVES, table_recognise, table_load},
};

const char *const kind_names[LOAD_KIND_COUNT] = {"mesh",      "points", "collars", "surveys",
                                                 "intervals", "blocks", "drawing"};

// Does the blank-separated list hold word?
bool list_has(const char *list, const std::string &word) {
    std::string item;
    for (const char *p = list;; p++) {
        if (*p == ' ' || *p == '\0') {
            if (!item.empty() && item == word) return true;
            item.clear();
            if (*p == '\0') return false;
        } else {
            item += *p;
        }
    }
}

// The position of the extension's dot in path, or npos when the last component has none.
size_t extension_dot(const std::string &path) {
    size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

} // namespace

const load_format *load_formats(size_t *count) {
    *count = sizeof formats / sizeof formats[0];
    return formats;
}

const load_format *load_format_for(const std::string &path) {
    const bool none = extension_dot(path) == std::string::npos;
    const std::string ext = load_extension_of(path);
    for (const load_format &f : formats)
        if (none ? f.no_extension != 0 : list_has(f.extensions, ext)) return &f;
    return nullptr;
}

const char *load_kind_name(load_kind kind) {
    return kind >= 0 && kind < LOAD_KIND_COUNT ? kind_names[kind] : "unknown";
}

std::string load_extension_list() {
    std::string out;
    std::vector<std::string> families;
    for (const load_format &f : formats) {
        bool seen = false;
        for (const std::string &family : families)
            seen = seen || family == f.family;
        if (!seen) families.push_back(f.family);
    }
    for (const std::string &family : families) {
        std::vector<std::string> extensions;
        for (const load_format &f : formats) {
            if (family != f.family) continue;
            std::string item;
            for (const char *p = f.extensions;; p++) {
                if (*p == ' ' || *p == '\0') {
                    if (!item.empty()) extensions.push_back("." + item);
                    item.clear();
                    if (*p == '\0') break;
                } else {
                    item += *p;
                }
            }
        }
        std::string list;
        for (size_t k = 0; k < extensions.size(); k++)
            list += (k == 0 ? "" : k + 1 == extensions.size() ? " and " : ", ") + extensions[k];
        out += out.empty() ? family + " are read from " + list + " files"
                           : ", " + family + " from " + list + " files";
    }
    return out;
}

bool load_recognise(const std::string &path, table_kind forced, const table_options &options,
                    load_choice *choice, load_error *error) {
    *choice = load_choice();
    if (forced != TABLE_UNKNOWN) {
        // A named kind is a table's: the row with the tables' hooks, read as that kind.
        for (const load_format &f : formats)
            if (f.recognise == table_recognise) choice->format = &f;
        choice->kind = table_load_kind(forced);
        return true;
    }
    choice->format = load_format_for(path);
    if (!choice->format)
        return fail_load(error, path, 1, 1,
                         "unknown extension \"" + path.substr(extension_dot(path)) +
                             "\": " + load_extension_list());
    load_input input;
    load_input_open(&input, path);
    bool ok = choice->format->recognise(&input, options, &choice->kind, error);
    // NOTE: a pipe or FIFO cannot be read again: what the look took, and the open
    // descriptor, wait for the loader.
    load_input_hold(&input);
    return ok;
}

bool load_file(const load_choice &choice, const std::string &path, const table_options &options,
               load_output *out, load_error *error) {
    if (!choice.format) return fail_load(error, path, 1, 1, "the file has no format");
    return choice.format->load(path, choice.kind, options, out, error);
}
