// Welding vertices by their bits: equal vertices share one number, any bit of
// difference (a sign of zero, a last digit, the colour after the position) keeps two,
// the numbers go in order of first meeting, and the table grows without losing any.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "generic/utils/shared_vertices.h"

namespace {

TEST(SharedVertices, EqualBitsShareAVertexAndAnyOtherBitKeepsTwo) {
    const float a[6] = {1.5f, -2.25f, 3, 0, 0, 1};
    const float same[6] = {1.5f, -2.25f, 3, 0, 0, 1};
    const float negative_zero[6] = {1.5f, -2.25f, 3, -0.0f, 0, 1};
    const float next_float[6] = {1.5f, -2.25f, std::nextafter(3.0f, 4.0f), 0, 0, 1};
    const float other_normal[6] = {1.5f, -2.25f, 3, 0, 1, 0};
    shared_vertices set = shared_vertices_start(6);
    for (const float *v : {a, same, negative_zero, next_float, a, other_normal, negative_zero})
        ASSERT_EQ(shared_vertices_add(&set, v), 1);
    EXPECT_EQ(set.count, 4);
    const std::vector<uint32_t> want = {0, 0, 1, 2, 0, 3, 1};
    EXPECT_EQ(std::vector<uint32_t>(set.indices, set.indices + set.index_count), want);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(set.data[6 * 3 + k], other_normal[k]);
    shared_vertices_free(&set);
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.indices, nullptr);
}

// A grid's triangles, many times the table's first size: every corner met again finds
// the number it had, across every growth of the table, and one dropped after the
// gathering is not needed by data or indices.
TEST(SharedVertices, GridCornersKeepTheirNumbersAsTheTableGrows) {
    const int side = 300;
    shared_vertices set = shared_vertices_start(3);
    for (int j = 0; j + 1 < side; j++)
        for (int i = 0; i + 1 < side; i++) {
            const int corners[6][2] = {{i, j}, {i + 1, j},     {i + 1, j + 1},
                                       {i, j}, {i + 1, j + 1}, {i, j + 1}};
            for (const auto &c : corners) {
                const float v[3] = {c[0] * 0.1f, c[1] * 0.1f, 7.0f};
                ASSERT_EQ(shared_vertices_add(&set, v), 1);
            }
        }
    EXPECT_EQ(set.count, (long)side * side);
    EXPECT_GE(set.slot_count, 2 * set.count);
    shared_vertices_drop_table(&set);
    EXPECT_EQ(set.slots, nullptr);
    // Each index names a vertex whose bits are the corner's.
    long k = 0;
    for (int j = 0; j + 1 < side; j++)
        for (int i = 0; i + 1 < side; i++) {
            const int corners[6][2] = {{i, j}, {i + 1, j},     {i + 1, j + 1},
                                       {i, j}, {i + 1, j + 1}, {i, j + 1}};
            for (const auto &c : corners) {
                const float *v = set.data + 3 * set.indices[k++];
                ASSERT_EQ(v[0], c[0] * 0.1f);
                ASSERT_EQ(v[1], c[1] * 0.1f);
            }
        }
    EXPECT_EQ(k, set.index_count);
    shared_vertices_free(&set);
}

// Vertices handed on in groups of any size get the numbers, the data and the table size
// they get one by one, across the table's growths and the groups' edges, repeats inside
// a group among them.
TEST(SharedVertices, GroupsGiveWhatOneByOneGives) {
    std::vector<float> corners;
    for (int j = 0; j < 120; j++)
        for (int i = 0; i < 120; i++)
            for (const int c : {0, 1, 121, 0, 121, 120}) {
                const int k = j * 121 + i + c;
                const float v[4] = {(float)(k % 121), (float)(k / 121), 0.5f * (k % 7), 1};
                corners.insert(corners.end(), v, v + 4);
            }
    const long count = (long)corners.size() / 4;
    shared_vertices one = shared_vertices_start(4);
    for (long k = 0; k < count; k++)
        ASSERT_EQ(shared_vertices_add(&one, corners.data() + 4 * k), 1);
    for (const long group : {1L, 5L, 32L, 33L, 64L, count}) {
        SCOPED_TRACE(group);
        shared_vertices many = shared_vertices_start(4);
        for (long k = 0; k < count; k += group)
            ASSERT_EQ(shared_vertices_add_many(&many, corners.data() + 4 * k,
                                               count - k < group ? count - k : group),
                      1);
        ASSERT_EQ(many.count, one.count);
        ASSERT_EQ(many.index_count, count);
        EXPECT_EQ(std::vector<uint32_t>(many.indices, many.indices + count),
                  std::vector<uint32_t>(one.indices, one.indices + count));
        EXPECT_EQ(std::vector<float>(many.data, many.data + 4 * many.count),
                  std::vector<float>(one.data, one.data + 4 * one.count));
        EXPECT_GE(many.slot_count, 2 * many.count);
        shared_vertices_free(&many);
    }
    EXPECT_EQ(shared_vertices_add_many(&one, corners.data(), 0), 1);
    EXPECT_EQ(one.index_count, count);
    shared_vertices_free(&one);
}

