// The renderer: each op-code of a stream becomes its OpenGL call, with block mode
// drawing points, crosses or lit boxes from one centre per cell. A compiled stream
// costs one glCallList per paint; a stream with runs of boxes compiles to display lists
// between the runs and, for each run, a buffer object holding only the faces no other
// box of the run covers, drawn while nothing can show the inside of the run's solid
// (else a display list of every face, compiled when first needed, is drawn instead).
#define GL_GLEXT_PROTOTYPES 1
#include "openglgx/renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "generic/utils/diagnostics.h"
#include "openglgx/colour_table.h"
#include "openglgx/hidden_faces.h"
#include "openglgx/lights.h"
#include "openglgx/surface.h"
#include "openglgx/vertex_runs.h"

block_state_record block_state = {
    false,
    0,
    false,
    false,
    {1.0f, 1.0f, 1.0f},
    {0, 0, 0},
    {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {},
};

namespace {

// Set between a glBegin of the stream being played and its glEnd.
bool primitive_open = false;

// Begins a primitive and remembers that one is open.
// NOTE: a glBegin inside an open primitive is refused by OpenGL and the open one goes
// on, so the flag stays set either way.
void begin_primitive(GLenum primitive) {
    glBegin(primitive);
    primitive_open = true;
}

// The material of a "rendering style" met inside a primitive, given once it ends:
// 0 none, 1 flat, 2 smooth.
int material_pending = 0;

// Ends the open primitive (a glEnd without one is refused by OpenGL and changes nothing),
// then gives the material a style op inside it asked for.
void end_primitive() {
    glEnd();
    primitive_open = false;
    if (material_pending == 2)
        gx_smooth_material();
    else if (material_pending == 1)
        gx_flat_material();
    material_pending = 0;
}

// Begins a primitive that OpenGL lights.
void begin_lit(GLenum primitive) {
    glEnable(GL_LIGHTING);
    begin_primitive(primitive);
}

// Ends a lit primitive.
void end_lit() {
    end_primitive();
    glDisable(GL_LIGHTING);
}

// The point centre + offset as a vertex.
void offset_vertex(const float centre[3], const float offset[3]) {
    glVertex3f(centre[0] + offset[0], centre[1] + offset[1], centre[2] + offset[2]);
}

// One cross: three two-vertex line strips through the centre.
void draw_cross(const float centre[3]) {
    for (int arm = 0; arm < 3; arm++) {
        begin_primitive(GL_LINE_STRIP);
        offset_vertex(centre, block_state.offsets[2 * arm]);
        offset_vertex(centre, block_state.offsets[2 * arm + 1]);
        end_primitive();
    }
}

// One box as two quad strips; each face carries its positive rotated axis as normal.
void draw_box(const float centre[3]) {
    const float(*n)[3] = block_state.orientation;
    const float(*q)[3] = block_state.offsets;
    begin_primitive(GL_QUAD_STRIP);
    glNormal3fv(n[0]);
    offset_vertex(centre, q[0]);
    offset_vertex(centre, q[1]);
    offset_vertex(centre, q[3]);
    offset_vertex(centre, q[2]);
    glNormal3fv(n[2]);
    offset_vertex(centre, q[7]);
    offset_vertex(centre, q[6]);
    glNormal3fv(n[0]);
    offset_vertex(centre, q[4]);
    offset_vertex(centre, q[5]);
    end_primitive();

    begin_primitive(GL_QUAD_STRIP);
    glNormal3fv(n[1]);
    offset_vertex(centre, q[7]);
    offset_vertex(centre, q[3]);
    offset_vertex(centre, q[4]);
    offset_vertex(centre, q[0]);
    glNormal3fv(n[2]);
    offset_vertex(centre, q[5]);
    offset_vertex(centre, q[1]);
    glNormal3fv(n[1]);
    offset_vertex(centre, q[6]);
    offset_vertex(centre, q[2]);
    end_primitive();
}

// "block mode" m: block state for a new run, and the primitive or lighting it needs.
void block_mode_start(int mode) {
    block_state.in_block = true;
    block_state.block_mode = mode;
    for (float &s : block_state.scale)
        s = 1.0f;
    block_identity(block_state.orientation);
    if (mode == 0)
        begin_primitive(GL_POINTS);
    else if (mode == 2)
        glEnable(GL_LIGHTING);
}

// "end block mode": closes what the start opened; the mode itself is kept.
void block_mode_end() {
    if (block_state.block_mode == 0)
        end_primitive();
    else if (block_state.block_mode == 2)
        glDisable(GL_LIGHTING);
    block_state.in_block = false;
    block_state.scale_set = false;
    block_state.axes_set = false;
}

// "block centre": one cell of the current block mode at centre.
void block_centre(const float centre[3]) {
    switch (block_state.block_mode) {
    case 0:
        glVertex3fv(centre);
        break;
    case 1:
        draw_cross(centre);
        break;
    case 2:
        draw_box(centre);
        break;
    }
}

// Draws a text byte by byte with its Latin-1 glyphs, from the current raster position.
void draw_text(const char *text) {
    if (!text) return;
    for (const char *c = text; *c; c++)
        // NOTE: taken as unsigned so bytes above 127 reach the font as their own codes
        // (Latin-1 glyphs) rather than as negative codes the font draws nothing for.
        gx_surface_glyph((unsigned char)*c);
}

// Shade model and material for a "rendering style" value.
void rendering_style(int style) {
    if (style == 3) return;
    if (primitive_open) {
        // NOTE: inside a primitive OpenGL refuses a shade model, and a material that first
        // enters a display list there (after the primitive's first vertex) makes the
        // driver copy vertices past its buffer. The material waits for the end instead.
        material_pending = style == 2 ? 2 : 1;
        return;
    }
    if (style == 2) {
        glShadeModel(GL_SMOOTH);
        gx_smooth_material();
    } else {
        glShadeModel(GL_FLAT);
        gx_flat_material();
    }
}

// The OpenGL action of one entry; a word outside 1 to 29 (every nulled one) does nothing.
void play_entry(const op_stream *stream, const op_entry *entry) {
    // NOTE: the operand floats are copied out so they are handed on as a true array.
    const float vector[3] = {entry->value0.f, entry->value1.f, entry->value2.f};
    int i = entry->value0.i;
    switch (entry->op) {
    case OP_BEGIN_LINE:
        begin_primitive(GL_LINE_STRIP);
        break;
    case OP_BEGIN_CLOSED_LINE:
    case OP_BEGIN_CLOSED_LINE_ALT:
        begin_primitive(GL_LINE_LOOP);
        break;
    case OP_BEGIN_POLYGON:
        begin_lit(GL_POLYGON);
        break;
    case OP_END_LINE:
    case OP_END_CLOSED_LINE:
    case OP_END_SEGMENTS:
    case OP_END_LINE_ALT:
        end_primitive();
        break;
    case OP_END_POLYGON:
    case OP_END_TRIANGLES:
        end_lit();
        break;
    case OP_NORMAL:
        glNormal3fv(vector);
        break;
    case OP_VECTOR:
        glVertex3fv(vector);
        if (block_state.in_block) block_vector_step(&block_state, vector);
        break;
    case OP_MATERIAL_INDEX:
    case OP_COLOUR_INDEX:
        glColor4fv(palette_lookup(i));
        break;
    case OP_STATIC_TEXT_POSITION:
        glRasterPos3fv(vector);
        break;
    case OP_STATIC_TEXT:
    case OP_DYNAMIC_TEXT:
        draw_text(op_text(stream, entry));
        break;
    case OP_LINE_WIDTH:
        glLineWidth((float)entry->value0.u);
        break;
    case OP_BLOCK_SIZE:
        block_size_step(&block_state, vector);
        break;
    case OP_BLOCK_CENTRE:
        block_centre(vector);
        break;
    case OP_BLOCK_MODE:
        block_mode_start(i);
        break;
    case OP_END_BLOCK_MODE:
        block_mode_end();
        break;
    case OP_BEGIN_TRIANGLES:
        begin_lit(GL_TRIANGLES);
        break;
    case OP_POINT_SIZE:
        glPointSize((float)entry->value0.u);
        break;
    case OP_BEGIN_SEGMENTS:
        begin_primitive(GL_LINES);
        break;
    case OP_RENDERING_STYLE:
        rendering_style(i);
        break;
    default:
        // NOTE: markers, the dynamic text position, the no-op and every other word
        // draw nothing and change no state.
        break;
    }
}

// A run of boxes in a buffer object: their seen faces as indexed triangles, each vertex its
// position, normal and colour (three, three and four floats, in three blocks).
struct box_run {
    GLuint buffer;
    GLsizei vertices;
    GLuint indices;        // a box run's triangles as indices into buffer, 0 for points
    GLsizei triangles;     // of a box run
    bool points;           // a run of points: positions and colours only, drawn as points
    bool one_colour;       // a run of points all in point_colour: positions alone in buffer
    float point_colour[4]; // of such a run
    bool shared;           // a run of one primitive's vertices, drawn from vertex instead
    vertex_run vertex;     // of a shared run
    float low[3], high[3]; // extent of the run's boxes in model space
    float colour[4];       // the current colour the run leaves, as the boxes played would
    float normal[3];       // the current normal it leaves (the second strip's last)
};

// What a stream with box runs compiles to: lists[0] (the stream's display_list), run 0,
// lists[1], run 1, ..., lists[run_count]; and the display list of every face.
struct stream_pieces {
    int run_count;
    int run_capacity;
    int box_runs;                   // runs of boxes among them
    GLuint *lists;                  // run_count + 1 lists
    box_run *runs;                  // run_count runs
    GLuint full_list;               // the stream played whole, as without runs; 0 until needed
    block_state_record start_state; // block state the stream was first compiled from
};

// What a run being gathered holds.
enum run_kind { RUN_NONE, RUN_BOXES, RUN_POINTS };

// The boxes or points of the run being gathered while a stream compiles.
struct run_gather {
    run_kind kind;    // what is being gathered; RUN_NONE between runs
    float *centres;   // three floats a box
    int32_t *colours; // colour index of each box
    long count, capacity;
    float offsets[8][3];
    float orientation[3][3];
};

// Whether runs of boxes and points go to buffer objects; the tests switch it off to
// compare pixels.
bool hidden_face_rule = true;
// Whether long runs of triangles and of segments go to buffers of shared vertices; the
// tests switch it off to compare pixels.
bool vertex_buffer_rule = true;
// The current normal the stream's ops have left while it compiles, when it is known.
bool normal_known = false;
float current_normal[3];
run_gather gather = {};
// The colour index of the stream's last colour op while it compiles; -1 before one.
int32_t colour_index = -1;

// Each face of a box as the quad-strip vertices it is drawn from (corner numbers) and
// the orientation row each of them carries as normal.
const int FACE_CORNERS[6][4] = {{0, 1, 3, 2}, {3, 2, 7, 6}, {7, 6, 4, 5},
                                {7, 3, 4, 0}, {4, 0, 5, 1}, {5, 1, 6, 2}};
const int FACE_NORMALS[6][4] = {{0, 0, 0, 0}, {0, 0, 2, 2}, {2, 2, 0, 0},
                                {1, 1, 1, 1}, {1, 1, 2, 2}, {2, 2, 1, 1}};
// NOTE: a strip's quad (a, b, c, d) as the two triangles (a, b, d) and (c, a, d): the
// triangles, vertex order and last (flat-shading) vertex that a display list of the
// strip is drawn with here, so the faces come out in the very same pixels.
const unsigned QUAD_TRIANGLES[6] = {0, 1, 3, 2, 0, 3};

// Adds one box to the open run; 0 when memory is short.
int gather_box(const float centre[3], int32_t colour) {
    if (gather.count == gather.capacity) {
        long capacity = gather.capacity ? 2 * gather.capacity : 4096;
        float *centres = static_cast<float *>(
            std::realloc(gather.centres, sizeof(float) * 3 * (size_t)capacity));
        if (!centres) return 0;
        gather.centres = centres;
        int32_t *colours = static_cast<int32_t *>(
            std::realloc(gather.colours, sizeof(int32_t) * (size_t)capacity));
        if (!colours) return 0;
        gather.colours = colours;
        gather.capacity = capacity;
    }
    std::memcpy(gather.centres + 3 * gather.count, centre, sizeof(float) * 3);
    gather.colours[gather.count++] = colour;
    return 1;
}

// Frees what the gathering holds.
void gather_release() {
    std::free(gather.centres);
    std::free(gather.colours);
    gather = {};
}

// The gathered points into a new buffer object, described in run; 0 when no buffer
// could be had.
int build_point_run(box_run *run) {
    size_t n = (size_t)gather.count;
    run->points = true;
    run->vertices = (GLsizei)n;
    run->indices = 0;
    run->triangles = 0;
    std::memcpy(run->colour, palette_lookup(colour_index), sizeof run->colour);
    // NOTE: points of one colour are drawn in it without a colour each: the same pixels,
    // and Mesa sets up and shades each point in about half the time.
    run->one_colour = true;
    for (size_t i = 1; i < n && run->one_colour; i++)
        run->one_colour = gather.colours[i] == gather.colours[0];
    if (n > 0 && run->one_colour)
        std::memcpy(run->point_colour, palette_lookup(gather.colours[0]), sizeof run->colour);
    const size_t floats = run->one_colour ? 3 : 7;
    run->buffer = 0;
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenBuffers(1, &run->buffer);
    glBindBuffer(GL_ARRAY_BUFFER, run->buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(sizeof(float) * floats * (n + 1)), nullptr,
                 GL_STATIC_DRAW);
    float *data = static_cast<float *>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
    if (glGetError() != GL_NO_ERROR || !data) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &run->buffer);
        return 0;
    }
    // NOTE: position and colour side by side, one point after another.
    for (size_t i = 0; i < n; i++, data += floats) {
        std::memcpy(data, gather.centres + 3 * i, 12);
        if (!run->one_colour) std::memcpy(data + 3, palette_lookup(gather.colours[i]), 16);
    }
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return 1;
}

