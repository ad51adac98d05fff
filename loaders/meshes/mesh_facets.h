// Facets of three corners each, every corner its own (as STL files give them), welded into
// shared vertices: corners of bit-equal position (and colour, where the facets have
// colours) become one vertex, so the normals are made over the surface as for the formats
// that share their vertices. A facet's own normal only says which side it faces: where
// the normal is sound and points against the facet's winding, its second and third
// corners are swapped so that the winding agrees with it (the viewer lights the side the
// winding faces).
#pragma once
#include <cstddef>

#include "loaders/meshes/mesh_import.h"

// Where the facets come from: facet f's three corners (x, y, z each), its own normal
// (finite and of some length, or none) and, when coloured, its colour; and corner k of
// facet f alone (its x, y, z and the facet's colour).
struct facet_source {
    size_t count;
    bool coloured;
    const void *context;
    void (*facet)(const void *context, size_t f, double corners[9], float normal[3],
                  float colour[3]);
    void (*corner)(const void *context, size_t f, int k, double point[3], float colour[3]);
};

// The facets into mesh (empty before): its vertices in the order their first corner comes,
// their colours when coloured, and a triangle face per facet in order. False when memory
// ran short (the mesh is then left empty).
bool mesh_weld_facets(const facet_source *source, mesh_data *mesh);
