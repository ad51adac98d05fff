// The drawing record's building steps, shared by the DXF, Surpac and GOCAD loaders.
#include "loaders/drawings/drawing.h"

#include <cctype>
#include <cstring>
#include <cmath>
#include <limits>
#include <map>

#include "loaders/meshes/mesh_normals.h"

// Builds a drawing as parallel arrays, where a string or face appends its group, colour and extent
// together so that one index reaches them all. Callers get a group index here first, then begin a
// string, add its vertices and end it, or append faces with their own corners or over vertices
// added before. drawing_finish needs the geometry complete, since it sizes normals and colours by
// the vertex count. Merging rewrites the stored group indices.
int drawing_group_index(drawing *d, const std::string &name) {
    for (size_t k = 0; k < d->groups.size(); k++)
        if (d->groups[k].name == name) return (int)k;
    drawing_group g;
    g.name = name;
    d->groups.push_back(g);
    return (int)d->groups.size() - 1;
}

void drawing_begin_string(drawing *d, int group, const float *rgb) {
    if (d->starts.empty()) d->starts.push_back(0);
    d->string_group.push_back(group);
    for (int k = 0; k < 3; k++)
        d->string_rgb.push_back(rgb ? rgb[k] : -1.0f);
    // The new string starts empty, its end equal to its start: after a string of 3 vertices,
    // starts goes from {0, 3} to {0, 3, 3}, and two more vertices make it {0, 3, 5}.
    d->starts.push_back(d->xyz.size() / 3);
}

void drawing_add_vertex(drawing *d, double x, double y, double z, const double *values) {
    d->xyz.insert(d->xyz.end(), {x, y, z});
    // The row width is read at each vertex, so value_names must be complete before the first one
    // or the rows lose their alignment.
    for (size_t k = 0; k < d->value_names.size(); k++)
        d->values.push_back(values ? values[k] : std::numeric_limits<double>::quiet_NaN());
    // Moves the end of the last string, so one must have been begun.
    d->starts.back() = d->xyz.size() / 3;
}

void drawing_end_string(drawing *d) {
    if (d->string_group.empty()) return;
    size_t first = d->starts[d->starts.size() - 2], end = d->starts.back();
    if (end - first >= 2) return;
    // With starts {0, 3, 4} the last string has one vertex: xyz is cut back to 9 numbers and
    // starts to {0, 3}.
    d->xyz.resize(first * 3);
    d->values.resize(first * d->value_names.size());
    d->starts.pop_back();
    d->string_group.pop_back();
    d->string_rgb.resize(d->string_rgb.size() - 3);
    // Drops the lone leading 0, so starts is empty whenever there are no strings.
    if (d->string_group.empty()) d->starts.clear();
}

void drawing_add_face(drawing *d, const double *corners, size_t count, int group, const float *rgb,
                      const double *values) {
    if (count < 3) return;
    mesh_data &m = d->faces;
    const size_t width = d->face_value_names.size();
    uint32_t first = (uint32_t)(m.xyz.size() / 3);
    // Each face is stored as its count and then its indices: a triangle added after 4 vertices
    // appends 3, 4, 5, 6.
    m.faces.push_back((uint32_t)count);
    for (size_t c = 0; c < count; c++) {
        m.xyz.insert(m.xyz.end(), corners + 3 * c, corners + 3 * c + 3);
        m.faces.push_back(first + (uint32_t)c);
        for (size_t k = 0; k < width; k++)
            d->face_values.push_back(values ? values[c * width + k]
                                            : std::numeric_limits<double>::quiet_NaN());
    }
    m.face_count++;
    if (count == 3) m.triangle_count++;
    d->face_group.push_back(group);
    for (int k = 0; k < 3; k++)
        d->face_rgb.push_back(rgb ? rgb[k] : -1.0f);
}

uint32_t drawing_add_face_vertices(drawing *d, const double *xyz, size_t count,
                                   const double *values) {
    mesh_data &m = d->faces;
    const size_t width = d->face_value_names.size();
    uint32_t first = (uint32_t)(m.xyz.size() / 3);
    m.xyz.insert(m.xyz.end(), xyz, xyz + 3 * count);
    if (values)
        d->face_values.insert(d->face_values.end(), values, values + count * width);
    else
        d->face_values.resize(d->face_values.size() + count * width,
                              std::numeric_limits<double>::quiet_NaN());
    return first;
}

