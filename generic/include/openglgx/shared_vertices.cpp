// Welding vertices by their bits, with an open-addressed hash table of vertex numbers.
#include "openglgx/shared_vertices.h"

#include <cstdlib>
#include <cstring>

namespace {

// A hash of the vertex's bits (each word mixed in, then the whole spread out).
uint64_t vertex_hash(const float *vertex, int floats) {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (int k = 0; k < floats; k++) {
        uint32_t word;
        std::memcpy(&word, vertex + k, sizeof word);
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
}

// The table doubled (or first made) and every vertex put back; 0 when memory is short.
int grow_table(shared_vertices *set) {
    long slots = set->slot_count ? 2 * set->slot_count : 1024;
    uint32_t *table = static_cast<uint32_t *>(std::calloc((size_t)slots, sizeof(uint32_t)));
    if (!table) return 0;
    const size_t size = (size_t)set->floats;
    for (long v = 0; v < set->count; v++) {
        uint64_t at =
            vertex_hash(set->data + size * (size_t)v, set->floats) & (uint64_t)(slots - 1);
        while (table[at])
            at = (at + 1) & (uint64_t)(slots - 1);
        table[at] = (uint32_t)(v + 1);
    }
    std::free(set->slots);
    set->slots = table;
    set->slot_count = slots;
    return 1;
}

// Room for one more of count items of size bytes in *array; 0 when memory is short.
int make_room(void **array, long count, long *capacity, size_t size) {
    if (count < *capacity) return 1;
    long more = *capacity ? 2 * *capacity : 4096;
    void *grown = std::realloc(*array, size * (size_t)more);
    if (!grown) return 0;
    *array = grown;
    *capacity = more;
    return 1;
}

} // namespace

shared_vertices shared_vertices_start(int floats) {
    shared_vertices set = {};
    set.floats = floats;
    return set;
}

int shared_vertices_add(shared_vertices *set, const float *vertex) {
    // NOTE: index 2^32 - 1 is left out, as OpenGL may take it to restart a primitive.
    if (set->index_count >= 0xfffffffeL) return 0;
    if (2 * (set->count + 1) > set->slot_count && !grow_table(set)) return 0;
    void *indices = set->indices;
    if (!make_room(&indices, set->index_count, &set->index_capacity, sizeof(uint32_t))) return 0;
    set->indices = static_cast<uint32_t *>(indices);
    const size_t bytes = sizeof(float) * (size_t)set->floats;
    const uint64_t mask = (uint64_t)(set->slot_count - 1);
    uint64_t at = vertex_hash(vertex, set->floats) & mask;
    for (; set->slots[at]; at = (at + 1) & mask) {
        uint32_t v = set->slots[at] - 1;
        if (std::memcmp(set->data + (size_t)set->floats * v, vertex, bytes) == 0) {
            set->indices[set->index_count++] = v;
            return 1;
        }
    }
    void *data = set->data;
    if (!make_room(&data, set->count, &set->capacity, bytes)) return 0;
    set->data = static_cast<float *>(data);
    std::memcpy(set->data + (size_t)set->floats * (size_t)set->count, vertex, bytes);
    set->slots[at] = (uint32_t)(set->count + 1);
    set->indices[set->index_count++] = (uint32_t)set->count++;
    return 1;
}

void shared_vertices_drop_table(shared_vertices *set) {
    std::free(set->slots);
    set->slots = nullptr;
    set->slot_count = 0;
}

void shared_vertices_free(shared_vertices *set) {
    std::free(set->data);
    std::free(set->indices);
    std::free(set->slots);
    *set = shared_vertices_start(set->floats);
}
