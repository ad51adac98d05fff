// Surfaces built as op entries: faces over shared vertices in true coordinates, sent
// relative to a local origin; triangles in one run, larger polygons each on their own,
// two-corner faces as segments and one-corner faces as points.
#pragma once
#include <cstddef>
#include <cstdint>

#include "orv_link.h"
#include "orv_origin.h"

struct orv_mesh {
    const double *xyz; // vertex_count x 3, true coordinates
    size_t vertex_count;
    const float *normals;      // vertex_count x 3 normals sent with each corner, or nullptr
    const int *vertex_colours; // vertex_count colour indices sent with each corner, or nullptr
    const uint32_t *faces;     // per face: its corner count n, then n vertex indices
    size_t face_words;         // words in faces
    const float *face_normals; // one normal (x 3) per face, sent before its corners, or nullptr
    int style;                 // rendering style sent first
    int colour;                // colour index of the whole surface
    int point_pixels;          // point size of the one-corner faces
};

// A record with nothing set: no vertices or faces, flat style, no colour.
orv_mesh orv_mesh_none();

// Appends the style and colour, the triangles, the polygons, the segments (then the
// colour again) and the points. 1 when every entry was appended.
int orv_build_mesh(orv_ops *ops, const orv_origin *origin, const orv_mesh *mesh);