// Records of floats floats each, made by record(k, out) for k below count.
std::vector<float> records(long count, int floats,
                           const std::function<void(long, float *)> &record) {
    std::vector<float> all((size_t)count * (size_t)floats);
    for (long k = 0; k < count; k++)
        record(k, all.data() + (size_t)floats * (size_t)k);
    return all;
}

float from_bits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The two sets hold the same vertices, bit for bit, and the same indices.
void expect_same_sets(const shared_vertices &a, const shared_vertices &b) {
    ASSERT_EQ(a.count, b.count);
    ASSERT_EQ(a.index_count, b.index_count);
    EXPECT_EQ(std::memcmp(a.data, b.data, sizeof(float) * (size_t)a.floats * (size_t)a.count), 0);
    EXPECT_EQ(std::memcmp(a.indices, b.indices, sizeof(uint32_t) * (size_t)a.index_count), 0);
}

// The batches welded on several threads, window by window, give the one thread's data and
// indices bit for bit: grid corners met again in later windows, all distinct, all equal,
// records differing only in their last float, the two zeros, NaNs of several payloads,
// and a pool of vertices met in random order; in windows of several sizes (an odd one,
// so that the windows' edges fall anywhere, and the default), on a set empty or holding
// vertices already (found in its table, not added again).
TEST(SharedVertices, SeveralThreadsGiveWhatOneThreadGives) {
    const long count = 300000;
    std::mt19937 random(7);
    std::vector<uint32_t> pool(count);
    for (uint32_t &p : pool)
        p = random() % 20011;
    const struct {
        const char *name;
        int floats;
        std::function<void(long, float *)> record;
    } cases[] = {
        {"grid corners", 6,
         [](long k, float *v) {
             const int square = (int)(k / 6), side = 400,
                       corner[6] = {0, 1, side + 2, 0, side + 2, side + 1};
             const int at = square / side * (side + 1) + square % side + corner[k % 6];
             const float r[6] = {
                 (float)(at % (side + 1)), (float)(at / (side + 1)), 0.25f * (at % 9), 0, 0, 1};
             std::memcpy(v, r, sizeof r);
         }},
        {"all distinct", 3,
         [](long k, float *v) {
             v[0] = (float)k;
             v[1] = -0.5f * (float)k;
             v[2] = 1;
         }},
        {"all equal", 10,
         [](long, float *v) {
             for (int i = 0; i < 10; i++)
                 v[i] = 0.125f * i;
         }},
        {"last float differs", 16,
         [](long k, float *v) {
             for (int i = 0; i < 15; i++)
                 v[i] = 3.0f;
             v[15] = std::nextafter(1.0f, 2.0f * (float)(k % 5));
         }},
        {"zeros and NaNs", 2,
         [](long k, float *v) {
             const uint32_t bits[6] = {0x00000000u, 0x80000000u, 0x7fc00000u,
                                       0x7fc00001u, 0xffc00000u, 0x7f800001u};
             v[0] = from_bits(bits[k % 6]);
             v[1] = from_bits(bits[(k / 6) % 6]);
         }},
        {"random pool", 4,
         [&pool](long k, float *v) {
             const uint32_t p = pool[(size_t)k];
             v[0] = (float)(p % 101);
             v[1] = (float)(p / 101);
             v[2] = p % 3 ? 0.0f : -0.0f;
             v[3] = 1;
         }},
    };
    for (const auto &c : cases) {
        const std::vector<float> all = records(count, c.floats, c.record);
        const float *half = all.data() + (size_t)c.floats * (size_t)(count / 2);
        shared_vertices one = shared_vertices_start(c.floats);
        ASSERT_EQ(shared_vertices_add_parallel(&one, all.data(), count, 1, 0), 1);
        for (const long window : {39997L, 0L})
            for (const int threads : {3, 8}) {
                SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(window) +
                             ", threads " + std::to_string(threads));
                shared_vertices many = shared_vertices_start(c.floats);
                ASSERT_EQ(shared_vertices_add_parallel(&many, all.data(), count, threads, window),
                          1);
                expect_same_sets(many, one);
                EXPECT_GE(many.slot_count, 2 * many.count);
                shared_vertices_free(&many);
                // Half added one by one first: the rest meets them in the table.
                shared_vertices later = shared_vertices_start(c.floats);
                for (long k = 0; k < count / 2; k++)
                    ASSERT_EQ(
                        shared_vertices_add(&later, all.data() + (size_t)c.floats * (size_t)k), 1);
                ASSERT_EQ(
                    shared_vertices_add_parallel(&later, half, count - count / 2, threads, window),
                    1);
                expect_same_sets(later, one);
                shared_vertices_free(&later);
            }
        // The default threads and window, which a batch this large is welded on.
        shared_vertices plain = shared_vertices_start(c.floats);
        ASSERT_EQ(shared_vertices_add_parallel(&plain, all.data(), count, 0, 0), 1);
        expect_same_sets(plain, one);
        shared_vertices_free(&plain);
        shared_vertices_free(&one);
    }
}

