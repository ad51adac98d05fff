// Point sets from a CSV table with a header (x, y, z and value columns) or from a
// whitespace-separated XYZ file (x y z and optional value columns, header optional).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "loaders/load_error.h"
#include "loaders/tables/table_kind.h"
#include "loaders/tables/value_columns.h"

struct point_set {
    std::string file;
    std::string name; // the object's own name in a file of several (an OMF element's); else empty
    std::vector<double> xyz;              // x, y, z per point
    std::vector<std::string> value_names; // numeric value columns ("value" for the fourth
                                          // column of a header-less file, "column N" past it)
    std::vector<std::string> text_names;  // text columns
    std::vector<std::string> texts;       // rows x text_names.size(), "" when missing
    std::vector<text_sample> text_firsts; // per text column, its first text and its place
    std::vector<double> values;           // points x value_names.size(), NaN = missing
    std::vector<float> colours;           // r, g, b (0 to 1) per point; empty when the file
                                          // has none (tables have none)
};

// Number of points.
inline size_t point_count(const point_set &points) {
    return points.xyz.size() / 3;
}

// Loads path as a point table. Fails at the fault: wrong field count, a non-numeric
// coordinate, a value column that holds text after numbers, no x, y, z. On failure
// *points is empty.
bool load_point_table(const char *path, const table_options &options, point_set *points,
                      load_error *error);
