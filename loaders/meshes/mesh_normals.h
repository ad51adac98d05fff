// Normals for surfaces whose file has none: each face's own normal (by its winding),
// averaged at every corner over the faces that meet at the corner's position and lie
// within an angle of it, so curved surfaces shade smoothly and sharp edges stay sharp.
#pragma once
#include "loaders/meshes/mesh_import.h"

// Faces meeting at a sharper angle than this keep separate normals.
constexpr double MESH_SMOOTHING_ANGLE_DEGREES = 60.0;

// Fills the normal of every vertex of a face of three or more corners whose normal is
// (0, 0, 0), that is, missing. Vertices at the same position are one corner for the
// average whether the file shares them or repeats them per face. A degenerate face
// (no area) gives nothing; a vertex only on such faces keeps (0, 0, 0).
void mesh_fill_normals(mesh_data *mesh, double max_angle_degrees);

// The same, by corner: a corner's normal is the average of the faces at its position
// within the angle of the corner's own face, so a vertex shared across a sharp edge gets
// a copy (the same place, colour and file index) for the corners on the other side.
// Gives what the faces would get if every corner were a vertex of its own, while the
// corners that agree stay one vertex.
void mesh_fill_corner_normals(mesh_data *mesh, double max_angle_degrees);