// The seen faces of the gathered run into a new buffer object, described in run; 0
// when no buffer could be had.
int build_run(box_run *run) {
    if (gather.kind == RUN_POINTS) return build_point_run(run);
    long count = gather.count;
    run->points = false;
    run->one_colour = false;
    uint8_t *seen = static_cast<uint8_t *>(std::malloc((size_t)count));
    if (!seen) return 0;
    box_seen_faces(gather.centres, count, gather.offsets, seen);
    long faces = 0;
    for (long i = 0; i < count; i++)
        for (int f = 0; f < 6; f++)
            faces += seen[i] >> f & 1;
    size_t vertices = (size_t)faces * 4;
    for (int k = 0; k < 3; k++) {
        run->low[k] = HUGE_VALF;
        run->high[k] = -HUGE_VALF;
    }
    // NOTE: the extent of the centres widened by that of the corner offsets: the boxes'
    // corners lie within it, and the near-plane test needs no closer box.
    float centre_low[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float centre_high[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (long i = 0; i < count; i++)
        for (int k = 0; k < 3; k++) {
            float x = gather.centres[3 * i + k];
            if (x < centre_low[k]) centre_low[k] = x;
            if (x > centre_high[k]) centre_high[k] = x;
        }
    for (int c = 0; c < 8; c++)
        for (int k = 0; k < 3; k++) {
            float low = centre_low[k] + gather.offsets[c][k];
            float high = centre_high[k] + gather.offsets[c][k];
            if (low < run->low[k]) run->low[k] = low;
            if (high > run->high[k]) run->high[k] = high;
        }
    std::memcpy(run->colour, palette_lookup(colour_index), sizeof run->colour);
    std::memcpy(run->normal, gather.orientation[1], sizeof run->normal);
    run->vertices = (GLsizei)vertices;
    run->triangles = (GLsizei)(2 * faces);
    run->buffer = 0;
    run->indices = 0;
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenBuffers(1, &run->buffer);
    glGenBuffers(1, &run->indices);
    glBindBuffer(GL_ARRAY_BUFFER, run->buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices * 40 + 40), nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, run->indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(faces * 24 + 24), nullptr, GL_STATIC_DRAW);
    float *data =
        vertices ? static_cast<float *>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY)) : nullptr;
    GLuint *index = vertices
                        ? static_cast<GLuint *>(glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY))
                        : nullptr;
    if (glGetError() != GL_NO_ERROR || (vertices && (!data || !index))) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &run->buffer);
        glDeleteBuffers(1, &run->indices);
        std::free(seen);
        return 0;
    }
    // NOTE: position, normal and colour side by side, one vertex after another.
    float *out = data;
    GLuint first = 0;
    for (long i = 0; i < count && vertices; i++) {
        if (!seen[i]) continue;
        const float *centre = gather.centres + 3 * i;
        const float *colour = palette_lookup(gather.colours[i]);
        for (int f = 0; f < 6; f++) {
            if (!(seen[i] >> f & 1)) continue;
            for (unsigned t : QUAD_TRIANGLES)
                *index++ = first + t;
            first += 4;
            for (int v = 0; v < 4; v++) {
                const float *offset = gather.offsets[FACE_CORNERS[f][v]];
                out[0] = centre[0] + offset[0];
                out[1] = centre[1] + offset[1];
                out[2] = centre[2] + offset[2];
                std::memcpy(out + 3, gather.orientation[FACE_NORMALS[f][v]], sizeof(float) * 3);
                std::memcpy(out + 6, colour, sizeof(float) * 4);
                out += 10;
            }
        }
    }
    if (vertices) {
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    std::free(seen);
    return 1;
}

