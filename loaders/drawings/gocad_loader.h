// GOCAD TSurf (.ts), PLine (.pl) and VSet (.vs) files as formats of the registry.
#pragma once
#include "loaders/load_format.h"

bool gocad_recognise(load_input *input, const table_options &options, load_kind *kind,
                     load_error *error);
bool gocad_load(const std::string &path, load_kind kind, const table_options &options,
                load_output *out, load_error *error);

// Loads every object of a GOCAD ASCII file, each "GOCAD TSurf|PLine|VSet n" to its
// END: TSurf triangles (TRGL) as faces, PLine segments (SEG, per ILINE) as strings, VSet
// vertices as points; each object in the group of its header's name, coloured as its
// header's colour says; the PROPERTIES of PVRTX and PATOM records as per-vertex value
// columns (NO_DATA_VALUES missing); z turned over where the coordinate system says
// ZPOSITIVE Depth. Fails at the line and column of a coordinate or value that is not a
// finite number, a record that names a vertex its object lacks, a vertex of fewer values
// than its properties, PROPERTIES after a vertex, an object of another kind than those
// three, an object not ended by END; at 1:1 for a file that does not begin with a GOCAD
// header, an unreadable or empty one.
bool load_gocad(const char *path, drawing *out, load_error *error);
