// Normals made on threads are the normals made before, bit for bit: the serial way they
// were made (kept here as it was, the reference) and mesh_fill_normals and
// mesh_fill_corner_normals give the same vertices, normals, colours and faces on real
// files (the sample pit, CGAL's meshes of curved and sharp faces, quads, a sphere in PLY
// and in STL), on each stacked many times over itself (every position shared by many
// vertices) and laid out side by side (large enough for the threads), with no normals
// and with half of them given. (The STL's vertices, welded by the reader, are told to be
// at distinct places, which the normals then take as their weld.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "loaders/meshes/mesh_import.h"
#include "loaders/meshes/mesh_normals.h"

// The normals as they were made before they were made on threads.
namespace reference {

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

// Runs work over 0 .. n. NOTE: the threads of before each wrote a part of their own, so
// the reference runs it on this thread alone.
template <typename F> void parallel_for(size_t n, F work) {
    work((size_t)0, n);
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

// Face normals, the weld, the faces at each position, then each vertex's average (or each
// corner's, the corners of a vertex that come out apart given vertices of their own).
void reference_fill(mesh_data *mesh, double max_angle_degrees, bool by_corner) {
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

} // namespace reference

namespace {

// Are two arrays the same bits?
template <typename T> bool same_bits(const std::vector<T> &a, const std::vector<T> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0);
}

// The mesh repeated copies times: at the same place (stacked) or each moved along x by
// its width (side by side).
mesh_data repeated(const mesh_data &mesh, int copies, bool stacked) {
    mesh_data out = mesh;
    // NOTE: an STL's vertices are at distinct places, which stacked copies are not.
    if (stacked) out.distinct_positions = 0;
    out.xyz.clear();
    out.normals.clear();
    out.colours.clear();
    out.faces.clear();
    const size_t vertices = mesh.xyz.size() / 3;
    double low = 1e300, high = -1e300;
    for (size_t v = 0; v < vertices; v++) {
        low = std::fmin(low, mesh.xyz[3 * v]);
        high = std::fmax(high, mesh.xyz[3 * v]);
    }
    for (int c = 0; c < copies; c++) {
        const uint32_t base = (uint32_t)(out.xyz.size() / 3);
        for (size_t v = 0; v < vertices; v++) {
            out.xyz.push_back(mesh.xyz[3 * v] + (stacked ? 0 : c * (high - low + 1)));
            out.xyz.push_back(mesh.xyz[3 * v + 1]);
            out.xyz.push_back(mesh.xyz[3 * v + 2]);
        }
        out.normals.insert(out.normals.end(), mesh.normals.begin(), mesh.normals.end());
        out.colours.insert(out.colours.end(), mesh.colours.begin(), mesh.colours.end());
        for (size_t at = 0; at < mesh.faces.size(); at += 1 + mesh.faces[at]) {
            out.faces.push_back(mesh.faces[at]);
            for (uint32_t k = 1; k <= mesh.faces[at]; k++)
                out.faces.push_back(base + mesh.faces[at + k]);
        }
    }
    return out;
}

TEST(MeshNormals, OnThreadsTheSameBitsAsMadeBefore) {
    const char *files[] = {"samples/pit.obj", "tests/loaders/data/cgal-joint.off",
                           "tests/loaders/data/cgal-cube-quad.off",
                           "tests/loaders/data/cgal-sphere.ply",
                           "tests/loaders/data/cgal-sphere.stl"};
    for (const char *file : files) {
        mesh_data loaded;
        load_error error;
        const std::string path = std::string(ORV_SOURCE_DIR) + "/" + file;
        ASSERT_TRUE(load_mesh(path.c_str(), &loaded, &error)) << format_load_error(error);
        // The record as the loader hands it to the normals: none made yet.
        std::fill(loaded.normals.begin(), loaded.normals.end(), 0.0f);
        const size_t faces = loaded.face_count;
        const struct {
            const char *name;
            mesh_data mesh;
        } shapes[] = {
            {"as read", loaded},
            {"stacked", repeated(loaded, 7, true)},
            {"side by side", repeated(loaded, 1 + (int)(300000 / (faces + 1)), false)},
        };
        for (const auto &shape : shapes)
            for (bool half : {false, true})
                for (bool by_corner : {false, true}) {
                    SCOPED_TRACE(std::string(file) + ", " + shape.name +
                                 (half ? ", half the normals given" : "") +
                                 (by_corner ? ", by corner" : ", by vertex"));
                    mesh_data mine = shape.mesh, before = shape.mesh;
                    if (half) {
                        // Every other vertex with a normal of the file's, which both leave.
                        mine.normals.resize(mine.xyz.size(), 0.0f);
                        for (size_t v = 0; v < mine.xyz.size() / 3; v += 2)
                            mine.normals[3 * v + 2] = 1;
                        before.normals = mine.normals;
                    }
                    if (by_corner)
                        mesh_fill_corner_normals(&mine, MESH_SMOOTHING_ANGLE_DEGREES);
                    else
                        mesh_fill_normals(&mine, MESH_SMOOTHING_ANGLE_DEGREES);
                    reference::reference_fill(&before, MESH_SMOOTHING_ANGLE_DEGREES, by_corner);
                    ASSERT_FALSE(mine.normals.empty());
                    EXPECT_TRUE(same_bits(mine.xyz, before.xyz));
                    EXPECT_TRUE(same_bits(mine.normals, before.normals));
                    EXPECT_TRUE(same_bits(mine.colours, before.colours));
                    EXPECT_TRUE(same_bits(mine.faces, before.faces));
                }
    }
}

} // namespace
