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
// A window of records goes in steps, each on every thread, between two meetings of the
// threads: (1) each thread hashes its share of the window and counts its records by
// owner (the thread their hash names, so that equal records meet on one thread), then
// (1b) lists them under their owners, in the window's order; (2) each thread takes its
// own records in turn and finds each in the set's table, else puts it there, marked as
// the window's record, with a compare-and-swap on the slot (the table is grown beforehand
// to hold the whole window); a record met already in the window finds that record;
// (3) each thread counts its share's first-met records, and (4) numbers them after the
// shares before it, copies them to the set's data, marks their slots with their numbers
// and writes its share's indices; (5) a record equal to one met earlier in the window
// takes that one's number. The numbers are those of the first meeting, so the data and
// indices are those of one thread. The table grows on every thread too, each putting a
// share of the old slots in the new table.

// Threads at most, and the records of a window.
constexpr int MOST_THREADS = 8;
constexpr long WINDOW = 1L << 19;
// Records below which a window is welded on this thread alone.
constexpr long PARALLEL_LEAST = 1L << 15;
// Slots from which the table grows on several threads.
constexpr long PARALLEL_TABLE = 1L << 16;
// Own records a thread looks at ahead of their turn.
constexpr long OWN_AHEAD = 16;
// Slots a thread keeps of those it met last (a power of two).
constexpr uint32_t THREAD_RECENT = 4096;

enum weld_step {
    STEP_STOP,
    STEP_HASH,
    STEP_LIST,
    STEP_FIND,
    STEP_COUNT,
    STEP_NUMBER,
    STEP_RESOLVE,
    STEP_ZERO,
    STEP_REHASH
};

// What the threads share while they weld one batch.
struct weld_work {
    size_t room; // records the arrays below hold
    shared_vertices *set;
    const float *vertices; // the batch
    int threads;
    pthread_mutex_t gate; // held until the helpers' count is known
    pthread_barrier_t barrier;
    weld_step step;
    // The window being welded: its first record in the batch and its records.
    long first, n;
    long count_before; // the set's vertices before the window
    uint32_t *hashes;  // n: each record's hash
    // n: each record's vertex number (0 or more), or -1 for the first of its bits in the
    // window and not in the set, or -2 - j for a record equal to the window's record j.
    int64_t *found;
    uint64_t *places; // n: the slot of each first-met record
    // n: what step 2 found for each record, owner after owner, each owner's records in
    // the window's order: as found is, or -2 - n - the slot of a first-met record.
    // NOTE: a thread writes its own stretch, not the records' places spread among the
    // other threads', which would share every cache line among them.
    int64_t *by_owner;
    uint32_t *listed; // n: the records, owner after owner, as by_owner holds them
    long owned[MOST_THREADS][MOST_THREADS];       // records of each owner in each thread's share
    uint64_t recent[MOST_THREADS][THREAD_RECENT]; // each thread's slots met last
    long fresh[MOST_THREADS];                     // first-met records in each thread's share
    bool moved; // whether the table grew since the window's records were put in it
    // The table being grown into, and its slots.
    uint64_t *table;
    long table_slots;
};

// The share of n records (or slots) of thread t.
void share(const weld_work *work, long n, int t, long *from, long *to) {
    *from = n * t / work->threads;
    *to = n * (t + 1) / work->threads;
}

const float *window_record(const weld_work *work, long i) {
    return work->vertices + (size_t)work->set->floats * (size_t)(work->first + i);
}

// The thread that owns records of hash h.
int owner(const weld_work *work, uint32_t h) {
    return (int)(((uint64_t)(h >> 16) * (uint64_t)work->threads) >> 16);
}

// Step 1.
void hash_share(weld_work *work, int t) {
    long from, to;
    share(work, work->n, t, &from, &to);
    long *owned = work->owned[t];
    for (int u = 0; u < work->threads; u++)
        owned[u] = 0;
    for (long i = from; i < to; i++) {
        const uint32_t h = (uint32_t)vertex_hash(window_record(work, i), work->set->floats);
        work->hashes[i] = h;
        owned[owner(work, h)]++;
    }
}

// Where owner u's records start in by_owner, and where those of share c do.
long owner_start(const weld_work *work, int u, int c) {
    long start = 0;
    for (int v = 0; v < work->threads; v++)
        for (int d = 0; d < work->threads; d++)
            start += v < u || (v == u && d < c) ? work->owned[d][v] : 0;
    return start;
}

