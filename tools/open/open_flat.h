// The loaded data laid out flat for the parent library's builders: per kind, plain
// arrays of true coordinates, the value each thing is coloured by (NaN for none) and
// the name of that value. Made once from the loaded records, before anything is built,
// so the scene goes one way: loaders, these arrays, the builders, the viewer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parent/orv_origin.h"
#include "tools/open/open_data.h"

// A surface or point cloud as the file gave it (the arrays are the loaded record's);
// the faces of drawings come after the meshes, in load order.
struct open_flat_mesh {
    const double *xyz; // vertex_count x 3
    size_t vertex_count;
    const float *normals;  // x 3 per vertex, or nullptr
    const float *rgb;      // x 3 per vertex (0 to 1), or nullptr
    const uint32_t *faces; // per face: its corner count, then the vertex indices
    size_t face_words;
    bool point_cloud; // vertices and no faces
    // A drawing's faces with the value column --value names: one value per vertex
    // (vertex_count of them, NaN where there is none), else nullptr.
    const double *values = nullptr;
    std::string value_name;
};

// The drillholes: every hole's name at its collar and its stretches, each a strip of
// its path with the value it is coloured by.
struct open_flat_holes {
    bool valued = false;              // a value column with a finite value: strips per interval
    bool has_table = false;           // an interval table with values was chosen
    std::string value_name;           // the value's column
    std::vector<double> column;       // that column, every interval of its table
    std::vector<std::string> names;   // per hole
    std::vector<double> collars;      // per hole, x 3
    std::vector<size_t> first_strip;  // per hole, and one past the last hole
    std::vector<double> xyz;          // the strips' points, x 3
    std::vector<size_t> starts;       // strip k: points starts[k] to starts[k + 1] - 1
    std::vector<double> strip_values; // per strip; NaN where there is no interval or value
    std::vector<std::string> category_names; // sorted, when column holds their indexes
};

// Cells or points with one value each (NaN where there is none), or none at all. The
// coordinates are the loaded records' own, read in place.
struct open_flat_cells {
    const double *centres = nullptr; // x 3 per item, the next item stride doubles on
    const double *sizes = nullptr;   // x 3 per cell, as centres (block models); nullptr for points
    size_t count = 0;                // cells or points
    size_t stride = 3;               // doubles from one item's centre (and size) to the next
    bool valued = false;             // a value column was chosen
    std::string value_name;
    std::vector<double> values; // per cell, when valued: the category's index for categories
    std::vector<std::string> category_names; // sorted; empty for a continuous value
};

// Strings (polylines), each in the colour its file gives it or in none.
struct open_flat_strings {
    std::vector<double> xyz;    // x 3
    std::vector<size_t> starts; // string k: points starts[k] to starts[k + 1] - 1
    std::vector<float> rgb;     // per string, x 3 (0 to 1); -1 where it has no colour
    std::string value_name;     // the column --value names, when the drawing has it
    std::vector<double> values; // then one per point (NaN where there is none)
};

struct open_flat {
    std::vector<open_flat_mesh> meshes; // in command-line order
    open_flat_holes holes;
    bool has_holes = false;
    std::vector<open_flat_cells> blocks;
    std::vector<open_flat_cells> points;
    std::vector<open_flat_strings> strings;       // per drawing with strings, in load order
    std::vector<std::vector<double>> face_values; // the value columns meshes point into
    std::vector<size_t> valued_meshes;            // the meshes that have them, in order
    orv_box box;                                  // true coordinates of all data
};

// Lays out the loaded data; value is the column to colour by (empty: the first one).
// Cells and points coloured by a text column, or by a numeric one with categories set,
// take their categories' indexes as values. The arrays of meshes point into data, which
// must outlive the result.
void open_flatten(const open_data &data, const std::string &value, open_flat *flat,
                  bool categories = false);
