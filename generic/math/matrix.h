// Matrix helpers: 4 x 4 single-precision matrices in column-major order
// (element k is row k % 4, column k / 4), acting on column vectors.
#pragma once

void mat_identity(float *m, int n); // fill an n x n matrix with the identity
// c = b x a (a applied first to a column vector), accumulated in long double and
// stored as floats. c may not alias a or b.
void mat_product(float c[16], const float b[16], const float a[16]);
float vec_dot(const float a[3], const float b[3]);