// Step 2 for record i of hash h: found in the table (a vertex of the set or a record of
// the window), else put there; returns what it found, as by_owner holds it. recent holds
// the slots the thread met last, by their hashes.
int64_t find_record(weld_work *work, long i, uint32_t h, uint64_t *recent) {
    const shared_vertices *set = work->set;
    const int floats = set->floats;
    const uint64_t mask = (uint64_t)(set->slot_count - 1);
    const float *vertex = window_record(work, i);
    const uint64_t mine = (uint64_t)h << 32 | (uint64_t)(work->count_before + i + 1);
    uint64_t *last = &recent[(h >> 19) & (THREAD_RECENT - 1)];
    for (uint64_t at = h & mask, slot = *last;; at = (at + 1) & mask) {
        // NOTE: the recent slot is tried first; its hash may be another's.
        if (slot && (uint32_t)(slot >> 32) == h) {
            // NOTE: a record another thread owns is another vertex, but its bits
            // are read as any: only the thread's own records can be equal to it.
            const long v = (long)(uint32_t)slot - 1;
            const bool earlier = v < work->count_before;
            const float *other = earlier ? set->data + (size_t)floats * (size_t)v
                                         : window_record(work, v - work->count_before);
            if (same_bits(other, vertex, floats)) {
                *last = slot;
                return earlier ? v : -2 - (v - work->count_before);
            }
        }
        slot = __atomic_load_n(&set->slots[at], __ATOMIC_ACQUIRE);
        if (!slot) {
            if (__atomic_compare_exchange_n(&set->slots[at], &slot, mine, false, __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE)) {
                *last = mine;
                return -2 - work->n - (int64_t)at;
            }
            // NOTE: another thread took the slot; slot now holds what it put there.
        }
        // NOTE: the slot is compared on the next turn, which probes the one after it.
        continue;
    }
}

// The vertex a slot names (of the set, or the window's record), to be read soon.
void fetch_vertex(const weld_work *work, uint64_t slot) {
    if (!slot) return;
    const long v = (long)(uint32_t)slot - 1;
    __builtin_prefetch(v < work->count_before
                           ? work->set->data + (size_t)work->set->floats * (size_t)v
                           : window_record(work, v - work->count_before));
}

// Step 2 for thread t: its own records in the window's order; each one's slot is fetched
// OWN_AHEAD records before its turn, and the vertex it names half as many before.
void find_share(weld_work *work, int t) {
    uint64_t *recent = work->recent[t];
    std::memset(recent, 0, sizeof(uint64_t) * THREAD_RECENT);
    const uint64_t *slots = work->set->slots;
    const uint64_t mask = (uint64_t)(work->set->slot_count - 1);
    const long start = owner_start(work, t, 0);
    long m = 0;
    for (int c = 0; c < work->threads; c++)
        m += work->owned[c][t];
    const uint32_t *mine = work->listed + start;
    int64_t *out = work->by_owner + start;
    for (long k = 0; k < m; k++) {
        if (k + OWN_AHEAD < m) __builtin_prefetch(&slots[work->hashes[mine[k + OWN_AHEAD]] & mask]);
        if (k + OWN_AHEAD / 2 < m)
            fetch_vertex(work, __atomic_load_n(&slots[work->hashes[mine[k + OWN_AHEAD / 2]] & mask],
                                               __ATOMIC_RELAXED));
        out[k] = find_record(work, mine[k], work->hashes[mine[k]], recent);
    }
}

// Step 1b: each thread lists its share's records under their owners.
void list_share(weld_work *work, int t) {
    long from, to, at[MOST_THREADS];
    share(work, work->n, t, &from, &to);
    for (int u = 0; u < work->threads; u++)
        at[u] = owner_start(work, u, t);
    for (long i = from; i < to; i++)
        work->listed[at[owner(work, work->hashes[i])]++] = (uint32_t)i;
}

