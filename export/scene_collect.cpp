// The viewer's store read back as geometry: each object's op stream walked entry by
// entry the way the renderer plays it (the same primitives, the same block modes, the
// colour table entry in force at each vertex), but gathered into plain arrays instead of
// OpenGL calls.
#include <cmath>
#include <cstring>

#include "export/export_scene.h"
#include "generic/viewer/menu_model.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/view_state.h"
#include "openglgx/block_geometry.h"
#include "openglgx/colour_table.h"

namespace {

// What OpenGL would be doing while the renderer plays a stream.
enum primitive_kind { NONE, STRIP, LOOP, POLYGON, TRIANGLES, SEGMENTS, POINTS };

// The six faces of the unit cube (block_unit_cube) as corner numbers.
const int cube_faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 7, 4},
                              {1, 5, 6, 2}, {0, 4, 5, 1}, {3, 2, 6, 7}};

struct walk_state {
    primitive_kind open;
    std::vector<export_vertex> run; // the vertices of the open primitive
    float colour[4];
    float normal[3];
    float raster[3];
    float raster_colour[4];
    float point_size;
    block_state_record block; // as the renderer keeps it
};

void subtract(const float a[3], const float b[3], float out[3]) {
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}

void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Scales v to unit length; false (v unchanged) when it has no length or is not finite.
bool normalise(float v[3]) {
    double n = std::sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
    if (!(n > 1e-20) || !std::isfinite(n)) return false;
    for (int k = 0; k < 3; k++)
        v[k] = (float)(v[k] / n);
    return true;
}

bool finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

export_vertex vertex_at(const walk_state &w, const float position[3]) {
    export_vertex v;
    std::memcpy(v.position, position, sizeof v.position);
    std::memcpy(v.normal, w.normal, sizeof v.normal);
    std::memcpy(v.colour, w.colour, sizeof v.colour);
    return v;
}

// A triangle for the lit arrays: a normal that is not a direction is replaced by the
// face's own, so every normal written has unit length; a triangle with a coordinate
// that is not finite is left out.
void add_triangle(std::vector<export_vertex> *out, export_vertex a, export_vertex b,
                  export_vertex c) {
    if (!finite3(a.position) || !finite3(b.position) || !finite3(c.position)) return;
    float e1[3], e2[3], face[3];
    subtract(b.position, a.position, e1);
    subtract(c.position, a.position, e2);
    cross(e1, e2, face);
    if (!normalise(face)) face[0] = 0, face[1] = 0, face[2] = 1;
    for (export_vertex *v : {&a, &b, &c})
        if (!normalise(v->normal)) std::memcpy(v->normal, face, sizeof face);
    out->push_back(a);
    out->push_back(b);
    out->push_back(c);
}

void add_segment(export_group *g, const export_vertex &a, const export_vertex &b) {
    if (!finite3(a.position) || !finite3(b.position)) return;
    export_vertex p = a, q = b;
    p.normal[0] = p.normal[1] = q.normal[0] = q.normal[1] = 0;
    p.normal[2] = q.normal[2] = 1;
    g->lines.push_back(p);
    g->lines.push_back(q);
}

// A point at the size in force: a new run when the size changed since the last one.
void add_point(export_group *g, float size, export_vertex v) {
    if (!finite3(v.position)) return;
    v.normal[0] = v.normal[1] = 0;
    v.normal[2] = 1;
    if (g->points.empty() || g->points.back().size != size) g->points.push_back({size, {}});
    g->points.back().vertices.push_back(v);
}

// The open primitive's vertices turned into the group's arrays, as OpenGL draws them.
void end_primitive(walk_state *w, export_group *g) {
    const std::vector<export_vertex> &r = w->run;
    size_t n = r.size();
    switch (w->open) {
    case STRIP:
    case LOOP:
        for (size_t k = 1; k < n; k++)
            add_segment(g, r[k - 1], r[k]);
        if (w->open == LOOP && n > 2) add_segment(g, r[n - 1], r[0]);
        break;
    case POLYGON:
        for (size_t k = 2; k < n; k++)
            add_triangle(&g->triangles, r[0], r[k - 1], r[k]);
        break;
    case TRIANGLES:
        for (size_t k = 2; k < n; k += 3)
            add_triangle(&g->triangles, r[k - 2], r[k - 1], r[k]);
        break;
    case SEGMENTS:
        for (size_t k = 1; k < n; k += 2)
            add_segment(g, r[k - 1], r[k]);
        break;
    case POINTS:
        for (const export_vertex &v : r)
            add_point(g, w->point_size, v);
        break;
    case NONE:
        break;
    }
    w->run.clear();
    w->open = NONE;
}

