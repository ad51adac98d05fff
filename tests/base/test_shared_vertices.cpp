// Welding vertices by their bits: equal vertices share one number, any bit of
// difference (a sign of zero, a last digit, the colour after the position) keeps two,
// the numbers go in order of first meeting, and the table grows without losing any.
#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
