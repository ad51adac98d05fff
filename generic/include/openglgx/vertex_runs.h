// Runs of lit triangles and of segments drawn from buffer objects: the vertices a run
// of one primitive gave, welded where bit-equal, in one buffer, with the indices that
// draw them in the order they came, so each shared corner is fetched and shaded once.
#pragma once
#include <GL/gl.h>

#include "generic/utils/shared_vertices.h"

struct vertex_run {
    GLuint buffer;  // the distinct vertices: position, then normal and colour if carried
    GLuint indices; // index_count unsigned indices into buffer
    GLsizei index_count;
    GLenum primitive; // GL_TRIANGLES or GL_LINES
    bool normals;     // each vertex carries its normal (three floats after the position)
    bool colours;     // each vertex carries its colour (four floats after those)
    bool lit_begin;   // lighting is switched on before the primitive, as its begin does
    bool lit_end;     // and off after it, as its end does
    float colour[4];  // the current colour the run leaves, when it carries colours
    float normal[3];  // the current normal it leaves, when it carries normals
};

// Puts the set's vertices and its first index_count indices into new buffer objects
// described in run (whose other fields the caller fills). Returns 1, or 0 when no buffer
// could be had (none is kept then).
int vertex_run_upload(const shared_vertices *set, long index_count, vertex_run *run);
// Draws the run and leaves the lighting switch, current colour and current normal as
// playing its primitive would.
void vertex_run_draw(const vertex_run *run);
// Deletes the run's buffers.
void vertex_run_release(vertex_run *run);
