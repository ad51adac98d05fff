// Vertex runs in buffer objects: uploaded once at compile time, one indexed draw a paint.
#define GL_GLEXT_PROTOTYPES 1
#include "openglgx/vertex_runs.h"

#include <GL/glext.h>

#include <cstddef>
#include <cstdint>

namespace {

// Bytes of one vertex of the run.
GLsizei vertex_bytes(const vertex_run *run) {
    // Floats are packed without padding: position only gives 12 bytes, normals and colours
    // together give 40. This must equal the set's floats times four, or the upload size and the
    // draw offsets disagree with the data.
    return (GLsizei)(sizeof(float) * (3 + (run->normals ? 3 : 0) + (run->colours ? 4 : 0)));
}

} // namespace

// The run's normals and colours flags must be set before this call, because they decide the size
// of the vertex upload.
int vertex_run_upload(const shared_vertices *set, long index_count, vertex_run *run) {
    run->buffer = 0;
    run->indices = 0;
    run->index_count = (GLsizei)index_count;
    // Errors left by earlier calls are drained first, so the check after the uploads reports only
    // what happened here.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenBuffers(1, &run->buffer);
    glGenBuffers(1, &run->indices);
    glBindBuffer(GL_ARRAY_BUFFER, run->buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)set->count * vertex_bytes(run), set->data,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, run->indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(sizeof(uint32_t) * (size_t)index_count),
                 set->indices, GL_STATIC_DRAW);
    // With no buffer bound, later array pointers are read as memory addresses again, not as
    // offsets into these buffers.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR || !run->buffer || !run->indices) {
        vertex_run_release(run);
        return 0;
    }
    return 1;
}

void vertex_run_draw(const vertex_run *run) {
    // Both lighting switches stand outside the count test, so a run with no indices still changes
    // the lighting state.
    if (run->lit_begin) glEnable(GL_LIGHTING);
    if (run->index_count > 0) {
        const GLsizei stride = vertex_bytes(run);
        glBindBuffer(GL_ARRAY_BUFFER, run->buffer);
        // While a buffer is bound the pointer is a byte offset into it, so null means its first
        // byte.
        glVertexPointer(3, GL_FLOAT, stride, nullptr);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (run->normals) {
            glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void *>(12));
            glEnableClientState(GL_NORMAL_ARRAY);
        }
        if (run->colours) {
            // Colours start after position and normal (12 + 12 = 24), or straight after the
            // position at 12.
            glColorPointer(4, GL_FLOAT, stride,
                           reinterpret_cast<const void *>(run->normals ? 24 : 12));
            glEnableClientState(GL_COLOR_ARRAY);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, run->indices);
        glDrawElements(run->primitive, run->index_count, GL_UNSIGNED_INT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (run->lit_end) glDisable(GL_LIGHTING);
    // NOTE: after a draw from arrays the current colour and normal are not defined; the
    // ones the primitive's last colour and normal ops gave are set again.
    if (run->colours) glColor4fv(run->colour);
    if (run->normals) glNormal3fv(run->normal);
}

void vertex_run_release(vertex_run *run) {
    // Zeroed names make a second release do nothing.
    if (run->buffer) glDeleteBuffers(1, &run->buffer);
    if (run->indices) glDeleteBuffers(1, &run->indices);
    run->buffer = 0;
    run->indices = 0;
}
