// The delimited-text tables as a format of the registry: the kind told by the header
// row (collars, surveys, intervals, blocks or points), each kind loaded by its loader.
#pragma once
#include "loaders/load_format.h"

// The kind the first row names (table_head_kind).
bool table_recognise(load_input *input, const table_options &options, load_kind *kind,
                     load_error *error);
// A point set or block model appended to out; a drillhole table's path added to
// out->hole_files, to be read with the rest of its set.
bool table_load(const std::string &path, load_kind kind, const table_options &options,
                load_output *out, load_error *error);

// The load kind of a table kind (TABLE_UNKNOWN and TABLE_POINT give points).
load_kind table_load_kind(table_kind kind);
