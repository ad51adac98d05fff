// Welding vertices by their bits, with an open-addressed hash table of vertex numbers.
#include "generic/utils/shared_vertices.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace {

// Vertices the recent ones hold (a power of two): as many as a long row of a grid's
// corners, in a table that stays in the processor's nearest caches.
constexpr uint32_t RECENT_VERTICES = 8192;
// Bytes of a huge page, and the size from which the table asks for them.
constexpr size_t HUGE_PAGE_BYTES = 2u << 20;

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

// A table of slots free slots; none when memory is short.
uint64_t *new_table(long slots) {
    const size_t bytes = sizeof(uint64_t) * (size_t)slots;
    if (bytes < HUGE_PAGE_BYTES) return static_cast<uint64_t *>(std::calloc((size_t)slots, 8));
    // NOTE: a large table is probed at random, one page a probe: on huge pages the
    // probes do not each miss the address cache.
    void *p = nullptr;
    if (posix_memalign(&p, HUGE_PAGE_BYTES, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    std::memset(p, 0, bytes);
    return static_cast<uint64_t *>(p);
}

// The table doubled (or first made) and every vertex put back by the hash its slot
// keeps, without reading the vertices again; 0 when memory is short.
int grow_table(shared_vertices *set) {
    if (!set->recent) {
        set->recent = static_cast<uint32_t *>(std::calloc(RECENT_VERTICES, sizeof(uint32_t)));
        if (!set->recent) return 0;
    }
    long slots = set->slot_count ? 2 * set->slot_count : 1024;
    uint64_t *table = new_table(slots);
    if (!table) return 0;
    const uint64_t mask = (uint64_t)(slots - 1);
    for (long s = 0; s < set->slot_count; s++) {
        uint64_t slot = set->slots[s];
        if (!slot) continue;
        uint64_t at = (slot >> 32) & mask;
        while (table[at])
            at = (at + 1) & mask;
        table[at] = slot;
    }
    std::free(set->slots);
    set->slots = table;
    set->slot_count = slots;
    return 1;
}

// 1 when the two vertices are the same in every bit.
bool same_bits(const float *a, const float *b, int floats) {
    for (int k = 0; k < floats; k++) {
        uint32_t x, y;
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, b + k, sizeof y);
        if (x != y) return false;
    }
    return true;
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

namespace {

// The one vertex added, its hash known.
int add_hashed(shared_vertices *set, const float *vertex, uint32_t hash) {
    // NOTE: index 2^32 - 1 is left out, as OpenGL may take it to restart a primitive.
    if (set->index_count >= 0xfffffffeL) return 0;
    if (2 * (set->count + 1) > set->slot_count && !grow_table(set)) return 0;
    void *indices = set->indices;
    if (!make_room(&indices, set->index_count, &set->index_capacity, sizeof(uint32_t))) return 0;
    set->indices = static_cast<uint32_t *>(indices);
    const size_t bytes = sizeof(float) * (size_t)set->floats;
    const uint64_t mask = (uint64_t)(set->slot_count - 1);
    // NOTE: a vertex is placed by the low 32 bits of its hash, which its slot keeps, so
    // the table grows without reading the vertices; a slot whose kept bits differ holds
    // another vertex, which is then not read.
    // NOTE: every vertex is stored once, so one found among the recent ones has the
    // number the table would give.
    uint32_t *recent = &set->recent[(hash >> 19) & (RECENT_VERTICES - 1)];
    if (*recent &&
        same_bits(set->data + (size_t)set->floats * (*recent - 1), vertex, set->floats)) {
        set->indices[set->index_count++] = *recent - 1;
        return 1;
    }
    uint64_t at = hash & mask;
    for (; set->slots[at]; at = (at + 1) & mask) {
        uint64_t slot = set->slots[at];
        if ((uint32_t)(slot >> 32) != hash) continue;
        uint32_t v = (uint32_t)slot - 1;
        if (same_bits(set->data + (size_t)set->floats * v, vertex, set->floats)) {
            *recent = v + 1;
            set->indices[set->index_count++] = v;
            return 1;
        }
    }
    void *data = set->data;
    if (!make_room(&data, set->count, &set->capacity, bytes)) return 0;
    set->data = static_cast<float *>(data);
    std::memcpy(set->data + (size_t)set->floats * (size_t)set->count, vertex, bytes);
    set->slots[at] = (uint64_t)hash << 32 | (uint64_t)(set->count + 1);
    *recent = (uint32_t)(set->count + 1);
    set->indices[set->index_count++] = (uint32_t)set->count++;
    return 1;
}

// Vertices whose slots are fetched ahead of their turn by shared_vertices_add_many.
constexpr int AHEAD = 32;

} // namespace

int shared_vertices_add(shared_vertices *set, const float *vertex) {
    return add_hashed(set, vertex, (uint32_t)vertex_hash(vertex, set->floats));
}

int shared_vertices_add_many(shared_vertices *set, const float *vertices, long count) {
    const size_t floats = (size_t)set->floats;
    uint32_t hashes[AHEAD];
    for (long first = 0; first < count; first += AHEAD) {
        const int n = count - first < AHEAD ? (int)(count - first) : AHEAD;
        const float *vertex = vertices + floats * (size_t)first;
        // NOTE: the table is grown for the whole group first, so the slots fetched ahead
        // are the ones probed; when that growth fails, the vertices go one by one.
        bool grown = true;
        while (grown && 2 * (set->count + n) > set->slot_count)
            grown = grow_table(set) == 1;
        for (int k = 0; k < n; k++) {
            hashes[k] = (uint32_t)vertex_hash(vertex + floats * (size_t)k, set->floats);
            if (grown) {
                __builtin_prefetch(&set->slots[hashes[k] & (uint64_t)(set->slot_count - 1)]);
                __builtin_prefetch(&set->recent[(hashes[k] >> 19) & (RECENT_VERTICES - 1)]);
            }
        }
        for (int k = 0; k < n; k++)
            if (!add_hashed(set, vertex + floats * (size_t)k, hashes[k])) return 0;
    }
    return 1;
}

void shared_vertices_drop_table(shared_vertices *set) {
    std::free(set->slots);
    set->slots = nullptr;
    std::free(set->recent);
    set->recent = nullptr;
    set->slot_count = 0;
}

void shared_vertices_free(shared_vertices *set) {
    std::free(set->data);
    std::free(set->indices);
    std::free(set->slots);
    std::free(set->recent);
    *set = shared_vertices_start(set->floats);
}
