// DXF drawings as a format of the registry: strings and faces by layer.
#pragma once
#include "loaders/load_format.h"

bool dxf_recognise(load_input *input, const table_options &options, load_kind *kind,
                   load_error *error);
bool dxf_load(const std::string &path, load_kind kind, const table_options &options,
              load_output *out, load_error *error);

// Loads a DXF file: LINE, POLYLINE and LWPOLYLINE entities (2-D ones at their
// elevation; arcs and bulges as the reader cuts them into lines) as strings, 3DFACE
// entities and polyface meshes as faces, blocks inserted where the drawing inserts
// them; each in the group of its layer, coloured as its entity or layer colour index
// says. Fails at the line and column of a control byte (other than a tab or a line
// end), a group code that is not a whole number, a coordinate that is not a finite
// number, a code without its value; at the line the
// reader names for a fault it finds itself; and at 1:1 for a binary DXF, a file that
// cannot be read or holds no lines or faces.
bool load_dxf(const char *path, drawing *out, load_error *error);
