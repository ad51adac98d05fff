// Block mode's arithmetic: the state a run of block ops builds (scale, axis codes, the
// turn, the offsets of a cell's corners or arm ends) and the steps that build it. Plain
// data, no OpenGL: the renderer plays it, and the scene export walks streams with it.
#pragma once

// The block-mode state of one stream being played.
struct block_state_record {
    bool in_block;
    int block_mode; // 0 points, 1 crosses, 2 boxes; kept after "end block mode"
    bool scale_set;
    bool axes_set;
    float scale[3];
    int axis_codes[3];       // 0 none, 1 x, 2 y, 3 z
    float orientation[3][3]; // rows: rotated x, y, z axes (the face normals)
    float offsets[8][3];     // box corners (mode 2) or cross arm ends (mode 1)
};

// Corners of the unit cube centred on the origin, in the order the box faces use.
extern const float block_unit_cube[8][3];

// The 3 x 3 identity.
void block_identity(float m[3][3]);
// The axis code a float gives when truncated toward zero; -1 when that is not 0 to 3.
int block_axis_code(float v);
// Product of the turns about axis_codes[k] by angles[k], k = 0, 1, 2 in turn; code 0 skips.
void block_orientation(const int axis_codes[3], const float angles[3], float out[3][3]);
// Unit cube corners scaled by size, turned by orientation, then multiplied by scale.
void block_box_offsets(const float size[3], const float orientation[3][3], const float scale[3],
                       float out[8][3]);
// The six arm ends of an axis-aligned cross of extent size.
void block_cross_offsets(const float size[3], float out[6][3]);
// What a "vector" does to block state in block mode: the scale, then the axis codes
// (until all three are 0 to 3), then the orientation from the angles.
void block_vector_step(block_state_record *state, const float v[3]);
// What a "block size" does: new offsets for the cells of the current block mode.
void block_size_step(block_state_record *state, const float size[3]);
