// Meshes as formats of the registry.
#include "loaders/meshes/mesh_loader.h"

bool mesh_recognise(load_input *, const table_options &, load_kind *kind, load_error *) {
    *kind = LOAD_MESH;
    return true;
}

bool mesh_load(const std::string &path, load_kind, const table_options &, load_output *out,
               load_error *error) {
    // Filled as a local and moved into out->meshes only once load_mesh succeeds, so a failed load
    // adds no half-read mesh to the output.
    mesh_data mesh;
    if (!load_mesh(path.c_str(), &mesh, error)) return false;
    out->meshes.push_back(std::move(mesh));
    return true;
}
