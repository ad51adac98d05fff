// Welding vertices by their bits, with an open-addressed hash table of vertex numbers;
// large batches are welded on several threads, window by window.
#include "generic/utils/shared_vertices.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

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

// Vertices whose slots are fetched ahead of their turn by add_grouped.
constexpr int AHEAD = 32;

// The vertices on this thread, a group at a time, each group's places in the table
// fetched ahead of their turns.
int add_grouped(shared_vertices *set, const float *vertices, long count) {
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

// ---- The weld on several threads ----
//
// A window of records goes in four steps: (1) each thread hashes a share of it and counts
// its records by shard (the hash's top bits); (2) each thread lists its share's records
// under their shards, so that every shard's list is in the window's order; (3) each
// thread takes whole shards and finds, for each record in turn, its vertex in the set's
// table (which nothing writes meanwhile), else the first equal record of the window
// before it, in a small table of the shard's own; (4) this thread numbers the window's
// first-met records in order, appends them and puts them in the set's table, as the one
// thread would have: the same numbers, data and table.

// Threads at most, and the records of a window between two numberings.
constexpr int MOST_THREADS = 8;
constexpr long WINDOW = 1L << 19;
// Records below which a window is welded on this thread alone.
constexpr long PARALLEL_LEAST = 1L << 15;
// Shards of a window's records, by the top bits of their hashes.
constexpr int SHARD_BITS = 6;
constexpr int SHARDS = 1 << SHARD_BITS;
// Records of a shard whose places are fetched ahead.
constexpr long SHARD_AHEAD = 8;

// What the threads share while they weld one batch.
struct weld_work {
    shared_vertices *set;
    const float *vertices; // the batch
    int threads;
    pthread_mutex_t gate; // held until the helpers' count is known
    pthread_barrier_t barrier;
    // The window being welded: its first record in the batch and its records (0: stop).
    long first, n;
    uint32_t *hashes; // n: each record's hash
    uint32_t *order;  // n: the records' places in the window, shard after shard
    // n: each record's vertex number (0 or more), or -1 for the first of its bits in the
    // window and not in the set, or -2 - j for a record equal to the window's record j.
    int64_t *found;
    long counts[MOST_THREADS][SHARDS]; // records of each shard in each thread's share
    long fresh[MOST_THREADS];          // records first met, found by each thread
    bool short_of_memory[MOST_THREADS];
    uint64_t *local[MOST_THREADS]; // each thread's table of a shard's first-met records
    long local_slots[MOST_THREADS];
};

// Steps 1 and 2 for thread t: its share of the window hashed, counted and listed.
void hash_and_list(weld_work *work, int t) {
    const long from = work->n * t / work->threads, to = work->n * (t + 1) / work->threads;
    const int floats = work->set->floats;
    const float *window = work->vertices + (size_t)floats * (size_t)work->first;
    long *counts = work->counts[t];
    for (int s = 0; s < SHARDS; s++)
        counts[s] = 0;
    for (long i = from; i < to; i++) {
        const uint32_t h = (uint32_t)vertex_hash(window + (size_t)floats * (size_t)i, floats);
        work->hashes[i] = h;
        counts[h >> (32 - SHARD_BITS)]++;
    }
    pthread_barrier_wait(&work->barrier);
    // NOTE: shard s's list starts after every earlier shard's records, and within it the
    // threads' shares follow in their order, so each list keeps the window's order.
    long place[SHARDS], start = 0;
    for (int s = 0; s < SHARDS; s++) {
        long before = 0, total = 0;
        for (int u = 0; u < work->threads; u++) {
            before += u < t ? work->counts[u][s] : 0;
            total += work->counts[u][s];
        }
        place[s] = start + before;
        start += total;
    }
    for (long i = from; i < to; i++)
        work->order[place[work->hashes[i] >> (32 - SHARD_BITS)]++] = (uint32_t)i;
}

// Step 3 for shard s on thread t: each of its records found in the set, or in the window
// before it, or marked the first of its bits.
void find_in_shard(weld_work *work, int t, int s) {
    long start = 0, m = 0;
    for (int r = 0; r < s; r++)
        for (int u = 0; u < work->threads; u++)
            start += work->counts[u][r];
    for (int u = 0; u < work->threads; u++)
        m += work->counts[u][s];
    if (m == 0) return;
    long slots = 16;
    while (slots < 2 * m)
        slots *= 2;
    if (slots > work->local_slots[t]) {
        std::free(work->local[t]);
        work->local[t] = static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) * (size_t)slots));
        work->local_slots[t] = work->local[t] ? slots : 0;
        if (!work->local[t]) {
            work->short_of_memory[t] = true;
            return;
        }
    }
    uint64_t *local = work->local[t];
    std::memset(local, 0, sizeof(uint64_t) * (size_t)slots);
    const uint64_t local_mask = (uint64_t)(slots - 1);
    const shared_vertices *set = work->set;
    const int floats = set->floats;
    const uint64_t mask = (uint64_t)(set->slot_count - 1);
    const float *window = work->vertices + (size_t)floats * (size_t)work->first;
    const uint32_t *order = work->order + start;
    long fresh = 0;
    for (long k = 0; k < m; k++) {
        if (set->slot_count && k + SHARD_AHEAD < m)
            __builtin_prefetch(&set->slots[work->hashes[order[k + SHARD_AHEAD]] & mask]);
        const uint32_t i = order[k], h = work->hashes[i];
        const float *vertex = window + (size_t)floats * i;
        int64_t found = -1;
        if (set->slot_count)
            for (uint64_t at = h & mask; set->slots[at]; at = (at + 1) & mask) {
                const uint64_t slot = set->slots[at];
                if ((uint32_t)(slot >> 32) != h) continue;
                const uint32_t v = (uint32_t)slot - 1;
                if (same_bits(set->data + (size_t)floats * v, vertex, floats)) {
                    found = v;
                    break;
                }
            }
        if (found < 0) {
            uint64_t at = h & local_mask;
            for (; local[at]; at = (at + 1) & local_mask) {
                const uint64_t entry = local[at];
                if ((uint32_t)(entry >> 32) != h) continue;
                const uint32_t j = (uint32_t)entry - 1;
                if (same_bits(window + (size_t)floats * j, vertex, floats)) {
                    found = -2 - (int64_t)j;
                    break;
                }
            }
            if (found == -1) {
                local[at] = (uint64_t)h << 32 | (uint64_t)(i + 1);
                fresh++;
            }
        }
        work->found[i] = found;
    }
    work->fresh[t] += fresh;
}

