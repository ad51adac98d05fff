// Facets welded into shared vertices through shared_vertices, on threads: each corner's
// record (its position's three doubles as six floats, then its colour) goes by a hash of
// it to one of a fixed count of sets, each set welded on a thread of its own (equal
// corners meet in the same set); the vertices are then numbered in the order their first
// corner comes, as one weld of every corner in turn would number them.
#include "loaders/meshes/mesh_facets.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "generic/utils/shared_vertices.h"
#include "loaders/meshes/mesh_chunks.h"
#include "loaders/meshes/mesh_read.h"

namespace {

// Sets the corners are shared out among. NOTE: a fixed count, not the machine's cores,
// so that any machine gives the same record (it does anyway, by the numbering at the end;
// the count only sets how much can run at once).
constexpr size_t SETS = 16;
// Corners of a set's records welded at a time.
constexpr size_t BATCH = 1 << 14;

// The floats of one corner's record.
size_t record_floats(bool coloured) {
    return coloured ? 9 : 6;
}

// Does the facet's own normal point against its winding (b - a) x (c - a)? Only a sound
// normal says so: finite and not (0, 0, 0).
bool against_winding(const double p[9], const float *normal) {
    for (int k = 0; k < 3; k++)
        if (!std::isfinite(normal[k])) return false;
    if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) return false;
    const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    return w[0] * normal[0] + w[1] * normal[1] + w[2] * normal[2] < 0;
}

// The records of facet f's corners, in the order the face takes them (two swapped where
// the facet is turned); whether it is turned.
bool facet_records(const facet_source *source, size_t f, float records[27]) {
    double corners[9];
    float normal[3] = {0, 0, 0}, colour[3] = {0, 0, 0};
    source->facet(source->context, f, corners, normal, colour);
    // NOTE: the second and third corners swapped turn the winding over.
    static const int kept[3] = {0, 1, 2}, turned[3] = {0, 2, 1};
    const int *order = against_winding(corners, normal) ? turned : kept;
    const size_t floats = record_floats(source->coloured);
    for (int k = 0; k < 3; k++) {
        std::memcpy(records + floats * k, &corners[3 * order[k]], 3 * sizeof(double));
        if (source->coloured) std::memcpy(records + floats * k + 6, colour, 3 * sizeof(float));
    }
    return order == turned;
}

// The set of a record, by a hash of its bits.
uint8_t set_of(const float *record, size_t floats) {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (size_t k = 0; k < floats; k++) {
        uint32_t word;
        std::memcpy(&word, record + k, sizeof word);
        h = (h ^ word) * 0xd6e8feb86659fd93ull;
        h ^= h >> 32;
    }
    return (uint8_t)(h % SETS);
}

} // namespace

