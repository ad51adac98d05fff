// Block models from a CSV table: one row per cell with its centre, its sizes (per row,
// or one size for all given by the caller) and value columns.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "loaders/load_error.h"
#include "loaders/tables/table_kind.h"
#include "loaders/tables/value_columns.h"

struct block_cell {
    double x, y, z;    // centre
    double dx, dy, dz; // sizes, all > 0
};

struct block_model {
    std::string file;
    std::string name; // the object's own name in a file of several (an OMF element's); else empty
    std::vector<block_cell> cells;
    std::vector<std::string> value_names; // the numeric value columns, in file order
    std::vector<std::string> text_names;  // text columns
    std::vector<std::string> texts;       // rows x text_names.size(), "" when missing
    std::vector<text_sample> text_firsts; // per text column, its first text and its place
    std::vector<double> values;           // cells.size() x value_names.size(), NaN = missing
    std::string note; // what was taken for the user, to be told (sizes from the lattice)
};

// Loads path as a block table. Sizes come from the size columns, else from
// options.block_size, else from the spacing of the centres when they stand on a regular
// lattice (said in note). Fails at the fault: wrong field count, a non-numeric centre or
// size, a size not above 0, no sizes at all (naming the columns looked for), a value
// column that holds text after numbers. On failure *model is empty.
bool load_block_model(const char *path, const table_options &options, block_model *model,
                      load_error *error);

// Index of the value column named name (any case), or -1.
int find_block_value(const block_model &model, const std::string &name);

// Keeps only the cells whose value in column is at or above cutoff (missing values are
// dropped), in their order; values shrink with them.
void block_model_cutoff(block_model *model, size_t column, double cutoff);
