// Matrix helpers for the transforms and the view fitting: identity, the 4 x 4
// column-major product and the 3-vector dot product.
#include "generic/math/matrix.h"

// Fills the n x n column-major matrix m with the identity.
void mat_identity(float *m, int n) {
    for (int column = 0; column < n; column++)
        for (int row = 0; row < n; row++)
            m[column * n + row] = row == column ? 1.0f : 0.0f;
}

// c = b x a for column-major 4 x 4 matrices; each element is summed in long double and
// rounded to float once.
void mat_product(float c[16], const float b[16], const float a[16]) {
    for (int column = 0; column < 4; column++) {
        for (int row = 0; row < 4; row++) {
            long double sum = 0.0L;
            for (int k = 0; k < 4; k++)
                sum += (long double)b[k * 4 + row] * (long double)a[column * 4 + k];
            c[column * 4 + row] = (float)sum;
        }
    }
}

// Dot product of two 3-vectors, summed in float.
float vec_dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