// Indices near their limit: a window that would pass it goes on one thread, which adds
// the vertices up to the limit and fails at the next one, as one by one does. The
// indices live on a mapping reserved, never touched but near its end.
TEST(SharedVertices, SeveralThreadsStopAtTheIndexLimitWhereOneThreadDoes) {
    const size_t bytes = sizeof(uint32_t) * 0xffffffffUL;
    const long limit = 0xfffffffeL, room = 70000, count = 100000;
    const std::vector<float> all =
        records(count, 3, [](long k, float *v) { v[0] = (float)(k % 30011), v[1] = 2, v[2] = 3; });
    std::vector<uint32_t> tails[2];
    long counts[2] = {};
    for (int run = 0; run < 2; run++) {
        void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(map, MAP_FAILED);
        shared_vertices set = shared_vertices_start(3);
        set.indices = static_cast<uint32_t *>(map);
        set.index_capacity = 0xffffffffL;
        set.index_count = limit - room;
        EXPECT_EQ(run == 0 ? shared_vertices_add_parallel(&set, all.data(), count, 1, 0)
                           : shared_vertices_add_parallel(&set, all.data(), count, 4, 30000),
                  0);
        EXPECT_EQ(set.index_count, limit);
        tails[run].assign(set.indices + (limit - room), set.indices + limit);
        counts[run] = set.count;
        munmap(map, bytes);
        set.indices = nullptr;
        shared_vertices_free(&set);
    }
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(counts[0], 30011);
    EXPECT_EQ(tails[1], tails[0]);
}

// Memory short part way (the address space capped in a child): the weld on several
// threads fails, and what it kept is the start of the full result, as with one thread:
// the vertices before the one that failed, each with its index; once memory is back, the
// rest added to the same set gives the full result (its table still finds every vertex).
TEST(SharedVertices, SeveralThreadsShortOfMemoryKeepTheStartOfTheResult) {
#if defined(__SANITIZE_ADDRESS__)
    // NOTE: the address sanitizer's allocator ends the process when the capped address
    // space runs out, rather than letting the allocation fail; the plain build tests this.
    GTEST_SKIP() << "a capped address space ends a process under the address sanitizer";
#endif
    const long count = 3000000;
    const std::vector<float> all = records(count, 3, [](long k, float *v) {
        v[0] = (float)(k % 1000003), v[1] = (float)(k % 7), v[2] = 0;
    });
    shared_vertices full = shared_vertices_start(3);
    ASSERT_EQ(shared_vertices_add_parallel(&full, all.data(), count, 1, 0), 1);
    for (const long extra_mb : {24L, 60L, 90L}) {
        SCOPED_TRACE(extra_mb);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            long pages = 0;
            FILE *statm = std::fopen("/proc/self/statm", "r");
            if (!statm || std::fscanf(statm, "%ld", &pages) != 1) _exit(10);
            std::fclose(statm);
            const rlim_t cap =
                (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + ((rlim_t)extra_mb << 20);
            struct rlimit saved;
            if (getrlimit(RLIMIT_AS, &saved) != 0) _exit(11);
            const struct rlimit limit = {cap, saved.rlim_max};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(11);
            shared_vertices set = shared_vertices_start(3);
            if (shared_vertices_add_parallel(&set, all.data(), count, 4, 200000) != 0) _exit(12);
            if (set.index_count >= count || set.count > full.count) _exit(13);
            if (std::memcmp(set.indices, full.indices,
                            sizeof(uint32_t) * (size_t)set.index_count) != 0)
                _exit(14);
            if (std::memcmp(set.data, full.data, sizeof(float) * 3 * (size_t)set.count) != 0)
                _exit(15);
            // Every index kept names a vertex kept.
            for (long k = 0; k < set.index_count; k++)
                if (set.indices[k] >= set.count) _exit(16);
            if (setrlimit(RLIMIT_AS, &saved) != 0) _exit(17);
            const long kept = set.index_count;
            if (shared_vertices_add_parallel(&set, all.data() + 3 * kept, count - kept, 4,
                                             200000) != 1)
                _exit(18);
            if (set.count != full.count || set.index_count != count) _exit(19);
            if (std::memcmp(set.indices, full.indices, sizeof(uint32_t) * (size_t)count) != 0 ||
                std::memcmp(set.data, full.data, sizeof(float) * 3 * (size_t)full.count) != 0)
                _exit(20);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    shared_vertices_free(&full);
}

} // namespace