// The slot of the window's first-met record i.
uint64_t pending_place(const weld_work *work, long i) {
    if (!work->moved) return work->places[i];
    const uint32_t h = work->hashes[i];
    const uint64_t mine = (uint64_t)h << 32 | (uint64_t)(work->count_before + i + 1);
    const uint64_t mask = (uint64_t)(work->set->slot_count - 1);
    uint64_t at = h & mask;
    // NOTE: other threads mark their slots meanwhile, hence the atomic reads.
    while (__atomic_load_n(&work->set->slots[at], __ATOMIC_RELAXED) != mine)
        at = (at + 1) & mask;
    return at;
}

// Step 3.
void count_share(weld_work *work, int t) {
    long from, to, fresh = 0;
    share(work, work->n, t, &from, &to);
    long at[MOST_THREADS];
    for (int u = 0; u < work->threads; u++)
        at[u] = owner_start(work, u, t);
    const int64_t first_fresh = -2 - work->n;
    for (long i = from; i < to; i++) {
        const int64_t found = work->by_owner[at[owner(work, work->hashes[i])]++];
        if (found <= first_fresh) {
            work->found[i] = -1;
            work->places[i] = (uint64_t)(first_fresh - found);
            fresh++;
        } else {
            work->found[i] = found;
        }
    }
    work->fresh[t] = fresh;
}

// Step 4.
void number_share(weld_work *work, int t) {
    shared_vertices *set = work->set;
    const size_t floats = (size_t)set->floats;
    long from, to, v = work->count_before;
    share(work, work->n, t, &from, &to);
    for (int u = 0; u < t; u++)
        v += work->fresh[u];
    uint32_t *index = set->indices + set->index_count;
    for (long i = from; i < to; i++) {
        int64_t found = work->found[i];
        if (found == -1) {
            std::memcpy(set->data + floats * (size_t)v, window_record(work, i),
                        sizeof(float) * floats);
            __atomic_store_n(&set->slots[pending_place(work, i)],
                             (uint64_t)work->hashes[i] << 32 | (uint64_t)(v + 1), __ATOMIC_RELAXED);
            work->found[i] = found = v++;
        }
        if (found >= 0) index[i] = (uint32_t)found;
    }
}

// Step 5: a record found in the window takes its first's number, which step 4 wrote.
void resolve_share(weld_work *work, int t) {
    long from, to;
    share(work, work->n, t, &from, &to);
    uint32_t *index = work->set->indices + work->set->index_count;
    for (long i = from; i < to; i++)
        if (work->found[i] < -1) index[i] = (uint32_t)work->found[-2 - work->found[i]];
}

// Growing the table: thread t's share of the new table cleared, then its share of the
// old slots put in the new table.
void zero_share(weld_work *work, int t) {
    long from, to;
    share(work, work->table_slots, t, &from, &to);
    std::memset(work->table + from, 0, sizeof(uint64_t) * (size_t)(to - from));
}

void rehash_share(weld_work *work, int t) {
    long from, to;
    share(work, work->set->slot_count, t, &from, &to);
    const uint64_t mask = (uint64_t)(work->table_slots - 1);
    for (long s = from; s < to; s++) {
        const uint64_t slot = work->set->slots[s];
        if (!slot) continue;
        for (uint64_t at = (slot >> 32) & mask;; at = (at + 1) & mask) {
            uint64_t free_slot = 0;
            if (__atomic_compare_exchange_n(&work->table[at], &free_slot, slot, false,
                                            __ATOMIC_RELAXED, __ATOMIC_RELAXED))
                break;
        }
    }
}

void run_step(weld_work *work, int t, weld_step step) {
    switch (step) {
    case STEP_HASH:
        hash_share(work, t);
        break;
    case STEP_LIST:
        list_share(work, t);
        break;
    case STEP_FIND:
        find_share(work, t);
        break;
    case STEP_COUNT:
        count_share(work, t);
        break;
    case STEP_NUMBER:
        number_share(work, t);
        break;
    case STEP_RESOLVE:
        resolve_share(work, t);
        break;
    case STEP_ZERO:
        zero_share(work, t);
        break;
    case STEP_REHASH:
        rehash_share(work, t);
        break;
    case STEP_STOP:
        break;
    }
}

// A step on every thread, this one among them; every thread has done it on return.
void run_on_all(weld_work *work, weld_step step) {
    work->step = step;
    if (work->threads > 1) pthread_barrier_wait(&work->barrier);
    run_step(work, 0, step);
    // NOTE: the helpers told to stop meet no more.
    if (work->threads > 1 && step != STEP_STOP) pthread_barrier_wait(&work->barrier);
}

