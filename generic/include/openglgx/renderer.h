// The renderer: plays an op stream as OpenGL drawing, or its compiled display list.
#pragma once
#include "openglgx/context.h"
#include "openglgx/op_stream.h"

#include "openglgx/block_geometry.h"

// Process-wide block-mode state.
extern block_state_record block_state;
// Back to the start values: not in block mode, mode 0, unit scale, identity orientation.
void block_state_reset();

// Calls the stream's display list, or plays its entries when it has none.
void gxdraw(graphics_context *context, op_stream *stream);
// Records the stream into a new display list; non-zero when a list was made.
int gxcompile(graphics_context *context, op_stream *stream);
// Whether runs of boxes compile to buffers of their seen faces (1, the start value) or
// are played into the display list face by face (0); for comparing the two.
void gx_hidden_faces(int on);
// Whether long runs of triangles and of segments compile to buffers of shared vertices
// drawn with one indexed call (1, the start value) or are played into the display list
// (0); for comparing the two.
void gx_vertex_buffers(int on);
// Deletes the stream's display list, if any; needs no context.
void gxuncompile(op_stream *stream);
