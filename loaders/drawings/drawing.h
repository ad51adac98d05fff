// Drawings: what the mine-planning exchange files give (DXF strings and faces, Surpac
// strings and DTMs, GOCAD surfaces, lines and vertex sets): strings (polylines), faces
// and points in true double-precision coordinates, each in a named group (a DXF layer,
// a Surpac string number, a GOCAD object) with the colour the file gives it, and the
// per-vertex value columns the file carries. One record per file.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "loaders/meshes/mesh_import.h"
#include "loaders/tables/point_table.h"

struct drawing_group {
    std::string name; // layer, "string 3: crest", object name
    float rgb[3] = {0, 0, 0};
    int has_colour = 0; // 1 when the file gives the group a colour
};

struct drawing {
    std::string file;
    std::vector<drawing_group> groups;
    // Strings: string k is the vertices starts[k] to starts[k + 1] - 1 of xyz (a closed
    // one repeats its first vertex at its end).
    std::vector<double> xyz;              // x 3 per vertex
    std::vector<size_t> starts;           // strings + 1 entries (0 first) when there are strings
    std::vector<int> string_group;        // per string, an index into groups
    std::vector<float> string_rgb;        // per string, r, g, b (0 to 1); -1 where the string
                                          // has no colour of its own (its group's then)
    std::vector<std::string> value_names; // per-vertex value columns of the strings
    std::vector<double> values;           // vertices x value_names.size(), NaN = missing
    // Faces, with normals; per-vertex colours where every face has one (its own or its
    // group's). A vertex is shared only by faces of one group.
    mesh_data faces;
    std::vector<int> face_group;               // per face of faces
    std::vector<float> face_rgb;               // per face, as string_rgb
    std::vector<std::string> face_value_names; // per-vertex value columns of the faces
    std::vector<double> face_values;           // face vertices x face_value_names.size()
    // Points (a vertex set), with their value columns.
    point_set points;
    std::vector<int> point_group; // per point
};

// Number of strings.
inline size_t drawing_string_count(const drawing &d) {
    return d.string_group.size();
}

// The index of the group named name, added (without a colour) when new.
int drawing_group_index(drawing *d, const std::string &name);

// Begins a string in group, in its own colour rgb (nullptr: the group's); its vertices
// follow with drawing_add_vertex.
void drawing_begin_string(drawing *d, int group, const float *rgb = nullptr);
// Appends a vertex to the last string begun, with its values (value_names.size() of
// them, or none for all missing).
void drawing_add_vertex(drawing *d, double x, double y, double z, const double *values = nullptr);
// Ends the last string; one of fewer than two vertices is taken away again.
void drawing_end_string(drawing *d);

// Appends a face of corners (x 3 each, count of them) in group, in its own colour rgb
// (nullptr: the group's), with their values (count x face_value_names.size(), or
// nullptr). Faces of fewer than three corners are left out.
void drawing_add_face(drawing *d, const double *corners, size_t count, int group,
                      const float *rgb = nullptr, const double *values = nullptr);

// Appends count vertices (x 3 each) for faces to share, with their values (count x
// face_value_names.size(), or nullptr); returns the index of the first.
uint32_t drawing_add_face_vertices(drawing *d, const double *xyz, size_t count,
                                   const double *values = nullptr);
// Appends a face over count vertices added before (indices into faces.xyz) in group, in
// its own colour rgb (nullptr: the group's); fewer than three corners are left out.
void drawing_add_indexed_face(drawing *d, const uint32_t *corners, size_t count, int group,
                              const float *rgb = nullptr);

// The colour of string k: its own, else its group's; false when it has neither.
bool drawing_string_colour(const drawing &d, size_t k, float rgb[3]);

// Finishes the record once everything is read: normals of the faces, and the faces'
// per-vertex colours (each face's own, else its group's) when every face has one.
void drawing_finish(drawing *d);

// Merges groups by name prefix when there are more than max_groups of them (drawings
// with hundreds of layers): each name is cut before its first separator ('_', '-', '.',
// blank or '/') or first digit, and groups of the same prefix become one, named by the
// prefix and coloured as its first member. Does nothing to max_groups or fewer, nor when
// the prefixes would leave as many groups as before.
void drawing_merge_groups(drawing *d, size_t max_groups);

// Does the drawing hold anything to show?
inline bool drawing_empty(const drawing &d) {
    return d.string_group.empty() && d.faces.face_count == 0 && d.points.xyz.empty();
}