// Points handed to one draw call.
constexpr GLsizei POINT_DRAW = 65536;

// Draws a run's faces (or points) and leaves the colour and normal that playing it
// would have left.
void draw_run(const box_run *run) {
    if (run->shared) {
        vertex_run_draw(&run->vertex);
        return;
    }
    if (run->vertices > 0) {
        const bool one_colour = run->points && run->one_colour;
        glBindBuffer(GL_ARRAY_BUFFER, run->buffer);
        glVertexPointer(3, GL_FLOAT, one_colour ? 12 : run->points ? 28 : 40, nullptr);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (one_colour)
            glColor4fv(run->point_colour);
        else
            glEnableClientState(GL_COLOR_ARRAY);
        if (run->points) {
            if (!one_colour) glColorPointer(4, GL_FLOAT, 28, reinterpret_cast<const void *>(12));
            for (GLsizei first = 0; first < run->vertices; first += POINT_DRAW)
                glDrawArrays(GL_POINTS, first,
                             run->vertices - first < POINT_DRAW ? run->vertices - first
                                                                : POINT_DRAW);
        } else {
            glNormalPointer(GL_FLOAT, 40, reinterpret_cast<const void *>(12));
            glColorPointer(4, GL_FLOAT, 40, reinterpret_cast<const void *>(24));
            glEnableClientState(GL_NORMAL_ARRAY);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, run->indices);
            glDrawElements(GL_TRIANGLES, 3 * run->triangles, GL_UNSIGNED_INT, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glColor4fv(run->colour);
    if (!run->points) glNormal3fv(run->normal);
}

// Whether drawing only the seen faces of the runs gives the pixels every face gives:
// opaque filled polygons under a depth test that keeps the nearer, no clip plane and no
// face culling, and every run wholly in front of the near plane (which would otherwise
// cut its solid open just as a clip plane does).
bool seen_faces_suffice(const stream_pieces *pieces) {
    if (!hidden_face_rule) return false;
    // NOTE: an alpha or stencil test could drop pixels of the outside faces and show
    // what lies behind them, as blending and face culling could.
    if (glIsEnabled(GL_BLEND) || glIsEnabled(GL_CULL_FACE) || glIsEnabled(GL_ALPHA_TEST) ||
        glIsEnabled(GL_STENCIL_TEST) || !glIsEnabled(GL_DEPTH_TEST))
        return false;
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    GLint depth_func = 0, depth_bits = 0, polygon_modes[2] = {0, 0};
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    glGetIntegerv(GL_POLYGON_MODE, polygon_modes);
    if (!depth_writes || depth_bits <= 0 || (depth_func != GL_LESS && depth_func != GL_LEQUAL))
        return false;
    if (polygon_modes[0] != GL_FILL || polygon_modes[1] != GL_FILL) return false;
    for (int i = 0; i < 6; i++)
        if (glIsEnabled((GLenum)(GL_CLIP_PLANE0 + i))) return false;
    GLfloat p[16], m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int r = 0; r < pieces->run_count; r++) {
        const box_run *run = &pieces->runs[r];
        if (run->points || run->shared) continue;
        for (int c = 0; c < 8; c++) {
            double x[4] = {c & 1 ? run->high[0] : run->low[0], c & 2 ? run->high[1] : run->low[1],
                           c & 4 ? run->high[2] : run->low[2], 1.0};
            double e[4], z = 0, w = 0;
            for (int k = 0; k < 4; k++)
                e[k] = m[k] * x[0] + m[4 + k] * x[1] + m[8 + k] * x[2] + m[12 + k] * x[3];
            z = p[2] * e[0] + p[6] * e[1] + p[10] * e[2] + p[14] * e[3];
            w = p[3] * e[0] + p[7] * e[1] + p[11] * e[2] + p[15] * e[3];
            if (!(w > 0) || !(z > -w)) return false;
        }
    }
    return true;
}

// Releases a stream's pieces: every list but the first (the stream's display_list,
// which gxuncompile deletes), the full list and the buffers.
void free_pieces(stream_pieces *pieces) {
    for (int k = 1; k <= pieces->run_count; k++)
        if (pieces->lists[k] && glIsList(pieces->lists[k])) glDeleteLists(pieces->lists[k], 1);
    if (pieces->full_list && glIsList(pieces->full_list)) glDeleteLists(pieces->full_list, 1);
    for (int r = 0; r < pieces->run_count; r++) {
        if (pieces->runs[r].shared) {
            vertex_run_release(&pieces->runs[r].vertex);
            continue;
        }
        for (GLuint name : {pieces->runs[r].buffer, pieces->runs[r].indices})
            if (name) glDeleteBuffers(1, &name);
    }
    std::free(pieces->lists);
    std::free(pieces->runs);
    std::free(pieces);
}
} // namespace