// A begin inside an open primitive is refused by OpenGL, and the open one goes on.
void begin_primitive(walk_state *w, primitive_kind kind) {
    if (w->open == NONE) w->open = kind;
}

// One lit box about centre: six faces, each wound and lit outwards.
void add_box(walk_state *w, export_group *g, const float centre[3]) {
    float corner[8][3];
    for (int c = 0; c < 8; c++)
        for (int k = 0; k < 3; k++)
            corner[c][k] = centre[k] + w->block.offsets[c][k];
    for (const int *face : cube_faces) {
        float mid[3] = {0, 0, 0}, e1[3], e2[3], n[3], out[3];
        for (int k = 0; k < 4; k++)
            for (int a = 0; a < 3; a++)
                mid[a] += corner[face[k]][a] / 4;
        subtract(corner[face[1]], corner[face[0]], e1);
        subtract(corner[face[2]], corner[face[0]], e2);
        cross(e1, e2, n);
        subtract(mid, centre, out);
        bool flip = n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0;
        int order[4] = {face[0], flip ? face[3] : face[1], face[2], flip ? face[1] : face[3]};
        float outward[3] = {flip ? -n[0] : n[0], flip ? -n[1] : n[1], flip ? -n[2] : n[2]};
        normalise(outward);
        export_vertex v[4];
        for (int k = 0; k < 4; k++) {
            v[k] = vertex_at(*w, corner[order[k]]);
            // NOTE: each face carries its own normal, so a box is lit face by face.
            std::memcpy(v[k].normal, outward, sizeof outward);
        }
        add_triangle(&g->boxes, v[0], v[1], v[2]);
        add_triangle(&g->boxes, v[0], v[2], v[3]);
    }
}

// "block centre": one cell of the current mode.
void block_centre(walk_state *w, export_group *g, const float centre[3]) {
    switch (w->block.block_mode) {
    case 0:
        if (w->open != NONE) w->run.push_back(vertex_at(*w, centre));
        break;
    case 1:
        for (int arm = 0; arm < 3; arm++) {
            float a[3], b[3];
            for (int k = 0; k < 3; k++) {
                a[k] = centre[k] + w->block.offsets[2 * arm][k];
                b[k] = centre[k] + w->block.offsets[2 * arm + 1][k];
            }
            add_segment(g, vertex_at(*w, a), vertex_at(*w, b));
        }
        break;
    case 2:
        add_box(w, g, centre);
        break;
    }
}

void block_mode_start(walk_state *w, int mode) {
    block_state_record *b = &w->block;
    b->in_block = true;
    b->block_mode = mode;
    for (float &s : b->scale)
        s = 1.0f;
    block_identity(b->orientation);
    if (mode == 0) begin_primitive(w, POINTS);
}

void block_mode_end(walk_state *w, export_group *g) {
    block_state_record *b = &w->block;
    if (b->block_mode == 0) end_primitive(w, g);
    b->in_block = false;
    b->scale_set = false;
    b->axes_set = false;
}

void set_colour(float out[4], int index) {
    const float *c = palette_lookup(index);
    for (int k = 0; k < 4; k++)
        out[k] = std::fmin(1.0f, std::fmax(0.0f, std::isfinite(c[k]) ? c[k] : 0.0f));
}

