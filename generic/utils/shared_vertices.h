// Vertices welded where they are bit for bit the same: a run of primitives gathered as
// one array of distinct vertices and the indices that draw it, so that each shared
// corner is stored, fetched and shaded once.
#pragma once
#include <cstdint>

struct shared_vertices {
    int floats;          // floats of one vertex (position, then whatever else it carries)
    float *data;         // count vertices of floats each, in the order first met
    long count;          // distinct vertices
    long capacity;       // vertices data has room for
    uint32_t *indices;   // index_count indices into data, one for each vertex added
    long index_count;    // vertices added
    long index_capacity; // indices there is room for
    // Hash table: a slot holds 1 + a vertex's number in its low 32 bits and the low 32
    // bits of the vertex's hash in its high ones; 0 for a free slot.
    uint64_t *slots;
    long slot_count; // a power of two, at least twice count (0 before the first)
    // The vertices met last, by their hash: 1 + a vertex's number, 0 for none. A corner
    // met again soon after (a neighbour's, a row on) is found here without the table.
    uint32_t *recent;
    // What the weld on several threads keeps between calls (its arrays for a window),
    // freed with the table.
    void *weld_work;
};

// An empty set of vertices of floats floats each (1 to 16).
shared_vertices shared_vertices_start(int floats);
// Adds one vertex (floats floats): its index is the one of an earlier vertex equal to
// it in every bit, else a new one. Returns 1, or 0 when memory is short or the indices
// would pass 2^32 - 1 (the set is then as before the call).
int shared_vertices_add(shared_vertices *set, const float *vertex);
// Adds count vertices of floats floats each, one after the other, as count calls of
// shared_vertices_add would (the same numbers, the same data, the same failures: the
// vertices before the one that failed stay added); each vertex's place in the table is
// fetched before its turn. On this thread alone (a caller that welds several sets on
// threads of its own calls this). Returns 1 when all were added, else 0.
int shared_vertices_add_many(shared_vertices *set, const float *vertices, long count);
// shared_vertices_add_many on up to threads threads (at most eight), window vertices at
// a time (0: 524 288). threads 0 lets the batch decide: one thread below 65 536 vertices,
// else one a processor, at most eight and at most one per 32 768 vertices; threads asked
// for are given to windows of any size. The data, indices and failures are those of one
// thread, bit for bit; only the time and the memory differ: 32 bytes a vertex of the
// window and 256 KiB, kept by the set until its table is dropped, and a table that may
// be grown ahead of one thread's (to hold a whole window at three quarters full). Every
// thread has ended when it returns. A window for which memory is short, or whose indices
// would pass the limit, goes on this thread, which fails where shared_vertices_add would.
int shared_vertices_add_parallel(shared_vertices *set, const float *vertices, long count,
                                 int threads, long window);
// Frees the hash table (and what the weld on several threads kept), which the drawing
// does not need, keeping data and indices.
void shared_vertices_drop_table(shared_vertices *set);
// Frees everything the set holds; it is empty afterwards.
void shared_vertices_free(shared_vertices *set);