// Start values of the block state.
void block_state_reset() {
    block_state.in_block = false;
    block_state.block_mode = 0;
    block_state.scale_set = false;
    block_state.axes_set = false;
    for (int k = 0; k < 3; k++) {
        block_state.scale[k] = 1.0f;
        block_state.axis_codes[k] = 0;
    }
    block_identity(block_state.orientation);
    for (auto &point : block_state.offsets)
        for (float &x : point)
            x = 0.0f;
}

namespace {

// Plays every entry in chain order; a stream ending inside a primitive is closed.
void play_stream(const op_stream *stream) {
    for (const op_block *block = stream->first_block; block; block = block->next)
        for (int k = 0; k < block->count; k++)
            play_entry(stream, &block->entries[k]);
    // NOTE: a stream may end inside a primitive. Closing it here keeps every stream, and
    // so every display list, self-contained: left open, it would swallow the vertices of
    // the objects drawn after it, and a display list ended inside glBegin makes the
    // driver read past its own buffers.
    if (primitive_open) end_primitive();
}

// Whether a list of the pieces is being recorded.
bool list_open = false;

// Whether an entry may stand inside a run of boxes (or of points) without ending it.
bool inside_run(run_kind kind, int32_t op) {
    if (op == OP_BLOCK_CENTRE || op == OP_COLOUR_INDEX || op == OP_MATERIAL_INDEX) return true;
    // NOTE: in block mode 0 a "block size" changes nothing and makes no call.
    return kind == RUN_POINTS && (op == OP_VECTOR || op == OP_BLOCK_SIZE);
}

// Ends the gathered run: the list before it, its buffer, then a new list for what
// follows. With set, the run is instead the shared vertices' first index_count indices,
// drawn as shape describes. 0 on failure.
int close_run(stream_pieces *pieces, const shared_vertices *set = nullptr, long index_count = 0,
              const vertex_run *shape = nullptr) {
    glEndList();
    list_open = false;
    if (pieces->run_count == pieces->run_capacity) {
        int capacity = pieces->run_capacity ? 2 * pieces->run_capacity : 4;
        box_run *runs =
            static_cast<box_run *>(std::realloc(pieces->runs, sizeof(box_run) * (size_t)capacity));
        if (!runs) return 0;
        pieces->runs = runs;
        GLuint *lists = static_cast<GLuint *>(
            std::realloc(pieces->lists, sizeof(GLuint) * (size_t)(capacity + 1)));
        if (!lists) return 0;
        pieces->lists = lists;
        pieces->run_capacity = capacity;
    }
    box_run *run = &pieces->runs[pieces->run_count];
    run->shared = set != nullptr;
    if (set) {
        run->points = false;
        run->one_colour = false;
        run->buffer = run->indices = 0;
        run->vertex = *shape;
        if (!vertex_run_upload(set, index_count, &run->vertex)) return 0;
    } else {
        if (!build_run(run)) return 0;
        if (!run->points) pieces->box_runs++;
        gather.kind = RUN_NONE;
        gather.count = 0;
    }
    GLuint name = glGenLists(1);
    if (name == 0) {
        if (set) {
            vertex_run_release(&run->vertex);
            return 0;
        }
        glDeleteBuffers(1, &run->buffer);
        if (run->indices) glDeleteBuffers(1, &run->indices);
        return 0;
    }
    pieces->run_count++;
    pieces->lists[pieces->run_count] = name;
    glNewList(name, GL_COMPILE);
    list_open = true;
    return 1;
}

// Plays the gathered points into the open list as block mode 0 would have drawn them:
// the GL_POINTS primitive, then each point with a colour wherever it changes, then the
// colour of the last colour op; the run is given up.
void spill_points(int32_t start_colour) {
    begin_primitive(GL_POINTS);
    int32_t current = start_colour;
    for (long i = 0; i < gather.count; i++) {
        if (gather.colours[i] != current) glColor4fv(palette_lookup(gather.colours[i]));
        current = gather.colours[i];
        glVertex3fv(gather.centres + 3 * i);
    }
    if (colour_index != current) glColor4fv(palette_lookup(colour_index));
    gather.kind = RUN_NONE;
    gather.count = 0;
}

// Vertices a primitive needs before its run goes to a buffer: a shorter one costs less
// as part of the display list than as a draw of its own between two lists.
constexpr long VERTEX_RUN_LEAST = 256;

// Whether an entry draws nothing and changes no state when played (as play_entry
// treats it): the no-op, markers, the dynamic text position, every nulled or unknown word.
bool draws_nothing(int32_t op) {
    return op == OP_NOOP || op == OP_BEGIN_MARKERS || op == OP_END_MARKERS ||
           op == OP_DYNAMIC_TEXT_POSITION || op < OP_NOOP || op > OP_END_LINE_ALT;
}

// Whether an op word ends a primitive, and whether it switches lighting off as it does.
bool ends_primitive(int32_t op, bool *lit) {
    *lit = op == OP_END_POLYGON || op == OP_END_TRIANGLES;
    return *lit || op == OP_END_LINE || op == OP_END_CLOSED_LINE || op == OP_END_SEGMENTS ||
           op == OP_END_LINE_ALT;
}

// A place in a stream's chain of entries.
struct cursor {
    const op_block *block;
    int k;
};

// The entry after at, skipping empty blocks; block is none past the last.
cursor next_entry(cursor at) {
    at.k++;
    while (at.block && at.k >= at.block->count) {
        at.block = at.block->next;
        at.k = 0;
    }
    return at;
}

// What the entries of a primitive after its begin hold, up to its end.
struct primitive_scan {
    long entries;      // entries after the begin, the end included
    long vectors;      // vertices
    bool normals;      // a normal op among them
    bool colours;      // a colour op among them
    bool normal_first; // a vertex before the first normal op
    bool colour_first; // a vertex before the first colour op
    bool lit_end;      // the end switches lighting off
};

// Scans the primitive begun at begin; false when its entries hold anything but vertices,
// normals, colours and entries that draw nothing, or when the stream ends inside it.
bool scan_primitive(cursor begin, primitive_scan *scan) {
    *scan = {};
    for (cursor at = next_entry(begin); at.block; at = next_entry(at)) {
        const int32_t op = at.block->entries[at.k].op;
        scan->entries++;
        if (ends_primitive(op, &scan->lit_end)) return true;
        if (op == OP_VECTOR) {
            scan->vectors++;
            if (!scan->normals) scan->normal_first = true;
            if (!scan->colours) scan->colour_first = true;
        } else if (op == OP_NORMAL) {
            scan->normals = true;
        } else if (op == OP_COLOUR_INDEX || op == OP_MATERIAL_INDEX) {
            scan->colours = true;
        } else if (!draws_nothing(op)) {
            return false;
        }
    }
    return false;
}

// Gathers the triangles or segments begun at begin into a run of shared vertices when
// they are many and every vertex's normal and colour is known here, and ends the list
// before it as close_run does. Returns the entries taken after the begin (0: none, the
// begin is played as it is); *ok goes false when the run could not be made.
long gather_primitive(stream_pieces *pieces, cursor begin, bool *ok) {
    const int32_t op = begin.block->entries[begin.k].op;
    primitive_scan scan;
    if (!scan_primitive(begin, &scan) || scan.vectors < VERTEX_RUN_LEAST) return 0;
    // NOTE: a vertex met before the primitive's first normal (or colour) op takes the
    // current one, which must be known here to be stored with it.
    if (scan.normals && scan.normal_first && !normal_known) return 0;
    if (scan.colours && scan.colour_first && colour_index < 0) return 0;
    vertex_run shape = {};
    shape.primitive = op == OP_BEGIN_TRIANGLES ? GL_TRIANGLES : GL_LINES;
    shape.normals = scan.normals;
    shape.colours = scan.colours;
    shape.lit_begin = op == OP_BEGIN_TRIANGLES;
    shape.lit_end = scan.lit_end;
    float vertex[10] = {};
    const int floats = 3 + (scan.normals ? 3 : 0) + (scan.colours ? 4 : 0);
    float *normal = vertex + 3, *colour = vertex + (scan.normals ? 6 : 3);
    if (scan.normals && normal_known) std::memcpy(normal, current_normal, sizeof current_normal);
    if (scan.colours && colour_index >= 0)
        std::memcpy(colour, palette_lookup(colour_index), 4 * sizeof(float));
    shared_vertices set = shared_vertices_start(floats);
    // NOTE: the vertices go to the set in windows of many, which it welds on several
    // threads; a window holds each vertex as it was when its vector op came. Short of
    // memory for a window, they go in small groups, as many calls would.
    constexpr long WINDOW = 1L << 19, SMALL_GROUP = 64;
    float small_group[SMALL_GROUP * 10];
    const long window = scan.vectors < WINDOW ? scan.vectors : WINDOW;
    float *large_group = static_cast<float *>(std::malloc(sizeof(float) * floats * (size_t)window));
    float *group = large_group ? large_group : small_group;
    const long group_size = large_group ? window : SMALL_GROUP;
    long grouped = 0;
    cursor at = begin;
    for (long n = 1; n < scan.entries && *ok; n++) {
        at = next_entry(at);
        const op_entry *entry = &at.block->entries[at.k];
        if (entry->op == OP_VECTOR) {
            // NOTE: copies of a known size, which the compiler makes a few moves.
            float *slot = group + floats * grouped;
            slot[0] = entry->value0.f;
            slot[1] = entry->value1.f;
            slot[2] = entry->value2.f;
            if (scan.normals) std::memcpy(slot + 3, normal, 3 * sizeof(float));
            if (scan.colours) std::memcpy(slot + (scan.normals ? 6 : 3), colour, 4 * sizeof(float));
            if (++grouped == group_size) {
                *ok = shared_vertices_add_parallel(&set, group, grouped, 0, 0) == 1;
                grouped = 0;
            }
        } else if (entry->op == OP_NORMAL) {
            normal[0] = entry->value0.f;
            normal[1] = entry->value1.f;
            normal[2] = entry->value2.f;
        } else if (entry->op == OP_COLOUR_INDEX || entry->op == OP_MATERIAL_INDEX) {
            colour_index = entry->value0.i;
            std::memcpy(colour, palette_lookup(colour_index), 4 * sizeof(float));
        }
    }
    if (*ok && grouped > 0) *ok = shared_vertices_add_parallel(&set, group, grouped, 0, 0) == 1;
    std::free(large_group);
    shared_vertices_drop_table(&set);
    if (*ok) {
        // NOTE: the vertices past the last whole triangle (or segment) draw nothing.
        const long per = shape.primitive == GL_TRIANGLES ? 3 : 2;
        if (scan.colours) std::memcpy(shape.colour, colour, sizeof shape.colour);
        if (scan.normals) {
            std::memcpy(shape.normal, normal, sizeof shape.normal);
            std::memcpy(current_normal, normal, sizeof current_normal);
            normal_known = true;
        }

        *ok = close_run(pieces, &set, set.index_count / per * per, &shape) == 1;
    }
    shared_vertices_free(&set);
    return scan.entries;
}

// Compiles the stream, which holds centres "block centre" ops, into pieces, its first
// list named name. Returns the pieces, or none when the stream holds no run (name then
// holds the whole stream, as compiled without runs) or when a run found no buffer
// (*failed is set then, and the block state is as it was found).
stream_pieces *compile_pieces(op_stream *stream, GLuint name, long centres, bool *failed) {
    *failed = false;
    stream_pieces *pieces = static_cast<stream_pieces *>(std::calloc(1, sizeof(stream_pieces)));
    if (!pieces || !(pieces->lists = static_cast<GLuint *>(std::malloc(sizeof(GLuint))))) {
        std::free(pieces);
        *failed = true;
        return nullptr;
    }
    pieces->lists[0] = name;
    pieces->start_state = block_state;
    colour_index = -1;
    normal_known = false;
    int32_t run_colour = -1; // the colour index current when the open run began
    gather.count = 0;
    gather.kind = RUN_NONE;
    // NOTE: room for every centre at once (a vector op in block mode 0 may still ask for
    // more), so a run of millions is not copied as it grows.
    gather.centres = static_cast<float *>(std::malloc(sizeof(float) * 3 * (size_t)centres));
    gather.colours = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (size_t)centres));
    gather.capacity = gather.centres && gather.colours ? centres : 0;
    bool ok = true;
    long skip = 0; // entries a run of shared vertices has taken
    glNewList(name, GL_COMPILE);
    list_open = true;
    for (const op_block *block = stream->first_block; block && ok; block = block->next)
        for (int k = 0; k < block->count && ok; k++) {
            if (skip > 0) {
                skip--;
                continue;
            }
            const op_entry *entry = &block->entries[k];
            const int32_t op = entry->op;
            const float v[3] = {entry->value0.f, entry->value1.f, entry->value2.f};
            if (op == OP_NORMAL) {
                std::memcpy(current_normal, v, sizeof current_normal);
                normal_known = true;
            } else if (op == OP_BLOCK_CENTRE) {
                // NOTE: a box leaves a normal of its own; a cross or point none, but the
                // one before is not worth tracking through them.
                normal_known = false;
            }
            if (gather.kind == RUN_POINTS && op == OP_END_BLOCK_MODE && gather.count > 0) {
                // NOTE: what block mode end does besides ending the GL_POINTS, which the
                // run's buffer stands in for.
                ok = close_run(pieces);
                block_state.in_block = false;
                block_state.scale_set = false;
                block_state.axes_set = false;
                continue;
            }
            if (gather.kind == RUN_POINTS && !inside_run(RUN_POINTS, op)) spill_points(run_colour);
            if (gather.kind == RUN_BOXES && !inside_run(RUN_BOXES, op)) ok = close_run(pieces);
            if (!ok) break;
            if ((op == OP_BEGIN_TRIANGLES || op == OP_BEGIN_SEGMENTS) && vertex_buffer_rule &&
                gather.kind == RUN_NONE && !primitive_open && !block_state.in_block) {
                skip = gather_primitive(pieces, {block, k}, &ok);
                if (skip > 0 || !ok) continue;
            }
            if (op == OP_BLOCK_MODE && entry->value0.i == 0 && hidden_face_rule &&
                !primitive_open && colour_index >= 0 && gather.kind == RUN_NONE) {
                // Block mode 0 without its glBegin: the points go to a run.
                block_state.in_block = true;
                block_state.block_mode = 0;
                for (float &x : block_state.scale)
                    x = 1.0f;
                block_identity(block_state.orientation);
                gather.kind = RUN_POINTS;
                run_colour = colour_index;
                continue;
            }
            if (gather.kind == RUN_POINTS && op == OP_BLOCK_SIZE) continue;
            if (gather.kind == RUN_POINTS && (op == OP_BLOCK_CENTRE || op == OP_VECTOR)) {
                if (op == OP_VECTOR) block_vector_step(&block_state, v);
                ok = gather_box(v, colour_index);
                continue;
            }
            if (op == OP_BLOCK_CENTRE && block_state.block_mode == 2 && hidden_face_rule &&
                !primitive_open && colour_index >= 0) {
                if (gather.kind == RUN_NONE) {
                    gather.kind = RUN_BOXES;
                    run_colour = colour_index;
                    std::memcpy(gather.offsets, block_state.offsets, sizeof gather.offsets);
                    std::memcpy(gather.orientation, block_state.orientation,
                                sizeof gather.orientation);
                }
                ok = gather_box(v, colour_index);
                continue;
            }
            if (op == OP_COLOUR_INDEX || op == OP_MATERIAL_INDEX) {
                colour_index = entry->value0.i;
                if (gather.kind != RUN_NONE) continue;
            }
            play_entry(stream, entry);
        }
    // NOTE: a stream that ends in block mode 0 ends its points there, as playing it
    // closes the open primitive.
    if (ok && gather.kind != RUN_NONE) {
        if (gather.kind == RUN_POINTS && gather.count == 0)
            spill_points(run_colour);
        else
            ok = close_run(pieces);
    }
    if (list_open) {
        if (primitive_open) end_primitive();
        glEndList();
        list_open = false;
    }
    gather_release();
    if (!ok) {
        // NOTE: the lists and buffers made so far go, and the block state is put back, so
        // that the caller can compile the stream whole as if this had not been tried.
        block_state = pieces->start_state;
        primitive_open = false;
        material_pending = 0;
        free_pieces(pieces);
        *failed = true;
        return nullptr;
    }
    if (pieces->run_count == 0) {
        free_pieces(pieces);
        return nullptr;
    }
    return pieces;
}

