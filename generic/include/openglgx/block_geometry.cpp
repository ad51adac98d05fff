// Block mode's arithmetic, shared by the renderer and the scene export.
#include "openglgx/block_geometry.h"

#include <cmath>

const float block_unit_cube[8][3] = {
    {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f},
    {0.5f, -0.5f, -0.5f},  {0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},
};

void block_identity(float m[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

namespace {

// The turn of a row vector about axis code 1, 2 or 3 by angle, right-handed.
void axis_turn(int code, float angle, float out[3][3]) {
    float c = std::cos(angle), s = std::sin(angle);
    block_identity(out);
    switch (code) {
    case 1:
        out[1][1] = c;
        out[1][2] = s;
        out[2][1] = -s;
        out[2][2] = c;
        break;
    case 2:
        out[0][0] = c;
        out[0][2] = -s;
        out[2][0] = s;
        out[2][2] = c;
        break;
    case 3:
        out[0][0] = c;
        out[0][1] = s;
        out[1][0] = -s;
        out[1][1] = c;
        break;
    }
}

} // namespace

int block_axis_code(float v) {
    // NOTE: compared as a float first: converting a value outside the int range, or a
    // not-a-number, to int is undefined, and any such value is no axis code anyway.
    if (!(v > -1.0f && v < 4.0f)) return -1;
    return (int)v;
}

// Identity times the turn of each angle about its axis, angle 0 first.
void block_orientation(const int axis_codes[3], const float angles[3], float out[3][3]) {
    block_identity(out);
    for (int k = 0; k < 3; k++) {
        if (axis_codes[k] < 1 || axis_codes[k] > 3) continue;
        float turn[3][3], product[3][3];
        axis_turn(axis_codes[k], angles[k], turn);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                product[r][c] =
                    out[r][0] * turn[0][c] + out[r][1] * turn[1][c] + out[r][2] * turn[2][c];
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                out[r][c] = product[r][c];
    }
}

// Corner u of the cube: (u * size) x orientation, then times scale component by component.
void block_box_offsets(const float size[3], const float orientation[3][3], const float scale[3],
                       float out[8][3]) {
    for (int corner = 0; corner < 8; corner++) {
        float p[3];
        for (int k = 0; k < 3; k++)
            p[k] = block_unit_cube[corner][k] * size[k];
        for (int c = 0; c < 3; c++)
            out[corner][c] =
                (p[0] * orientation[0][c] + p[1] * orientation[1][c] + p[2] * orientation[2][c]) *
                scale[c];
    }
}

// Arm ends -size/2 and +size/2 along x, then y, then z.
void block_cross_offsets(const float size[3], float out[6][3]) {
    for (int axis = 0; axis < 3; axis++) {
        for (int end = 0; end < 2; end++) {
            float *point = out[2 * axis + end];
            point[0] = point[1] = point[2] = 0.0f;
            point[axis] = (end ? 0.5f : -0.5f) * size[axis];
        }
    }
}

// The block parameter a "vector" gives, in the order scale, axis codes, angles.
void block_vector_step(block_state_record *state, const float v[3]) {
    if (!state->scale_set) {
        for (int k = 0; k < 3; k++)
            state->scale[k] = v[k];
        state->scale_set = true;
    } else if (!state->axes_set) {
        bool valid = true;
        for (int k = 0; k < 3; k++) {
            state->axis_codes[k] = block_axis_code(v[k]);
            if (state->axis_codes[k] < 0) valid = false;
        }
        state->axes_set = valid;
    } else {
        block_orientation(state->axis_codes, v, state->orientation);
    }
}

// Cross arm ends for mode 1, box corners for mode 2; other modes keep their offsets.
void block_size_step(block_state_record *state, const float size[3]) {
    if (state->block_mode == 1)
        block_cross_offsets(size, state->offsets);
    else if (state->block_mode == 2)
        block_box_offsets(size, state->orientation, state->scale, state->offsets);
}