struct weld_thread {
    weld_work *work;
    int t;
};

// A helping thread: the steps it is given until it is told to stop.
void *weld_helper(void *arg) {
    const weld_thread *self = static_cast<const weld_thread *>(arg);
    weld_work *work = self->work;
    pthread_mutex_lock(&work->gate);
    pthread_mutex_unlock(&work->gate);
    for (;;) {
        pthread_barrier_wait(&work->barrier);
        const weld_step step = work->step;
        if (step == STEP_STOP) return nullptr;
        run_step(work, self->t, step);
        pthread_barrier_wait(&work->barrier);
    }
}

// The table doubled on every thread (one thread for a small one); 0 when memory is
// short, the table then as it was.
int grow_table_on_all(weld_work *work) {
    shared_vertices *set = work->set;
    if (set->slot_count < PARALLEL_TABLE) return grow_table(set);
    if (!set->recent) {
        set->recent = static_cast<uint32_t *>(std::calloc(RECENT_VERTICES, sizeof(uint32_t)));
        if (!set->recent) return 0;
    }
    const long slots = 2 * set->slot_count;
    const size_t bytes = sizeof(uint64_t) * (size_t)slots;
    // NOTE: on huge pages, cleared on every thread: a table left to calloc was slower here
    // (its small pages faulted in by all the threads at once, which then wait on the
    // kernel's locks).
    void *p = nullptr;
    if (posix_memalign(&p, HUGE_PAGE_BYTES, bytes) != 0) return 0;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    work->table = static_cast<uint64_t *>(p);
    work->table_slots = slots;
    run_on_all(work, STEP_ZERO);
    run_on_all(work, STEP_REHASH);
    std::free(set->slots);
    set->slots = work->table;
    set->slot_count = slots;
    return 1;
}

// Grows *array of size-byte items (capacity *capacity) by doubling, as one thread does,
// until it holds count; 0 when memory is short.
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

// The window's records taken out of the table again (memory was short for them): their
// slots freed, then every vertex after a freed slot put back from its home, in the order
// of the slots from a free one, so that each is found again.
void take_back_window(weld_work *work) {
    shared_vertices *set = work->set;
    const uint64_t mask = (uint64_t)(set->slot_count - 1);
    for (long i = 0; i < work->n; i++)
        if (work->found[i] == -1) set->slots[pending_place(work, i)] = 0;
    uint64_t free_at = 0;
    while (set->slots[free_at])
        free_at++;
    for (long k = 1; k <= set->slot_count; k++) {
        const uint64_t p = (free_at + (uint64_t)k) & mask;
        const uint64_t slot = set->slots[p];
        if (!slot) continue;
        set->slots[p] = 0;
        uint64_t at = (slot >> 32) & mask;
        while (set->slots[at])
            at = (at + 1) & mask;
        set->slots[at] = slot;
    }
}

// One window on every thread. Returns 0, the set as it was, when it must rather go on
// this thread alone (memory short, or the indices would pass their limit).
int weld_window(weld_work *work) {
    shared_vertices *set = work->set;
    const long n = work->n;
    if (set->index_count + n > 0xfffffffeL) return 0;
    void *indices = set->indices;
    if (!make_room_for(&indices, set->index_count + n, &set->index_capacity, sizeof(uint32_t)))
        return 0;
    set->indices = static_cast<uint32_t *>(indices);
    // NOTE: the table holds the whole window at three quarters full at most while the
    // threads put records in it; after, it is grown as one thread grows it.
    while (set->slot_count == 0 || 4 * (set->count + n) > 3 * set->slot_count)
        if (!grow_table_on_all(work)) return 0;
    work->count_before = set->count;
    work->moved = false;
    run_on_all(work, STEP_HASH);
    run_on_all(work, STEP_LIST);
    run_on_all(work, STEP_FIND);
    run_on_all(work, STEP_COUNT);
    long fresh = 0;
    for (int t = 0; t < work->threads; t++)
        fresh += work->fresh[t];
    // NOTE: the table is grown as one thread would have grown it over the window (at
    // its first record even when that is found), before the numbers are given, so that
    // a growth which fails leaves the set as it was, for one thread to fail where it
    // does. A growth moves the window's slots, which are then looked for again.
    void *data = set->data;
    bool grown = true;
    while (grown && 2 * (set->count + (fresh > 0 ? fresh : 1)) > set->slot_count) {
        grown = grow_table_on_all(work) == 1;
        work->moved = work->moved || grown;
    }
    if (!grown || !make_room_for(&data, set->count + fresh, &set->capacity,
                                 sizeof(float) * (size_t)set->floats)) {
        take_back_window(work);
        return 0;
    }
    set->data = static_cast<float *>(data);
    run_on_all(work, STEP_NUMBER);
    run_on_all(work, STEP_RESOLVE);
    set->count += fresh;
    set->index_count += n;
    return 1;
}