void drawing_add_indexed_face(drawing *d, const uint32_t *corners, size_t count, int group,
                              const float *rgb) {
    if (count < 3) return;
    mesh_data &m = d->faces;
    m.faces.push_back((uint32_t)count);
    // Indices are copied unchecked; each must be below the vertex count by the time drawing_finish
    // runs.
    m.faces.insert(m.faces.end(), corners, corners + count);
    m.face_count++;
    if (count == 3) m.triangle_count++;
    d->face_group.push_back(group);
    for (int k = 0; k < 3; k++)
        d->face_rgb.push_back(rgb ? rgb[k] : -1.0f);
}

bool drawing_string_colour(const drawing &d, size_t k, float rgb[3]) {
    const float *own = &d.string_rgb[3 * k];
    const drawing_group &g = d.groups[(size_t)d.string_group[k]];
    // A negative red marks a missing own colour.
    if (own[0] < 0 && !g.has_colour) return false;
    for (int c = 0; c < 3; c++)
        rgb[c] = own[0] < 0 ? g.rgb[c] : own[c];
    return true;
}

void drawing_finish(drawing *d) {
    mesh_data &m = d->faces;
    m.file = d->file;
    d->points.file = d->file;
    if (m.face_count == 0) return;
    m.normals.assign(m.xyz.size(), 0.0f);
    mesh_fill_normals(&m, MESH_SMOOTHING_ANGLE_DEGREES);
    bool coloured = true;
    for (size_t f = 0; f < d->face_group.size(); f++)
        coloured =
            coloured && (d->face_rgb[3 * f] >= 0 || d->groups[(size_t)d->face_group[f]].has_colour);
    // Colours cover the whole mesh, so a single face without one leaves them all unset.
    if (!coloured) return;
    m.colours.assign(m.xyz.size(), 0.0f);
    size_t at = 0;
    for (size_t f = 0; f < d->face_group.size(); f++) {
        const drawing_group &g = d->groups[(size_t)d->face_group[f]];
        const float *own = &d->face_rgb[3 * f];
        // at stands on a face's count; a triangle at 0 puts the next face at 4. On a shared vertex
        // the last face's colour stays.
        uint32_t n = m.faces[at];
        for (uint32_t c = 0; c < n; c++)
            for (int k = 0; k < 3; k++)
                m.colours[3 * m.faces[at + 1 + c] + (size_t)k] = own[0] < 0 ? g.rgb[k] : own[k];
        at += 1 + n;
    }
}

namespace {

std::string name_prefix(const std::string &name) {
    size_t k = 0;
    while (k < name.size() && !std::strchr("_-./ ", name[k]) &&
           !std::isdigit((unsigned char)name[k]))
        k++;
    // "PIT_01" gives "PIT", while "0" or "_A" would give nothing and so keeps its whole name.
    return k == 0 ? name : name.substr(0, k);
}

} // namespace

void drawing_merge_groups(drawing *d, size_t max_groups) {
    if (d->groups.size() <= max_groups) return;
    std::vector<drawing_group> merged;
    std::map<std::string, int> index;
    std::vector<int> to(d->groups.size());
    for (size_t k = 0; k < d->groups.size(); k++) {
        std::string prefix = name_prefix(d->groups[k].name);
        auto found = index.find(prefix);
        if (found == index.end()) {
            drawing_group g = d->groups[k];
            g.name = prefix;
            found = index.emplace(prefix, (int)merged.size()).first;
            merged.push_back(g);
        }
        to[k] = found->second;
    }
    // Equal sizes mean no two names shared a prefix, so the full names stay.
    if (merged.size() == d->groups.size()) return;
    // Indices must be remapped along with groups, or they would point at the wrong group or past
    // the end.
    for (int &g : d->string_group)
        g = to[(size_t)g];
    for (int &g : d->face_group)
        g = to[(size_t)g];
    for (int &g : d->point_group)
        g = to[(size_t)g];
    d->groups = std::move(merged);
}
