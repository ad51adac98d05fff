// Smooth normals by position with an angle limit, in three passes over plain arrays:
// face normals, the corners welded by position (generic/utils/shared_vertices), and the
// averages. Every pass runs on threads but the copies made along sharp edges.
// NOTE: every sum is made in the order of the faces in the list, whatever the threads, so
// the normals come out the same bits on any machine and any count of cores.
#include "loaders/meshes/mesh_normals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "generic/utils/shared_vertices.h"
#include "loaders/meshes/mesh_chunks.h"

namespace {

// Has the vertex no normal yet (all three components zero)?
bool missing(const mesh_data &mesh, uint32_t v) {
    const float *n = &mesh.normals[3 * (size_t)v];
    return n[0] == 0 && n[1] == 0 && n[2] == 0;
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

// A face's area normal made unit, (0, 0, 0) for a face of no area. NOTE: made again
// wherever it is wanted rather than kept: the same operations give the same bits, and a
// second array as large as the areas costs more in fresh pages than the divisions do.
void unit_of(const double *area, double out[3]) {
    double length = std::sqrt(area[0] * area[0] + area[1] * area[1] + area[2] * area[2]);
    for (int c = 0; c < 3; c++)
        out[c] = length > 0 ? area[c] / length : 0;
}

// A hash of a position's three doubles (as bits), to share the positions out among the
// welds on the threads.
uint64_t position_hash(const double *p) {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (int k = 0; k < 3; k++) {
        uint64_t bits;
        std::memcpy(&bits, &p[k], sizeof bits);
        h = (h ^ bits) * 0xd6e8feb86659fd93ull;
        h ^= h >> 32;
    }
    return h;
}

// The vertices marked in needs grouped by position, their three doubles equal bit for bit
// (six floats; -0 and 0 are apart): the group of each in weld, the count of groups
// returned. NOTE: the positions are shared out by a hash of them among a set of
// shared_vertices per thread, each welded on its thread (equal positions go to the same
// set, so they meet); the groups are numbered set after set. A set short of memory leaves
// the vertices it could not weld a group each, as in a file that repeats no position.
uint32_t weld_positions(const mesh_data &mesh, const std::vector<uint8_t> &needs,
                        std::vector<uint32_t> *weld) {
    const size_t vertices = needs.size();
    if (mesh.distinct_positions) {
        uint32_t groups = 0;
        for (size_t v = 0; v < vertices; v++)
            if (needs[v]) (*weld)[v] = groups++;
        return groups;
    }
    const size_t sets = vertices < 65536 ? 1 : mesh_thread_count();
    std::vector<uint8_t> set_of(vertices, 0);
    if (sets > 1)
        mesh_parallel_for(vertices, [&](size_t begin, size_t end) {
            for (size_t v = begin; v < end; v++)
                if (needs[v]) set_of[v] = (uint8_t)(position_hash(&mesh.xyz[3 * v]) % sets);
        });
    // The vertices of each set, in ascending order.
    std::vector<std::vector<uint32_t>> members(sets);
    for (size_t v = 0; v < vertices; v++)
        if (needs[v]) members[set_of[v]].push_back((uint32_t)v);
    std::vector<uint8_t>().swap(set_of);
    std::vector<shared_vertices> welded(sets);
    std::vector<long> done(sets, 0);
    mesh_parallel_for(
        sets,
        [&](size_t begin, size_t end) {
            for (size_t s = begin; s < end; s++) {
                const std::vector<uint32_t> &list = members[s];
                welded[s] = shared_vertices_start(6);
                std::unique_ptr<float[]> records(new (std::nothrow) float[6 * list.size() + 1]);
                if (!records) continue;
                for (size_t k = 0; k < list.size(); k++)
                    std::memcpy(&records[6 * k], &mesh.xyz[3 * (size_t)list[k]], 6 * sizeof(float));
                shared_vertices_add_many(&welded[s], records.get(), (long)list.size());
                done[s] = welded[s].index_count;
            }
        },
        2);
    uint32_t groups = 0;
    for (size_t s = 0; s < sets; s++) {
        const std::vector<uint32_t> &list = members[s];
        for (long k = 0; k < done[s]; k++)
            (*weld)[list[k]] = groups + welded[s].indices[k];
        groups += (uint32_t)welded[s].count;
        for (size_t k = (size_t)done[s]; k < list.size(); k++)
            (*weld)[list[k]] = groups++;
        shared_vertices_free(&welded[s]);
    }
    return groups;
}

// The faces the normals are made from: those of three or more corners that touch a vertex
// without a normal, by their offsets in the face list. NOTE: where every face of the list
// is a triangle and each touches one (a mesh whose file gives no normals) the offsets are
// 4 f and are not kept.
struct face_set {
    std::vector<size_t> at; // the offsets, when not 4 f
    size_t count = 0;
    bool triangles = false; // face f is at 4 f

    size_t offset(size_t f) const { return triangles ? 4 * f : at[f]; }
};

// The faces that touch a vertex without a normal, and those vertices marked in needs.
face_set faces_needing(const mesh_data &mesh, std::vector<uint8_t> *needs) {
    const std::vector<uint32_t> &faces = mesh.faces;
    face_set set;
    if (faces.size() % 4 == 0) {
        int other = 0;
        mesh_parallel_for(faces.size() / 4, [&](size_t begin, size_t end) {
            for (size_t f = begin; f < end; f++)
                if (faces[4 * f] != 3) {
                    __atomic_store_n(&other, 1, __ATOMIC_RELAXED);
                    break;
                }
        });
        set.triangles = !other;
    }
    if (set.triangles) {
        set.count = faces.size() / 4;
    } else {
        set.at.reserve(faces.size() / 4);
        for (size_t at = 0; at < faces.size(); at += 1 + faces[at])
            if (faces[at] >= 3) set.at.push_back(at);
        set.count = set.at.size();
    }
    std::vector<uint8_t> touches(set.count, 0);
    int all = 1;
    mesh_parallel_for(set.count, [&](size_t begin, size_t end) {
        bool every = true;
        for (size_t f = begin; f < end; f++) {
            const size_t at = set.offset(f);
            for (uint32_t k = 1; k <= faces[at]; k++)
                if (missing(mesh, faces[at + k])) {
                    // NOTE: threads may mark the same vertex at once; each writes 1.
                    __atomic_store_n(&(*needs)[faces[at + k]], (uint8_t)1, __ATOMIC_RELAXED);
                    touches[f] = 1;
                }
            every = every && touches[f];
        }
        if (!every) __atomic_store_n(&all, 0, __ATOMIC_RELAXED);
    });
    if (all) return set;
    std::vector<size_t> kept;
    for (size_t f = 0; f < set.count; f++)
        if (touches[f]) kept.push_back(set.offset(f));
    set.at.swap(kept);
    set.count = set.at.size();
    set.triangles = false;
    return set;
}

} // namespace

// Face normals, the weld, the faces at each position, then each vertex's average (or each
// corner's, the corners of a vertex that come out apart given vertices of their own).
static void fill_normals(mesh_data *mesh, double max_angle_degrees, bool by_corner) {
    const size_t vertices = mesh->xyz.size() / 3;
    if (mesh->normals.size() != 3 * vertices) mesh->normals.assign(3 * vertices, 0.0f);
    std::vector<uint8_t> needs(vertices, 0);
    const face_set faces = faces_needing(*mesh, &needs);
    if (faces.count == 0) return;
    // Each face's area normal (Newell).
    // NOTE: left unset until the threads write them, so that their pages are first
    // touched (and faulted in) on the threads, not all on this one.
    std::unique_ptr<double[]> area_room(new double[3 * faces.count]);
    double *const area = area_room.get();
    mesh_parallel_for(faces.count, [&](size_t begin, size_t end) {
        for (size_t f = begin; f < end; f++) {
            const size_t at = faces.offset(f);
            const uint32_t n = mesh->faces[at];
            const uint32_t *corner = &mesh->faces[at + 1];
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
            for (int c = 0; c < 3; c++)
                area[3 * f + c] = s[c];
        }
    });

    // Weld: the vertices that need a normal, grouped by position.
    std::vector<uint32_t> weld(vertices, 0);
    const uint32_t groups = weld_positions(*mesh, needs, &weld);

    // The faces at each position, in face order (a face once for each of its corners
    // there): counted, the counts made offsets, each corner's face put in its group's list
    // (in any order, on the threads), then each list sorted.
    std::vector<uint32_t> start(groups + 1, 0);
    mesh_parallel_for(faces.count, [&](size_t begin, size_t end) {
        for (size_t f = begin; f < end; f++) {
            const size_t at = faces.offset(f);
            for (uint32_t k = 1; k <= mesh->faces[at]; k++) {
                const uint32_t v = mesh->faces[at + k];
                if (needs[v]) __atomic_fetch_add(&start[weld[v] + 1], 1u, __ATOMIC_RELAXED);
            }
        }
    });
    for (uint32_t g = 0; g < groups; g++)
        start[g + 1] += start[g];
    std::unique_ptr<uint32_t[]> members(new uint32_t[start[groups]]);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        mesh_parallel_for(faces.count, [&](size_t begin, size_t end) {
            for (size_t f = begin; f < end; f++) {
                const size_t at = faces.offset(f);
                for (uint32_t k = 1; k <= mesh->faces[at]; k++) {
                    const uint32_t v = mesh->faces[at + k];
                    if (!needs[v]) continue;
                    members[__atomic_fetch_add(&fill[weld[v]], 1u, __ATOMIC_RELAXED)] = (uint32_t)f;
                }
            }
        });
    }
    mesh_parallel_for(groups, [&](size_t begin, size_t end) {
        for (size_t g = begin; g < end; g++)
            if (start[g + 1] - start[g] > 1) std::sort(&members[start[g]], &members[start[g + 1]]);
    });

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
            if (u) {
                double w[3];
                unit_of(&area[3 * (size_t)f], w);
                if ((w[0] * u[0] + w[1] * u[1] + w[2] * u[2]) / ul < limit) continue;
            }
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
        mesh_parallel_for(groups, [&](size_t begin, size_t end) {
            // NOTE: the units of a position's faces are made once, into room on the
            // thread for up to 64 (a longer list makes them again at each pair).
            double units[3 * 64];
            for (size_t g = begin; g < end; g++) {
                const uint32_t first = start[g], n = start[g + 1] - first;
                const bool kept = n <= 64;
                if (kept)
                    for (uint32_t i = 0; i < n; i++)
                        unit_of(&area[3 * (size_t)members[first + i]], &units[3 * i]);
                bool all = true;
                for (uint32_t i = 0; i < n && all; i++) {
                    double a_room[3], b_room[3];
                    if (!kept) unit_of(&area[3 * (size_t)members[first + i]], a_room);
                    const double *a = kept ? &units[3 * i] : a_room;
                    for (uint32_t j = i + 1; j < n && all; j++) {
                        if (!kept) unit_of(&area[3 * (size_t)members[first + j]], b_room);
                        const double *b = kept ? &units[3 * j] : b_room;
                        const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                        all = dot / length(a) >= limit && dot / length(b) >= limit;
                    }
                }
                // NOTE: a face with no area (unit 0) fails the test above against any
                // other, and alone it is checked here, so its corners go one by one.
                if (all && n == 1) {
                    double a[3];
                    unit_of(&area[3 * (size_t)members[first]], a);
                    all = a[0] != 0 || a[1] != 0 || a[2] != 0;
                }
                smooth[g] = all ? 1 : 0;
            }
        });
        mesh_parallel_for(vertices, [&](size_t begin, size_t end) {
            for (size_t v = begin; v < end; v++) {
                if (!needs[v] || !smooth[weld[v]]) continue;
                double sum[3];
                sum_at(weld[v], nullptr, 1, sum);
                put_unit(sum, &mesh->normals[3 * v]);
            }
        });
        // The faces with a corner to go one by one, found on the threads; then those
        // faces in order on this one, as the copies are numbered in face order.
        std::vector<uint8_t> sharp(faces.count, 0);
        mesh_parallel_for(faces.count, [&](size_t begin, size_t end) {
            for (size_t f = begin; f < end; f++) {
                const size_t at = faces.offset(f);
                for (uint32_t k = 1; k <= mesh->faces[at]; k++) {
                    const uint32_t v = mesh->faces[at + k];
                    if (needs[v] && !smooth[weld[v]]) sharp[f] = 1;
                }
            }
        });
        const bool colours = mesh->colours.size() == 3 * vertices;
        std::vector<uint8_t> set(vertices, 0);
        std::vector<uint32_t> next_copy;
        for (size_t f = 0; f < faces.count; f++) {
            if (!sharp[f]) continue;
            if (next_copy.empty()) next_copy.assign(vertices, UINT32_MAX);
            const size_t at = faces.offset(f);
            double u[3];
            unit_of(&area[3 * f], u);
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
                    mesh->distinct_positions = 0; // the copy is at its vertex's place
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

    // At each vertex the sum of its own faces' unit normals (in face order, a face once
    // for each corner the vertex has in it), the side the average must keep to; then the
    // average of the faces at its position within the angle of that. NOTE: the faces'
    // units are made once per vertex, into room on the thread for a position of up to 64
    // faces (a longer list makes them again), and summed as sum_at sums them.
    mesh_parallel_for(vertices, [&](size_t begin, size_t end) {
        double units[3 * 64];
        for (size_t v = begin; v < end; v++) {
            if (!needs[v]) continue;
            const uint32_t g = weld[v];
            const bool kept = start[g + 1] - start[g] <= 64;
            double r[3] = {0, 0, 0};
            uint32_t last = UINT32_MAX;
            for (uint32_t m = start[g]; m < start[g + 1]; m++) {
                const uint32_t f = members[m];
                double *w = &units[3 * (kept ? m - start[g] : 0)];
                unit_of(&area[3 * (size_t)f], w);
                if (f == last) continue;
                last = f;
                const size_t at = faces.offset(f);
                for (uint32_t k = 1; k <= mesh->faces[at]; k++)
                    if (mesh->faces[at + k] == (uint32_t)v)
                        for (int c = 0; c < 3; c++)
                            r[c] += w[c];
            }
            double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            if (!(rl > 0)) continue;
            double sum[3];
            if (!kept) {
                sum_at(g, r, rl, sum);
            } else {
                sum[0] = sum[1] = sum[2] = 0;
                last = UINT32_MAX;
                for (uint32_t m = start[g]; m < start[g + 1]; m++) {
                    const uint32_t f = members[m];
                    if (f == last) continue;
                    last = f;
                    const double *w = &units[3 * (m - start[g])];
                    if ((w[0] * r[0] + w[1] * r[1] + w[2] * r[2]) / rl < limit) continue;
                    for (int c = 0; c < 3; c++)
                        sum[c] += area[3 * (size_t)f + c];
                }
            }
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