// The "block centre" entries of a stream; *long_primitive tells whether a run of
// triangles or segments holds enough vertices to be drawn from a buffer.
long count_centres(const op_stream *stream, bool *long_primitive) {
    long count = 0, vectors = -1; // vertices since a begin of triangles or segments
    *long_primitive = false;
    for (const op_block *block = stream->first_block; block; block = block->next)
        for (int k = 0; k < block->count; k++) {
            const int32_t op = block->entries[k].op;
            bool lit;
            count += op == OP_BLOCK_CENTRE;
            if (op == OP_BEGIN_TRIANGLES || op == OP_BEGIN_SEGMENTS)
                vectors = 0;
            else if (ends_primitive(op, &lit))
                vectors = -1;
            else if (op == OP_VECTOR && vectors >= 0 && ++vectors >= VERTEX_RUN_LEAST)
                *long_primitive = vertex_buffer_rule;
        }
    return count;
}

// The stream played whole into its full list, from the block state it was first
// compiled from; the block state of now is kept.
void compile_full(op_stream *stream, stream_pieces *pieces) {
    GLuint name = glGenLists(1);
    block_state_record now = block_state;
    block_state = pieces->start_state;
    if (name == 0) {
        // NOTE: without a list name the stream is drawn at once, as gxcompile does.
        play_stream(stream);
    } else {
        glNewList(name, GL_COMPILE);
        play_stream(stream);
        glEndList();
        pieces->full_list = name;
    }
    block_state = now;
}

} // namespace