void play_entry(walk_state *w, export_group *g, const op_stream *stream, const op_entry *e) {
    const float v[3] = {e->value0.f, e->value1.f, e->value2.f};
    switch (e->op) {
    case OP_BEGIN_LINE:
        begin_primitive(w, STRIP);
        break;
    case OP_BEGIN_CLOSED_LINE:
    case OP_BEGIN_CLOSED_LINE_ALT:
        begin_primitive(w, LOOP);
        break;
    case OP_BEGIN_POLYGON:
        begin_primitive(w, POLYGON);
        break;
    case OP_BEGIN_TRIANGLES:
        begin_primitive(w, TRIANGLES);
        break;
    case OP_BEGIN_SEGMENTS:
        begin_primitive(w, SEGMENTS);
        break;
    case OP_END_LINE:
    case OP_END_CLOSED_LINE:
    case OP_END_SEGMENTS:
    case OP_END_LINE_ALT:
    case OP_END_POLYGON:
    case OP_END_TRIANGLES:
        end_primitive(w, g);
        break;
    case OP_NORMAL:
        std::memcpy(w->normal, v, sizeof v);
        break;
    case OP_VECTOR:
        // NOTE: a vertex outside a primitive is refused by OpenGL; inside a block run
        // it also sets the block's scale, axes or turn.
        if (w->open != NONE) w->run.push_back(vertex_at(*w, v));
        if (w->block.in_block) block_vector_step(&w->block, v);
        break;
    case OP_MATERIAL_INDEX:
    case OP_COLOUR_INDEX:
        set_colour(w->colour, e->value0.i);
        break;
    case OP_STATIC_TEXT_POSITION:
        std::memcpy(w->raster, v, sizeof v);
        std::memcpy(w->raster_colour, w->colour, sizeof w->raster_colour);
        break;
    case OP_STATIC_TEXT:
    case OP_DYNAMIC_TEXT: {
        const char *text = op_text(stream, e);
        if (text && *text && finite3(w->raster)) {
            export_label label;
            std::memcpy(label.position, w->raster, sizeof label.position);
            std::memcpy(label.colour, w->raster_colour, sizeof label.colour);
            label.text = text;
            g->labels.push_back(label);
        }
        break;
    }
    case OP_BLOCK_SIZE:
        block_size_step(&w->block, v);
        break;
    case OP_BLOCK_CENTRE:
        block_centre(w, g, v);
        break;
    case OP_BLOCK_MODE:
        block_mode_start(w, e->value0.i);
        break;
    case OP_END_BLOCK_MODE:
        block_mode_end(w, g);
        break;
    case OP_POINT_SIZE:
        w->point_size = (float)e->value0.u;
        break;
    default:
        // NOTE: line widths, rendering styles, markers and nulled entries change no
        // geometry.
        break;
    }
}

void walk_stream(const op_stream *stream, export_group *g) {
    walk_state w = {};
    w.open = NONE;
    for (float &c : w.colour)
        c = 1.0f;
    w.normal[2] = 1.0f;
    w.point_size = 1.0f;
    for (float &c : w.raster_colour)
        c = 1.0f;
    block_identity(w.block.orientation);
    for (float &s : w.block.scale)
        s = 1.0f;
    for (const op_block *block = stream->first_block; block; block = block->next)
        for (int k = 0; k < block->count; k++)
            play_entry(&w, g, stream, &block->entries[k]);
    // NOTE: the renderer closes a primitive the stream left open; so is it here.
    if (w.open != NONE) end_primitive(&w, g);
}

std::string trimmed(const char *text) {
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

void export_collect(export_scene *scene) {
    scene->groups.clear();
    for (int i = 0; i < nocb; i++) {
        const scene_object *object = &object_table[i];
        export_group g;
        g.object = object->name;
        const group_row *row = group_of(object);
        g.label = row ? trimmed(row->label) : g.object;
        g.category = object->category;
        int passes = object->draw_mode & (DRAW_OPAQUE | DRAW_TRANSPARENT);
        g.visible = (object->flags & OBJECT_VISIBLE) && passes != 0;
        g.blended = passes == DRAW_TRANSPARENT;
        if (object->ops) walk_stream(object->ops, &g);
        // NOTE: the opaque pass draws without blending, so the table's alpha counts only
        // for an object drawn in the blended pass alone.
        if (!g.blended) {
            for (auto *list : {&g.triangles, &g.boxes, &g.lines})
                for (export_vertex &v : *list)
                    v.colour[3] = 1.0f;
            for (export_points &run : g.points)
                for (export_vertex &v : run.vertices)
                    v.colour[3] = 1.0f;
            for (export_label &label : g.labels)
                label.colour[3] = 1.0f;
        }
        scene->groups.push_back(std::move(g));
    }
    std::memcpy(scene->background, background, sizeof scene->background);
    export_view &v = scene->view;
    v.azimuth = view_state.azimuth;
    v.dip = view_state.dip;
    std::memcpy(v.target, view_state.target, sizeof v.target);
    v.pan_x = view_state.eye_offset.pan_x;
    v.pan_y = view_state.eye_offset.pan_y;
    v.distance = view_state.eye_offset.distance;
    v.fov = view_state.fov;
    v.near_z = view_state.near_z;
    v.far_z = view_state.far_z;
    v.clip_count = view_state.clips.clip_count;
    std::memcpy(v.clip_planes, view_state.clips.clip_planes, sizeof v.clip_planes);
    scene->width = window_width;
    scene->height = window_height;
}
