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
    int axis_codes[3];
    float orientation[3][3]; // rows: rotated x, y, z axes (the face normals)
    float offsets[8][3];     // box corners (mode 2) or cross arm ends (mode 1)
};
extern block_state_record block_state;
void block_state_reset();

// Arithmetic of block mode, without a window.
void block_orientation(const int axis_codes[3], const float angles[3], float out[3][3]);
void block_box_offsets(const float size[3], const float orientation[3][3], const float scale[3],
                       float out[8][3]);
void block_cross_offsets(const float size[3], float out[6][3]);

void gxdraw(graphics_context *context, op_stream *stream);
int gxcompile(graphics_context *context, op_stream *stream);
void gxuncompile(op_stream *stream);
