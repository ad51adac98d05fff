// The renderer: each op-code of a stream becomes its OpenGL call, with block mode
// drawing points, crosses or lit boxes from one centre per cell. A compiled stream
// costs one glCallList per paint.
#include "openglgx/renderer.h"

#include <GL/gl.h>

#include <cmath>

#include "generic/utils/diagnostics.h"
#include "openglgx/colour_table.h"
#include "openglgx/lights.h"
#include "openglgx/surface.h"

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

// Corners of the unit cube centred on the origin, in the order the box faces use.
const float unit_cube[8][3] = {
    {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f},
    {0.5f, -0.5f, -0.5f},  {0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},
};

// The 3 x 3 identity.
void set_identity(float m[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

// The turn of a row vector about axis code 1, 2 or 3 by angle, right-handed.
void axis_turn(int code, float angle, float out[3][3]) {
    float c = std::cos(angle), s = std::sin(angle);
    set_identity(out);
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

// The axis code a float gives when truncated toward zero; -1 when that is not 0 to 3.
int axis_code_of(float v) {
    // NOTE: compared as a float first: converting a value outside the int range, or a
    // not-a-number, to int is undefined, and any such value is no axis code anyway.
    if (!(v > -1.0f && v < 4.0f)) return -1;
    return (int)v;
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
    set_identity(block_state.orientation);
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
    set_identity(block_state.orientation);
    for (auto &point : block_state.offsets)
        for (float &x : point)
            x = 0.0f;
}

// Identity times the turn of each angle about its axis, angle 0 first.
void block_orientation(const int axis_codes[3], const float angles[3], float out[3][3]) {
    set_identity(out);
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
            p[k] = unit_cube[corner][k] * size[k];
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
            state->axis_codes[k] = axis_code_of(v[k]);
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

// Calls the compiled list, or plays every entry in chain order and flushes.
void gxdraw(graphics_context *context, op_stream *stream) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxdraw()");
        return;
    }
    gx_make_current(context);
    if (stream->display_list != 0) {
        glCallList(stream->display_list);
        return;
    }
    for (const op_block *block = stream->first_block; block; block = block->next)
        for (int k = 0; k < block->count; k++)
            play_entry(stream, &block->entries[k]);
    // NOTE: a stream may end inside a primitive. Closing it here keeps every stream, and
    // so every display list, self-contained: left open, it would swallow the vertices of
    // the objects drawn after it, and a display list ended inside glBegin makes the
    // driver read past its own buffers.
    if (primitive_open) end_primitive();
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
    glNewList(name, GL_COMPILE);
    gxdraw(context, stream);
    glEndList();
    stream->display_list = name;
    stream->release_list = gxuncompile;
    return 1;
}

// Deletes the list when OpenGL knows it as one; display_list is 0 afterwards either way.
void gxuncompile(op_stream *stream) {
    if (stream->display_list == 0) return;
    if (glIsList(stream->display_list)) glDeleteLists(stream->display_list, 1);
    stream->display_list = 0;
}