// Frees the set's weld work.
void free_weld_work(shared_vertices *set) {
    weld_work *work = static_cast<weld_work *>(set->weld_work);
    if (!work) return;
    std::free(work->hashes);
    std::free(work->found);
    std::free(work->places);
    std::free(work->by_owner);
    std::free(work->listed);
    std::free(work);
    set->weld_work = nullptr;
}

// The set's weld work, with room for most records of a window; none when memory is
// short.
// NOTE: kept between calls, so that a caller's windows do not each ask the system for
// fresh pages.
weld_work *weld_work_for(shared_vertices *set, size_t most) {
    weld_work *work = static_cast<weld_work *>(set->weld_work);
    if (work && work->room >= most) return work;
    free_weld_work(set);
    work = static_cast<weld_work *>(std::calloc(1, sizeof(weld_work)));
    if (!work) return nullptr;
    set->weld_work = work;
    work->hashes = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * most));
    work->found = static_cast<int64_t *>(std::malloc(sizeof(int64_t) * most));
    work->places = static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) * most));
    work->by_owner = static_cast<int64_t *>(std::malloc(sizeof(int64_t) * most));
    work->listed = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * most));
    if (!work->hashes || !work->found || !work->places || !work->by_owner || !work->listed) {
        free_weld_work(set);
        return nullptr;
    }
    work->room = most;
    return work;
}

// Threads for a batch of count records, asked threads (0: as many as it pays): at most
// MOST_THREADS; unasked, none past the processor's, nor past one per PARALLEL_LEAST
// records.
int weld_threads(long count, int asked) {
    long threads = asked;
    if (threads <= 0) {
        // NOTE: a small batch asks nothing of the system: the count of processors is
        // read from a file.
        if (count < 2 * PARALLEL_LEAST) return 1;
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
    return add_grouped(set, vertices, count);
}

int shared_vertices_add_parallel(shared_vertices *set, const float *vertices, long count,
                                 int threads, long window) {
    // NOTE: threads asked for are given even to small windows, which the tests use.
    const long least = threads > 0 ? 1 : PARALLEL_LEAST;
    threads = weld_threads(count, threads);
    if (threads == 1) return add_grouped(set, vertices, count);
    if (window <= 0) window = WINDOW;
    const size_t most = (size_t)(count < window ? count : window);
    weld_work *work = weld_work_for(set, most);
    if (!work) return add_grouped(set, vertices, count);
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
    if (started > 1) pthread_barrier_init(&work->barrier, nullptr, (unsigned)started);
    pthread_mutex_unlock(&work->gate);
    const size_t floats = (size_t)set->floats;
    int ok = 1;
    for (long first = 0; first < count && ok; first += window) {
        const long n = count - first < window ? count - first : window;
        work->first = first;
        work->n = n;
        if (started == 1 || n < least || !weld_window(work))
            ok = add_grouped(set, vertices + floats * (size_t)first, n);
    }
    if (started > 1) {
        run_on_all(work, STEP_STOP);
        for (int t = 1; t < started; t++)
            pthread_join(helpers[t], nullptr);
        pthread_barrier_destroy(&work->barrier);
    }
    pthread_mutex_destroy(&work->gate);
    return ok;
}

void shared_vertices_drop_table(shared_vertices *set) {
    free_weld_work(set);
    std::free(set->slots);
    set->slots = nullptr;
    std::free(set->recent);
    set->recent = nullptr;
    set->slot_count = 0;
}

void shared_vertices_free(shared_vertices *set) {
    free_weld_work(set);
    std::free(set->data);
    std::free(set->indices);
    std::free(set->slots);
    std::free(set->recent);
    *set = shared_vertices_start(set->floats);
}