bool mesh_weld_facets(const facet_source *source, mesh_data *mesh) {
    const size_t facets = source->count, corners = 3 * facets;
    const size_t floats = record_floats(source->coloured);
    // Each facet's turn and each corner's set, on threads by pieces of the facets, with
    // the corners of each set in each piece counted.
    const size_t pieces = facets < 4096 ? 1 : 16;
    std::vector<uint8_t> set(corners), turned(facets);
    std::vector<size_t> place(pieces * SETS, 0); // a piece's first corner in each set's list
    mesh_parallel_for(
        pieces,
        [&](size_t begin, size_t end) {
            float records[27];
            for (size_t p = begin; p < end; p++)
                for (size_t f = facets * p / pieces; f < facets * (p + 1) / pieces; f++) {
                    turned[f] = facet_records(source, f, records) ? 1 : 0;
                    for (size_t k = 0; k < 3; k++) {
                        const uint8_t s = set_of(records + floats * k, floats);
                        set[3 * f + k] = s;
                        place[p * SETS + s]++;
                    }
                }
        },
        2);
    // The corners of each set in order, set after set.
    std::vector<size_t> set_start(SETS + 1, 0);
    for (size_t s = 0, sum = 0; s < SETS; s++) {
        set_start[s] = sum;
        for (size_t p = 0; p < pieces; p++) {
            const size_t n = place[p * SETS + s];
            place[p * SETS + s] = sum;
            sum += n;
        }
        set_start[s + 1] = sum;
    }
    std::vector<uint32_t> order(corners);
    mesh_parallel_for(
        pieces,
        [&](size_t begin, size_t end) {
            for (size_t p = begin; p < end; p++) {
                size_t *at = &place[p * SETS];
                for (size_t c = 3 * (facets * p / pieces); c < 3 * (facets * (p + 1) / pieces); c++)
                    order[at[set[c]]++] = (uint32_t)c;
            }
        },
        2);
    std::vector<uint8_t>().swap(set);
    // Each set welded on a thread, its corners in order.
    std::vector<shared_vertices> sets(SETS);
    std::vector<int> welded(SETS, 0);
    mesh_parallel_for(
        SETS,
        [&](size_t begin, size_t end) {
            static const int swapped[3] = {0, 2, 1};
            for (size_t s = begin; s < end; s++) {
                sets[s] = shared_vertices_start((int)floats);
                std::vector<float> batch;
                batch.reserve(BATCH * floats + 9);
                int ok = 1;
                for (size_t i = set_start[s]; i < set_start[s + 1] && ok; i++) {
                    const size_t c = order[i], f = c / 3;
                    const int k = turned[f] ? swapped[c % 3] : (int)(c % 3);
                    double point[3];
                    float colour[3] = {0, 0, 0}, record[9];
                    source->corner(source->context, f, k, point, colour);
                    std::memcpy(record, point, sizeof point);
                    if (source->coloured) std::memcpy(record + 6, colour, sizeof colour);
                    batch.insert(batch.end(), record, record + floats);
                    if (batch.size() >= BATCH * floats) {
                        ok = shared_vertices_add_many(&sets[s], batch.data(),
                                                      (long)(batch.size() / floats));
                        batch.clear();
                    }
                }
                if (ok && !batch.empty())
                    ok = shared_vertices_add_many(&sets[s], batch.data(),
                                                  (long)(batch.size() / floats));
                welded[s] = ok;
            }
        },
        2);
    bool ok = true;
    size_t total = 0;
    std::vector<size_t> base(SETS);
    for (size_t s = 0; s < SETS; s++) {
        ok = ok && welded[s];
        base[s] = total;
        total += (size_t)sets[s].count;
    }
    if (ok && (total >= UINT32_MAX || corners >= UINT32_MAX)) ok = false;
    // The vertices numbered in the order their first corner comes, on threads: each
    // corner's vertex by its set (its place among its set's corners counted per piece of
    // the corners first), the first corner of each vertex, then the vertices numbered by
    // the count of first corners before theirs.
    if (ok) {
        std::vector<uint32_t> vertex(corners), first(total, UINT32_MAX);
        mesh_parallel_for(
            SETS,
            [&](size_t begin, size_t end) {
                for (size_t s = begin; s < end; s++)
                    for (size_t i = set_start[s]; i < set_start[s + 1]; i++) {
                        const uint32_t c = order[i];
                        const uint32_t v = (uint32_t)(base[s] + sets[s].indices[i - set_start[s]]);
                        vertex[c] = v;
                        // NOTE: a vertex's corners are all in its set, met in order here.
                        if (first[v] == UINT32_MAX) first[v] = c;
                    }
            },
            2);
        std::vector<uint32_t>().swap(order);
        // Whether each corner is its vertex's first, counted per piece, then summed.
        std::vector<uint32_t> firsts(pieces + 1, 0);
        mesh_parallel_for(
            pieces,
            [&](size_t begin, size_t end) {
                for (size_t p = begin; p < end; p++)
                    for (size_t c = corners * p / pieces; c < corners * (p + 1) / pieces; c++)
                        firsts[p + 1] += first[vertex[c]] == (uint32_t)c;
            },
            2);
        for (size_t p = 0; p < pieces; p++)
            firsts[p + 1] += firsts[p];
        std::vector<uint32_t> number(total);
        mesh->faces.resize(4 * facets);
        mesh_parallel_for(
            pieces,
            [&](size_t begin, size_t end) {
                for (size_t p = begin; p < end; p++) {
                    uint32_t next = firsts[p];
                    for (size_t c = corners * p / pieces; c < corners * (p + 1) / pieces; c++)
                        if (first[vertex[c]] == (uint32_t)c) number[vertex[c]] = next++;
                }
            },
            2);
        mesh_parallel_for(
            facets,
            [&](size_t begin, size_t end) {
                for (size_t f = begin; f < end; f++) {
                    mesh->faces[4 * f] = 3;
                    for (size_t k = 0; k < 3; k++)
                        mesh->faces[4 * f + 1 + k] = number[vertex[3 * f + k]];
                }
            },
            65536);
        mesh->face_count = mesh->triangle_count = facets;
        mesh->xyz.resize(3 * total);
        if (source->coloured) mesh->colours.resize(3 * total);
        mesh_parallel_for(
            SETS,
            [&](size_t begin, size_t end) {
                for (size_t s = begin; s < end; s++)
                    for (long v = 0; v < sets[s].count; v++) {
                        const float *record = sets[s].data + floats * (size_t)v;
                        const size_t to = number[base[s] + (size_t)v];
                        std::memcpy(&mesh->xyz[3 * to], record, 3 * sizeof(double));
                        if (source->coloured)
                            std::memcpy(&mesh->colours[3 * to], record + 6, 3 * sizeof(float));
                    }
            },
            2);
        // NOTE: without colours no two vertices share a position, and the normals need
        // not weld them again.
        mesh->distinct_positions = source->coloured ? 0 : 1;
    }
    for (shared_vertices &s : sets)
        shared_vertices_free(&s);
    if (!ok) {
        std::string file = mesh->file;
        *mesh = mesh_data();
        mesh->file = file;
    }
    return ok;
}
