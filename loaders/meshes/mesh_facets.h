// Facets of three corners each, every corner its own (as STL files give them), welded into
// shared vertices: corners of bit-equal position (and colour, where the facets have
// colours) become one vertex, so the normals are made over the surface as for the formats
// that share their vertices. A facet's own normal only says which side it faces: where
// the normal is sound and points against the facet's winding, two of its corners are
// swapped so that the winding agrees with it (the viewer lights the side the winding
// faces).
#pragma once
#include <cstddef>
#include <vector>

#include "generic/utils/shared_vertices.h"
#include "loaders/meshes/mesh_import.h"

struct facet_weld {
    shared_vertices set;      // the corners welded so far
    bool coloured = false;    // a colour per facet, part of each corner's key
    std::vector<float> batch; // corners waiting to be welded: x, y, z as the bits of three
                              // doubles (six floats), then r, g, b when coloured
    bool short_of_memory = false;
};

// An empty weld; coloured when every facet will come with a colour.
void facet_weld_start(facet_weld *weld, bool coloured);

// One facet: corners holds its three corners' x, y, z, normal its own normal (nullptr or
// one not finite, or of no length, for none), colour its r, g, b when coloured.
void facet_weld_add(facet_weld *weld, const double corners[9], const float *normal,
                    const float *colour);

// The facets added so far into mesh: its vertices (and colours), a triangle face per facet
// in the order added; false when memory ran short (mesh is then left as it was).
bool facet_weld_finish(facet_weld *weld, mesh_data *mesh);

// Frees what the weld holds (facet_weld_finish does it too).
void facet_weld_free(facet_weld *weld);
