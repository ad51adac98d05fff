// Smooth normals by position with an angle limit, in three passes over plain arrays:
// face normals, the corners welded by position (a sort), and the averages.
#include "loaders/mesh_normals.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A vertex that needs a normal, with its position for the weld.
struct weld_entry {
    double x, y, z;
    uint32_t vertex;
};

// Order by x, then y, then z: equal positions end up side by side.
bool position_less(const weld_entry &a, const weld_entry &b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

// Has the vertex no normal yet (all three components zero)?
bool missing(const mesh_data &mesh, uint32_t v) {
    const float *n = &mesh.normals[3 * (size_t)v];
    return n[0] == 0 && n[1] == 0 && n[2] == 0;
}

} // namespace

// Face normals, the weld, the faces at each position, then each vertex's average.
void mesh_fill_normals(mesh_data *mesh, double max_angle_degrees) {
    const size_t vertices = mesh->xyz.size() / 3;
    if (mesh->normals.size() != 3 * vertices) mesh->normals.assign(3 * vertices, 0.0f);
    // Faces of three or more corners that touch a vertex without a normal.
    std::vector<size_t> face_at;    // offset of each such face in mesh->faces
    std::vector<double> area, unit; // its area normal (Newell) and that made unit
    std::vector<char> needs(vertices, 0);
    for (size_t at = 0; at < mesh->faces.size(); at += 1 + mesh->faces[at]) {
        uint32_t n = mesh->faces[at];
        if (n < 3) continue;
        const uint32_t *corner = &mesh->faces[at + 1];
        bool any = false;
        for (uint32_t k = 0; k < n; k++)
            if (missing(*mesh, corner[k])) {
                needs[corner[k]] = 1;
                any = true;
            }
        if (!any) continue;
        // NOTE: relative to the first corner, so that mine-grid coordinates do not
        // swamp the small differences.
        const double *o = &mesh->xyz[3 * (size_t)corner[0]];
        double s[3] = {0, 0, 0};
        for (uint32_t k = 0; k < n; k++) {
            const double *a = &mesh->xyz[3 * (size_t)corner[k]];
            const double *b = &mesh->xyz[3 * (size_t)corner[(k + 1) % n]];
            double ax = a[0] - o[0], ay = a[1] - o[1], az = a[2] - o[2];
            double bx = b[0] - o[0], by = b[1] - o[1], bz = b[2] - o[2];
            s[0] += (ay - by) * (az + bz);
            s[1] += (az - bz) * (ax + bx);
            s[2] += (ax - bx) * (ay + by);
        }
        double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        face_at.push_back(at);
        for (int c = 0; c < 3; c++) {
            area.push_back(s[c]);
            unit.push_back(length > 0 ? s[c] / length : 0);
        }
    }
    if (face_at.empty()) return;

    // Weld: vertices that need a normal, grouped by equal position.
    std::vector<weld_entry> order;
    for (size_t v = 0; v < vertices; v++)
        if (needs[v])
            order.push_back(
                {mesh->xyz[3 * v], mesh->xyz[3 * v + 1], mesh->xyz[3 * v + 2], (uint32_t)v});
    std::sort(order.begin(), order.end(), position_less);
    std::vector<uint32_t> weld(vertices, 0);
    uint32_t groups = 0;
    for (size_t k = 0; k < order.size(); k++) {
        if (k > 0 && position_less(order[k - 1], order[k])) groups++;
        weld[order[k].vertex] = groups;
    }
    if (!order.empty()) groups++;

    // The faces at each position (a count, then offsets, then the lists), and at each
    // vertex the sum of its own faces' unit normals, the side the average must keep to.
    std::vector<uint32_t> start(groups + 1, 0);
    std::vector<double> own(3 * vertices, 0.0);
    for (size_t f = 0; f < face_at.size(); f++) {
        size_t at = face_at[f];
        for (uint32_t k = 1; k <= mesh->faces[at]; k++) {
            uint32_t v = mesh->faces[at + k];
            if (!needs[v]) continue;
            start[weld[v] + 1]++;
            for (int c = 0; c < 3; c++)
                own[3 * (size_t)v + c] += unit[3 * f + c];
        }
    }
    for (uint32_t g = 0; g < groups; g++)
        start[g + 1] += start[g];
    std::vector<uint32_t> fill(start.begin(), start.end() - 1), members(start[groups]);
    for (size_t f = 0; f < face_at.size(); f++) {
        size_t at = face_at[f];
        for (uint32_t k = 1; k <= mesh->faces[at]; k++) {
            uint32_t v = mesh->faces[at + k];
            if (needs[v]) members[fill[weld[v]]++] = (uint32_t)f;
        }
    }

    const double limit = std::cos(max_angle_degrees * M_PI / 180.0);
    for (size_t v = 0; v < vertices; v++) {
        if (!needs[v]) continue;
        const double *r = &own[3 * v];
        double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (!(rl > 0)) continue;
        double sum[3] = {0, 0, 0};
        uint32_t g = weld[v];
        uint32_t last = UINT32_MAX;
        for (uint32_t m = start[g]; m < start[g + 1]; m++) {
            uint32_t f = members[m];
            if (f == last) continue; // a face that touches the position twice counts once
            last = f;
            const double *u = &unit[3 * (size_t)f];
            if ((u[0] * r[0] + u[1] * r[1] + u[2] * r[2]) / rl < limit) continue;
            for (int c = 0; c < 3; c++)
                sum[c] += area[3 * (size_t)f + c];
        }
        double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        if (!(length > 0)) continue;
        for (int c = 0; c < 3; c++)
            mesh->normals[3 * v + c] = (float)(sum[c] / length);
    }
}
