// Facets welded into shared vertices, in batches of corners through shared_vertices, each
// facet turned first where its winding disagrees with its normal.
#include "loaders/meshes/mesh_facets.h"

#include <cmath>
#include <cstring>

#include "loaders/meshes/mesh_read.h"

namespace {

// Facets whose corners wait in a batch before they are welded.
constexpr size_t BATCH_FACETS = 1 << 15;

// The floats of one corner's record.
int record_floats(bool coloured) {
    return coloured ? 9 : 6;
}

// The corners waiting welded.
void flush(facet_weld *weld) {
    const size_t floats = (size_t)record_floats(weld->coloured);
    if (!weld->short_of_memory && !weld->batch.empty() &&
        !shared_vertices_add_many(&weld->set, weld->batch.data(),
                                  (long)(weld->batch.size() / floats)))
        weld->short_of_memory = true;
    weld->batch.clear();
}

// Does the facet's own normal point against its winding (b - a) x (c - a)? Only a sound
// normal says so: finite and not (0, 0, 0).
bool against_winding(const double p[9], const float *normal) {
    if (!normal) return false;
    for (int k = 0; k < 3; k++)
        if (!std::isfinite(normal[k])) return false;
    if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) return false;
    const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    return w[0] * normal[0] + w[1] * normal[1] + w[2] * normal[2] < 0;
}

} // namespace

void facet_weld_start(facet_weld *weld, bool coloured) {
    weld->set = shared_vertices_start(record_floats(coloured));
    weld->coloured = coloured;
    weld->batch.clear();
    weld->batch.reserve(3 * BATCH_FACETS * (size_t)record_floats(coloured));
    weld->short_of_memory = false;
}

void facet_weld_add(facet_weld *weld, const double corners[9], const float *normal,
                    const float *colour) {
    // NOTE: the second and third corners swapped turn the winding over.
    static const int kept[3] = {0, 1, 2}, turned[3] = {0, 2, 1};
    const int *order = against_winding(corners, normal) ? turned : kept;
    for (int k = 0; k < 3; k++) {
        float record[9];
        std::memcpy(record, &corners[3 * order[k]], 3 * sizeof(double));
        if (weld->coloured) std::memcpy(record + 6, colour, 3 * sizeof(float));
        weld->batch.insert(weld->batch.end(), record, record + record_floats(weld->coloured));
    }
    if (weld->batch.size() >= 3 * BATCH_FACETS * (size_t)record_floats(weld->coloured)) flush(weld);
}

bool facet_weld_finish(facet_weld *weld, mesh_data *mesh) {
    flush(weld);
    if (weld->short_of_memory) {
        facet_weld_free(weld);
        return false;
    }
    const size_t floats = (size_t)record_floats(weld->coloured);
    const size_t vertices = (size_t)weld->set.count, corners = (size_t)weld->set.index_count;
    const size_t base = mesh->xyz.size() / 3;
    mesh->xyz.resize(mesh->xyz.size() + 3 * vertices);
    if (weld->coloured) mesh->colours.resize(mesh->colours.size() + 3 * vertices);
    for (size_t v = 0; v < vertices; v++) {
        const float *record = weld->set.data + floats * v;
        std::memcpy(&mesh->xyz[3 * (base + v)], record, 3 * sizeof(double));
        if (weld->coloured)
            std::memcpy(&mesh->colours[3 * (base + v)], record + 6, 3 * sizeof(float));
    }
    mesh->faces.reserve(mesh->faces.size() + corners / 3 * 4);
    for (size_t c = 0; c + 3 <= corners; c += 3) {
        mesh->faces.push_back(3);
        for (size_t k = 0; k < 3; k++)
            mesh->faces.push_back((uint32_t)(base + weld->set.indices[c + k]));
        mesh_add_face_count(mesh, 3);
    }
    facet_weld_free(weld);
    return true;
}

void facet_weld_free(facet_weld *weld) {
    shared_vertices_free(&weld->set);
    std::vector<float>().swap(weld->batch);
}
