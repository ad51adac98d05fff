// The value columns of a table (those no role claims): numeric ones read as doubles
// with missing texts as NaN, text ones (a lithology code, a comment) kept as texts.
// A column is numeric when its first value that is not missing is a number, or written
// as one that is not finite ("inf", "1e999": refused then at its place); from then on
// a text in it is a fault, so a mistyped number is refused rather than hidden.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "loaders/tables/csv_table.h"
#include "loaders/load_error.h"

// A text field and its place, to say why a column is taken as text.
struct text_sample {
    std::string text;
    int line = 0, column = 0; // 1-based
};

struct value_columns {
    std::vector<int> numeric;             // 0-based table columns read as numbers
    std::vector<std::string> names;       // their names
    std::vector<std::string> text_names;  // the names of the text columns
    std::vector<int> text;                // 0-based table columns of the text ones
    std::vector<text_sample> text_firsts; // per text column, its first text and place
};

// Sorts columns (0-based, file order) into numeric and text ones. Columns of a table
// without a header are named "value" when there is one, else "column N" (1-based), as
// are nameless columns of a header; a nameless column without any value is left out
// (rows that end in a comma).
void split_value_columns(const csv_table &table, const std::vector<int> &columns,
                         value_columns *out);

// Appends the text fields of data row row to *texts, as the file has them (blanks
// trimmed; a missing field is an empty text).
void read_row_texts(const csv_table &table, const value_columns &columns, size_t row,
                    std::vector<std::string> *texts);

// Appends the numeric values of data row row to *values; fails at a text field.
bool read_row_values(const csv_table &table, const value_columns &columns, size_t row,
                     std::vector<double> *values, load_error *error);

// Is a value column of this name one that says where or which a row is, rather than a
// value worth colouring by: an id or a sample, line or lattice number (id, sample_id,
// ijk, ix, profile), a coordinate (x, lat, easting), a normal's part (nx, normal_y) or
// a count (count, n_points, returns)? Names are compared without case, blanks, _, -, .
bool value_name_is_label(const std::string &name);
