// The renderer: plays an op stream as OpenGL drawing, or its compiled display list.
#pragma once
#include "openglgx/context.h"
#include "openglgx/op_stream.h"

// Process-wide block-mode state.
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
extern block_state_record block_state;
// Back to the start values: not in block mode, mode 0, unit scale, identity orientation.
void block_state_reset();

// Arithmetic of block mode, without a window.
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

// Calls the stream's display list, or plays its entries when it has none.
void gxdraw(graphics_context *context, op_stream *stream);
// Records the stream into a new display list; non-zero when a list was made.
int gxcompile(graphics_context *context, op_stream *stream);
// Whether runs of boxes compile to buffers of their seen faces (1, the start value) or
// are played into the display list face by face (0); for comparing the two.
void gx_hidden_faces(int on);
// Deletes the stream's display list, if any; needs no context.
void gxuncompile(op_stream *stream);
