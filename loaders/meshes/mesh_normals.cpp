// Smooth normals by position with an angle limit, in three passes over plain arrays:
// face normals, the corners welded by position (a hash table), and the averages.
#include "loaders/meshes/mesh_normals.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A hash of a position's three doubles (as bits; -0 and 0 are told apart, which only
// splits a weld that a file would hardly rely on).
size_t position_hash(const double p[3]) {
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 3; k++) {
        uint64_t bits;
        std::memcpy(&bits, &p[k], sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
        h ^= h >> 29;
    }
    return (size_t)h;
}

// Exactly the same position?
bool same_position(const double a[3], const double b[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Has the vertex no normal yet (all three components zero)?
bool missing(const mesh_data &mesh, uint32_t v) {
    const float *n = &mesh.normals[3 * (size_t)v];
    return n[0] == 0 && n[1] == 0 && n[2] == 0;
}

// Runs work(begin, end) over 0 .. n in pieces on up to 16 threads (one piece for a small n).
template <typename F> void parallel_for(size_t n, F work) {
    size_t threads = std::thread::hardware_concurrency();
    threads = threads < 1 ? 1 : threads > 16 ? 16 : threads;
    if (n < 65536) threads = 1;
    if (threads == 1) {
        work((size_t)0, n);
        return;
    }
    std::vector<std::thread> running;
    for (size_t t = 0; t < threads; t++)
        running.emplace_back(work, n * t / threads, n * (t + 1) / threads);
    for (std::thread &t : running)
        t.join();
}

// The length of three doubles.
double length(const double *v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The unit of three doubles as floats, (0, 0, 0) for none.
void put_unit(const double sum[3], float *out) {
    double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (!(length > 0)) return;
    for (int c = 0; c < 3; c++)
        out[c] = (float)(sum[c] / length);
}

} // namespace

// Face normals, the weld, the faces at each position, then each vertex's average (or each
// corner's, the corners of a vertex that come out apart given vertices of their own).
static void fill_normals(mesh_data *mesh, double max_angle_degrees, bool by_corner) {
    const size_t vertices = mesh->xyz.size() / 3;
    if (mesh->normals.size() != 3 * vertices) mesh->normals.assign(3 * vertices, 0.0f);
    // Faces of three or more corners that touch a vertex without a normal.
    std::vector<size_t> face_at; // offset of each such face in mesh->faces
    face_at.reserve(mesh->faces.size() / 4);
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
        if (any) face_at.push_back(at);
    }
    if (face_at.empty()) return;
    // Each face's area normal (Newell) and that made unit.
    // NOTE: left unset until the threads write them, so that their pages are first
    // touched (and faulted in) on the threads, not all on this one.
    std::unique_ptr<double[]> area_room(new double[3 * face_at.size()]),
        unit_room(new double[3 * face_at.size()]);
    double *const area = area_room.get(), *const unit = unit_room.get();
    parallel_for(face_at.size(), [&](size_t begin, size_t end) {
        for (size_t f = begin; f < end; f++) {
            const uint32_t n = mesh->faces[face_at[f]];
            const uint32_t *corner = &mesh->faces[face_at[f] + 1];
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
            for (int c = 0; c < 3; c++) {
                area[3 * f + c] = s[c];
                unit[3 * f + c] = length > 0 ? s[c] / length : 0;
            }
        }
    });

    // Weld: vertices that need a normal, grouped by equal position through an
    // open-addressing table of the first vertex seen at each position.
    size_t needed = 0;
    for (size_t v = 0; v < vertices; v++)
        needed += needs[v] ? 1 : 0;
    size_t slots = 16;
    while (slots < 2 * needed)
        slots *= 2;
    std::vector<uint32_t> slot_vertex(slots, UINT32_MAX), slot_group(slots, 0);
    std::vector<uint32_t> weld(vertices, 0);
    uint32_t groups = 0;
    for (size_t v = 0; v < vertices; v++) {
        if (!needs[v]) continue;
        const double *p = &mesh->xyz[3 * v];
        size_t k = position_hash(p) & (slots - 1);
        while (slot_vertex[k] != UINT32_MAX &&
               !same_position(&mesh->xyz[3 * (size_t)slot_vertex[k]], p))
            k = (k + 1) & (slots - 1);
        if (slot_vertex[k] == UINT32_MAX) {
            slot_vertex[k] = (uint32_t)v;
            slot_group[k] = groups++;
        }
        weld[v] = slot_group[k];
    }
    std::vector<uint32_t>().swap(slot_vertex);
    std::vector<uint32_t>().swap(slot_group);

    // The faces at each position (a count, then offsets, then the lists).
    std::vector<uint32_t> start(groups + 1, 0);
    for (size_t f = 0; f < face_at.size(); f++) {
        size_t at = face_at[f];
        for (uint32_t k = 1; k <= mesh->faces[at]; k++) {
            uint32_t v = mesh->faces[at + k];
            if (needs[v]) start[weld[v] + 1]++;
        }
    }
    for (uint32_t g = 0; g < groups; g++)
        start[g + 1] += start[g];
    std::vector<uint32_t> members(start[groups]);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t f = 0; f < face_at.size(); f++) {
            size_t at = face_at[f];
            for (uint32_t k = 1; k <= mesh->faces[at]; k++) {
                uint32_t v = mesh->faces[at + k];
                if (needs[v]) members[fill[weld[v]]++] = (uint32_t)f;
            }
        }
    }

    const double limit = std::cos(max_angle_degrees * M_PI / 180.0);
    // The sum of the area normals of the faces at group g within the angle of direction
    // u of length ul (all of them for u nullptr), each face once.
    auto sum_at = [&](uint32_t g, const double *u, double ul, double sum[3]) {
        sum[0] = sum[1] = sum[2] = 0;
        uint32_t last = UINT32_MAX;
        for (uint32_t m = start[g]; m < start[g + 1]; m++) {
            uint32_t f = members[m];
            if (f == last) continue; // a face that touches the position twice counts once
            last = f;
            const double *w = &unit[3 * (size_t)f];
            if (u && (w[0] * u[0] + w[1] * u[1] + w[2] * u[2]) / ul < limit) continue;
            for (int c = 0; c < 3; c++)
                sum[c] += area[3 * (size_t)f + c];
        }
    };

    if (by_corner) {
        // The average at a corner of face f: the faces at its position within the angle
        // of f. Where all the faces at a position lie within the angle of each other
        // (most of a surface) every corner there gets the same, the average of them all,
        // made at once per vertex; elsewhere (along sharp edges) corner by corner, the
        // first corner of a vertex setting its normal, a later one that comes out the
        // same sharing it, one that differs taking (or making) a copy of the vertex.
        std::vector<uint8_t> smooth(groups, 0);
        parallel_for(groups, [&](size_t begin, size_t end) {
            for (size_t g = begin; g < end; g++) {
                bool all = true;
                for (uint32_t i = start[g]; i < start[g + 1] && all; i++)
                    for (uint32_t j = i + 1; j < start[g + 1] && all; j++) {
                        const double *a = &unit[3 * (size_t)members[i]];
                        const double *b = &unit[3 * (size_t)members[j]];
                        const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                        all = dot / length(a) >= limit && dot / length(b) >= limit;
                    }
                // NOTE: a face with no area (unit 0) fails the test above against any
                // other, and alone it is checked here, so its corners go one by one.
                if (all && start[g + 1] - start[g] == 1) {
                    const double *a = &unit[3 * (size_t)members[start[g]]];
                    all = a[0] != 0 || a[1] != 0 || a[2] != 0;
                }
                smooth[g] = all ? 1 : 0;
            }
        });
        parallel_for(vertices, [&](size_t begin, size_t end) {
            for (size_t v = begin; v < end; v++) {
                if (!needs[v] || !smooth[weld[v]]) continue;
                double sum[3];
                sum_at(weld[v], nullptr, 1, sum);
                put_unit(sum, &mesh->normals[3 * v]);
            }
        });
        const bool colours = mesh->colours.size() == 3 * vertices;
        std::vector<uint8_t> set(vertices, 0);
        std::vector<uint32_t> next_copy(vertices, UINT32_MAX);
        for (size_t f = 0; f < face_at.size(); f++) {
            const size_t at = face_at[f];
            const double *u = &unit[3 * f];
            for (uint32_t k = 1; k <= mesh->faces[at]; k++) {
                uint32_t v = mesh->faces[at + k];
                if (v >= vertices || !needs[v] || smooth[weld[v]]) continue;
                float normal[3] = {0, 0, 0};
                if (u[0] != 0 || u[1] != 0 || u[2] != 0) {
                    double sum[3];
                    sum_at(weld[v], u, length(u), sum);
                    put_unit(sum, normal);
                }
                if (!set[v]) {
                    set[v] = 1;
                    for (int c = 0; c < 3; c++)
                        mesh->normals[3 * (size_t)v + c] = normal[c];
                    continue;
                }
                uint32_t found = v, previous = v;
                while (found != UINT32_MAX &&
                       std::memcmp(&mesh->normals[3 * (size_t)found], normal, sizeof normal) != 0) {
                    previous = found;
                    found = next_copy[found];
                }
                if (found == UINT32_MAX) {
                    found = (uint32_t)(mesh->xyz.size() / 3);
                    next_copy[previous] = found;
                    next_copy.push_back(UINT32_MAX);
                    for (int c = 0; c < 3; c++) {
                        mesh->xyz.push_back(mesh->xyz[3 * (size_t)v + c]);
                        mesh->normals.push_back(normal[c]);
                        if (colours) mesh->colours.push_back(mesh->colours[3 * (size_t)v + c]);
                    }
                }
                mesh->faces[at + k] = found;
            }
        }
        return;
    }

    // At each vertex the sum of its own faces' unit normals, the side the average must
    // keep to.
    std::vector<double> own(3 * vertices, 0.0);
    for (size_t f = 0; f < face_at.size(); f++) {
        size_t at = face_at[f];
        for (uint32_t k = 1; k <= mesh->faces[at]; k++) {
            uint32_t v = mesh->faces[at + k];
            if (!needs[v]) continue;
            for (int c = 0; c < 3; c++)
                own[3 * (size_t)v + c] += unit[3 * f + c];
        }
    }
    parallel_for(vertices, [&](size_t begin, size_t end) {
        for (size_t v = begin; v < end; v++) {
            if (!needs[v]) continue;
            const double *r = &own[3 * v];
            double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            if (!(rl > 0)) continue;
            double sum[3];
            sum_at(weld[v], r, rl, sum);
            put_unit(sum, &mesh->normals[3 * v]);
        }
    });
}

void mesh_fill_normals(mesh_data *mesh, double max_angle_degrees) {
    fill_normals(mesh, max_angle_degrees, false);
}

void mesh_fill_corner_normals(mesh_data *mesh, double max_angle_degrees) {
    fill_normals(mesh, max_angle_degrees, true);
}
