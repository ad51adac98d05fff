// The mesh formats as formats of the registry: told by their extension, read by
// load_mesh (the format's own reader, or for DXF its pre-pass and the import library).
#pragma once
#include "loaders/load_format.h"

// Always a mesh; reads nothing (the reader checks the bytes when the file is loaded).
bool mesh_recognise(load_input *input, const table_options &options, load_kind *kind,
                    load_error *error);
// The mesh appended to out->meshes.
bool mesh_load(const std::string &path, load_kind kind, const table_options &options,
               load_output *out, load_error *error);
