// Surface meshes and point clouds from files: Wavefront OBJ, PLY (surfaces and
// vertex-only point clouds), STL and OFF by our own readers (mesh_read.h), the 3-D faces
// of DXF through the mesh-import library (assimp). Coordinates come back in double
// precision (DXF's are moved to a local offset before the library, which keeps
// single-precision floats, reads them), so six- and seven-digit mine-grid coordinates
// keep their centimetres. Faces stay as the file has them (triangles and polygons are not
// re-cut), vertices shared as the file shares them (OBJ's, PLY's and OFF's; STL's facets'
// corners welded where their position and colour are the same); normals are computed
// where the file has none (for STL always, each facet's own normal only turning it to the
// side it gives); per-vertex colours are kept where the file has them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "loaders/load_error.h"
#include "loaders/meshes/mesh_formats.h"

struct mesh_data {
    std::string file;
    std::string name; // the object's own name in a file of several (an OMF element's); else empty
    mesh_format format = MESH_UNKNOWN;
    std::vector<double> xyz;     // x, y, z per vertex, true coordinates
    std::vector<float> normals;  // nx, ny, nz per vertex; a point cloud keeps only those its
                                 // file gives (empty without them)
    std::vector<float> colours;  // r, g, b (0 to 1) per vertex; empty when the file has none
    std::vector<uint32_t> faces; // per face: its corner count n, then n vertex indices
    size_t face_count = 0;       // faces of three or more corners
    size_t triangle_count = 0;   // of them, triangles
    size_t line_count = 0;       // two-corner faces (OBJ "l" lines, in pieces)
    size_t point_count = 0;      // one-corner faces (OBJ "p") and, for a cloud, every vertex
    int point_cloud = 0;         // 1 when the file has vertices and no faces at all
    int distinct_positions = 0;  // 1 when no two vertices are at the same place (STL's
                                 // welded corners), so the normals need not weld them
};

// Loads path (a regular file is mapped, a pipe or FIFO read once). Fails with the place
// of the fault where it can be told: an unknown extension, an
// unreadable or empty file (1:1), a vertex with a coordinate that is not a number, an
// OBJ face that names a vertex the file does not have, an OFF or ASCII PLY face whose
// vertex index is out of range, an OFF or ASCII PLY file that ends before the vertices
// or faces its header announces (refused at its end), a coordinate too large for the
// renderer's single-precision floats, a PLY end_header with more on its line. Faults
// found by the library itself (DXF), and binary files' faults, carry their message at
// 1:1 (with the byte in the message where it is known), since no line can be told. A file with no
// vertices fails too, and so does one the library gives a coordinate that is not finite. Colours
// outside 0 to 1 are clamped.
bool load_mesh(const char *path, mesh_data *mesh, load_error *error);

// Turns a y-up mesh into the z-up world: (x, y, z) becomes (x, -z, y), normals alike.
void mesh_turn_y_up(mesh_data *mesh);
