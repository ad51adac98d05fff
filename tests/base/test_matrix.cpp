// The matrix helpers: identity of any size, the column-major product in its order and
// with its extended-precision sums, and the dot product.
#include <gtest/gtest.h>

#include <cmath>

#include "generic/math/matrix.h"

namespace {

// Applies the column-major 4 x 4 matrix m to the column vector v.
void apply(const float m[16], const float v[4], float out[4]) {
    for (int row = 0; row < 4; row++) {
        double sum = 0.0;
        for (int k = 0; k < 4; k++)
            sum += (double)m[k * 4 + row] * v[k];
        out[row] = (float)sum;
    }
}

TEST(MatIdentity, FillsEverySizeOverOldContents) {
    for (int n : {1, 2, 3, 4}) {
        SCOPED_TRACE(n);
        float m[16];
        for (float &x : m)
            x = 7.5f;
        mat_identity(m, n);
        for (int i = 0; i < n * n; i++)
            EXPECT_EQ(m[i], i % (n + 1) == 0 ? 1.0f : 0.0f) << i;
        for (int i = n * n; i < 16; i++)
            EXPECT_EQ(m[i], 7.5f) << "written past n x n at " << i;
    }
}

// A turn of 90 degrees about z (x to y) and a shift by (1, 0, 0), column-major.
const float TURN[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float SHIFT[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};

TEST(MatProduct, SecondArgumentIsAppliedAfterTheThird) {
    // TURN x SHIFT: shift first, then turn, so the origin goes to (0, 1, 0).
    float c[16];
    mat_product(c, TURN, SHIFT);
    const float turn_after_shift[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(c[i], turn_after_shift[i]) << i;

    // The other order turns first: the origin stays put and is then shifted to (1, 0, 0).
    mat_product(c, SHIFT, TURN);
    const float shift_after_turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(c[i], shift_after_turn[i]) << i;
}

TEST(MatProduct, MatchesAHandComputedProduct) {
    // Columns of A: (1,2,0,0) (0,1,3,0) (4,0,1,0) (0,0,2,1); columns of B:
    // (2,0,1,0) (1,1,0,0) (0,3,1,0) (5,0,0,1). Column j of B x A is B applied to column j of A.
    const float a[16] = {1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 0, 0, 2, 1};
    const float b[16] = {2, 0, 1, 0, 1, 1, 0, 0, 0, 3, 1, 0, 5, 0, 0, 1};
    // B(1,2,0,0) = 1*(2,0,1,0) + 2*(1,1,0,0)            = (4, 2, 1, 0)
    // B(0,1,3,0) = (1,1,0,0) + 3*(0,3,1,0)              = (1, 10, 3, 0)
    // B(4,0,1,0) = 4*(2,0,1,0) + (0,3,1,0)              = (8, 3, 5, 0)
    // B(0,0,2,1) = 2*(0,3,1,0) + (5,0,0,1)              = (5, 6, 2, 1)
    const float expected[16] = {4, 2, 1, 0, 1, 10, 3, 0, 8, 3, 5, 0, 5, 6, 2, 1};
    float c[16];
    mat_product(c, b, a);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(c[i], expected[i]) << i;

    // Applying the product equals applying A, then B.
    const float v[4] = {0.5f, -2.0f, 3.0f, 1.0f};
    float av[4], bav[4], cv[4];
    apply(a, v, av);
    apply(b, av, bav);
    apply(c, v, cv);
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(cv[i], bav[i]) << i;
}

TEST(MatProduct, SumsInExtendedPrecisionBeforeRounding) {
    // Row 0 of B is (1e8, 1, -1e8, 0): summed in float, 1e8 + 1 loses the 1.
    float b[16];
    mat_identity(b, 4);
    b[0] = 1e8f;
    b[4] = 1.0f;
    b[8] = -1e8f;
    float a[16] = {};
    a[0] = a[1] = a[2] = 1.0f; // column 0 is (1, 1, 1, 0)
    float c[16];
    mat_product(c, b, a);
    EXPECT_EQ(c[0], 1.0f);
}

TEST(VecDot, SumsTheComponentProducts) {
    const float a[3] = {1, 2, 3}, b[3] = {4, -5, 6}, across[3] = {-2, 1, 0};
    EXPECT_EQ(vec_dot(a, b), 12.0f);
    EXPECT_EQ(vec_dot(b, a), 12.0f);
    EXPECT_EQ(vec_dot(a, across), 0.0f);
    EXPECT_EQ(vec_dot(a, a), 14.0f);
}

} // namespace
