// Welding vertices by their bits: equal vertices share one number, any bit of
// difference (a sign of zero, a last digit, the colour after the position) keeps two,
// the numbers go in order of first meeting, and the table grows without losing any.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "openglgx/shared_vertices.h"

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

} // namespace