void gx_hidden_faces(int on) {
    hidden_face_rule = on != 0;
}

void gx_vertex_buffers(int on) {
    vertex_buffer_rule = on != 0;
}

// Calls the compiled list (or the pieces, or the full list), or plays every entry in
// chain order and flushes.
void gxdraw(graphics_context *context, op_stream *stream) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxdraw()");
        return;
    }
    gx_make_current(context);
    if (stream->display_list != 0) {
        stream_pieces *pieces = static_cast<stream_pieces *>(stream->pieces);
        if (!pieces) {
            glCallList(stream->display_list);
        } else if (pieces->box_runs == 0 || seen_faces_suffice(pieces)) {
            for (int k = 0; k <= pieces->run_count; k++) {
                glCallList(pieces->lists[k]);
                if (k < pieces->run_count) draw_run(&pieces->runs[k]);
            }
        } else {
            if (!pieces->full_list) compile_full(stream, pieces);
            if (pieces->full_list) glCallList(pieces->full_list);
        }
        return;
    }
    play_stream(stream);
    glFlush();
}

// A fresh list played from the stream; without a list name the stream is drawn at once.
int gxcompile(graphics_context *context, op_stream *stream) {
    // NOTE: the new name is taken while the old list still exists, so the two differ
    // and a caller holding the old name never sees it reused for the new picture.
    GLuint name = glGenLists(1);
    gxuncompile(stream);
    if (name == 0) {
        // NOTE: outside a list the calls are carried out at once, so this paint still
        // shows the object; display_list stays 0 and the next paint tries again.
        gxdraw(context, stream);
        return 0;
    }
    bool whole = true, long_primitive = false;
    long centres = gx_valid(context) ? count_centres(stream, &long_primitive) : 0;
    if (!hidden_face_rule) centres = 0;
    if (centres > 0 || long_primitive) {
        gx_make_current(context);
        bool failed = false;
        stream->pieces = compile_pieces(stream, name, centres, &failed);
        whole = failed;
    }
    if (whole) {
        glNewList(name, GL_COMPILE);
        gxdraw(context, stream);
        glEndList();
    }
    stream->display_list = name;
    stream->release_list = gxuncompile;
    return 1;
}

// Deletes the list (and any pieces) when OpenGL knows it as one; display_list is 0
// afterwards either way.
void gxuncompile(op_stream *stream) {
    if (stream->pieces) {
        free_pieces(static_cast<stream_pieces *>(stream->pieces));
        stream->pieces = nullptr;
    }
    if (stream->display_list == 0) return;
    if (glIsList(stream->display_list)) glDeleteLists(stream->display_list, 1);
    stream->display_list = 0;
}