// Step 3 for thread t: its shards.
void find_shards(weld_work *work, int t) {
    work->fresh[t] = 0;
    work->short_of_memory[t] = false;
    for (int s = t; s < SHARDS && !work->short_of_memory[t]; s += work->threads)
        find_in_shard(work, t, s);
}

// Grows *array of size-byte items (capacity *capacity) by doubling until it holds
// count; 0 when memory is short.
int make_room_for(void **array, long count, long *capacity, size_t size) {
    if (count <= *capacity) return 1;
    long more = *capacity ? *capacity : 4096;
    while (more < count)
        more *= 2;
    void *grown = std::realloc(*array, size * (size_t)more);
    if (!grown) return 0;
    *array = grown;
    *capacity = more;
    return 1;
}

// Step 4: the window's first-met records numbered in order and added, every record's
// index written. Returns 0, the set untouched, when the window must rather go on this
// thread alone (memory short, or the indices would pass their limit).
int number_window(weld_work *work) {
    shared_vertices *set = work->set;
    const long n = work->n;
    long fresh = 0;
    for (int t = 0; t < work->threads; t++) {
        if (work->short_of_memory[t]) return 0;
        fresh += work->fresh[t];
    }
    if (set->index_count + n > 0xfffffffeL) return 0;
    const size_t floats = (size_t)set->floats;
    // NOTE: room is made as the one thread makes it, by doubling, so the set's sizes are
    // the same; the table grows to the size the records' adding would have grown it to.
    void *indices = set->indices, *data = set->data;
    if (!make_room_for(&indices, set->index_count + n, &set->index_capacity, sizeof(uint32_t)))
        return 0;
    set->indices = static_cast<uint32_t *>(indices);
    if (!make_room_for(&data, set->count + fresh, &set->capacity, sizeof(float) * floats)) return 0;
    set->data = static_cast<float *>(data);
    // NOTE: the one thread grows the table at its first record even when it is found.
    const long least = 2 * (set->count + (fresh > 0 ? fresh : 1));
    while (least > set->slot_count)
        if (!grow_table(set)) return 0;
    const float *window = work->vertices + floats * (size_t)work->first;
    const uint64_t mask = (uint64_t)(set->slot_count - 1);
    uint32_t *index = set->indices + set->index_count;
    int64_t *found = work->found;
    constexpr long AHEAD_SLOTS = 16;
    for (long i = 0; i < n; i++) {
        if (i + AHEAD_SLOTS < n && found[i + AHEAD_SLOTS] == -1)
            __builtin_prefetch(&set->slots[work->hashes[i + AHEAD_SLOTS] & mask]);
        int64_t v = found[i];
        if (v == -1) {
            v = set->count++;
            std::memcpy(set->data + floats * (size_t)v, window + floats * (size_t)i,
                        sizeof(float) * floats);
            const uint32_t h = work->hashes[i];
            uint64_t at = h & mask;
            while (set->slots[at])
                at = (at + 1) & mask;
            set->slots[at] = (uint64_t)h << 32 | (uint64_t)(v + 1);
            found[i] = v;
        } else if (v < -1) {
            v = found[-2 - v];
            found[i] = v;
        }
        index[i] = (uint32_t)v;
    }
    set->index_count += n;
    return 1;
}

struct weld_thread {
    weld_work *work;
    int t;
};

// A helping thread: steps 1 to 3 of each window until the window is none.
void *weld_helper(void *arg) {
    const weld_thread *self = static_cast<const weld_thread *>(arg);
    weld_work *work = self->work;
    pthread_mutex_lock(&work->gate);
    pthread_mutex_unlock(&work->gate);
    for (;;) {
        pthread_barrier_wait(&work->barrier);
        if (work->n == 0) return nullptr;
        hash_and_list(work, self->t);
        pthread_barrier_wait(&work->barrier);
        find_shards(work, self->t);
        pthread_barrier_wait(&work->barrier);
    }
}

// Threads for a batch of count records, asked threads (0: as many as it pays): at most
// MOST_THREADS; unasked, none past the processor's, nor past one per PARALLEL_LEAST
// records.
int weld_threads(long count, int asked) {
    long threads = asked;
    if (threads <= 0) {
        threads = sysconf(_SC_NPROCESSORS_ONLN);
        if (threads > count / PARALLEL_LEAST) threads = count / PARALLEL_LEAST;
    }
    if (threads > MOST_THREADS) threads = MOST_THREADS;
    return threads < 1 ? 1 : (int)threads;
}

} // namespace

int shared_vertices_add(shared_vertices *set, const float *vertex) {
    return add_hashed(set, vertex, (uint32_t)vertex_hash(vertex, set->floats));
}

int shared_vertices_add_many(shared_vertices *set, const float *vertices, long count) {
    return shared_vertices_add_parallel(set, vertices, count, 0, 0);
}

int shared_vertices_add_parallel(shared_vertices *set, const float *vertices, long count,
                                 int threads, long window) {
    // NOTE: threads asked for are given even to small windows, which the tests use.
    const long least = threads > 0 ? 1 : PARALLEL_LEAST;
    threads = weld_threads(count, threads);
    if (threads == 1) return add_grouped(set, vertices, count);
    if (window <= 0) window = WINDOW;
    weld_work *work = static_cast<weld_work *>(std::calloc(1, sizeof(weld_work)));
    const long most = count < window ? count : window;
    if (work) {
        work->hashes = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (size_t)most));
        work->order = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (size_t)most));
        work->found = static_cast<int64_t *>(std::malloc(sizeof(int64_t) * (size_t)most));
    }
    if (!work || !work->hashes || !work->order || !work->found) {
        if (work) {
            std::free(work->hashes);
            std::free(work->order);
            std::free(work->found);
        }
        std::free(work);
        return add_grouped(set, vertices, count);
    }
    work->set = set;
    work->vertices = vertices;
    // NOTE: a helper that cannot be started leaves its share to the threads that were;
    // the helpers wait at the gate until their count is known.
    pthread_t helpers[MOST_THREADS];
    weld_thread selves[MOST_THREADS];
    pthread_mutex_init(&work->gate, nullptr);
    pthread_mutex_lock(&work->gate);
    int started = 1;
    for (; started < threads; started++) {
        selves[started] = {work, started};
        if (pthread_create(&helpers[started], nullptr, weld_helper, &selves[started]) != 0) break;
    }
    work->threads = started;
    pthread_barrier_init(&work->barrier, nullptr, (unsigned)started);
    pthread_mutex_unlock(&work->gate);
    const size_t floats = (size_t)set->floats;
    int ok = 1;
    for (long first = 0; first < count && ok; first += window) {
        const long n = count - first < window ? count - first : window;
        if (started == 1 || n < least) {
            ok = add_grouped(set, vertices + floats * (size_t)first, n);
            continue;
        }
        work->first = first;
        work->n = n;
        pthread_barrier_wait(&work->barrier);
        hash_and_list(work, 0);
        pthread_barrier_wait(&work->barrier);
        find_shards(work, 0);
        pthread_barrier_wait(&work->barrier);
        if (!number_window(work)) ok = add_grouped(set, vertices + floats * (size_t)first, n);
    }
    work->n = 0;
    if (started > 1) pthread_barrier_wait(&work->barrier);
    for (int t = 1; t < started; t++)
        pthread_join(helpers[t], nullptr);
    pthread_barrier_destroy(&work->barrier);
    pthread_mutex_destroy(&work->gate);
    for (int t = 0; t < started; t++)
        std::free(work->local[t]);
    std::free(work->hashes);
    std::free(work->order);
    std::free(work->found);
    std::free(work);
    return ok;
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
