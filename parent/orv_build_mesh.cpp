// A surface's faces by their corner counts.
#include "parent/orv_build_mesh.h"

#include "generic/protocol/byte_order.h"
#include "generic/protocol/op_codes.h"

#include <cstring>

namespace {

// Faces with n corners (n = 0: any number above 3).
bool has_faces(const orv_mesh *mesh, uint32_t n) {
    // The records have no fixed length, so each step skips the count word and its indices: for
    // 3,a,b,c,2,d,e the counts are read at 0 and 4, and the walk ends at 7. A count must match the
    // indices that follow it, or every later record is misread.
    for (size_t at = 0; at < mesh->face_words; at += 1 + mesh->faces[at])
        if (n == 0 ? mesh->faces[at] > 3 : mesh->faces[at] == n) return true;
    return false;
}

// One corner: its colour, its normal, its vertex.
int corner(orv_ops *ops, const orv_origin *origin, const orv_mesh *mesh, uint32_t v,
           bool with_normal) {
    int ok = 1;
    if (mesh->vertex_colours) ok &= orv_op_int(ops, OP_COLOUR_INDEX, mesh->vertex_colours[v]);
    if (with_normal && mesh->normals) {
        const float *n = mesh->normals + 3 * v;
        ok &= orv_op3(ops, OP_NORMAL, n[0], n[1], n[2]);
    }
    const double *p = mesh->xyz + 3 * v;
    float l[3];
    orv_origin_local(origin, p[0], p[1], p[2], l);
    // A plain & rather than &&, so the vertex is appended even when the colour or normal before it
    // failed.
    return ok & orv_op3(ops, OP_VECTOR, l[0], l[1], l[2]);
}

// One entry with three float operands written at unit.
uint8_t *put_entry(uint8_t *unit, int32_t op, float x, float y, float z) {
    // The three operands fill bytes 0 to 11 and the op code follows at 12; the pointer returned is
    // where the next entry starts.
    put_f32(unit, x);
    put_f32(unit + 4, y);
    put_f32(unit + 8, z);
    put_i32(unit + 12, op);
    return unit + OP_UNIT_BYTES;
}

// The triangles' entries, each triangle's written at once into room taken for all of
// them: the very entries face_normal and corner append one by one.
int triangle_entries(orv_ops *ops, const orv_origin *origin, const orv_mesh *mesh) {
    // Entries for one corner, then for one triangle: with colours, normals and face normals that
    // is 3 per corner and 1 + 3 * 3 = 10 per triangle. These counts must match the writes below
    // exactly, as the room is taken from them.
    const int per_corner = (mesh->vertex_colours ? 1 : 0) + (mesh->normals ? 1 : 0) + 1;
    const int per_face = (mesh->face_normals ? 1 : 0) + 3 * per_corner;
    int ok = 1;
    size_t face = 0;
    // The face counter moves on for every record, also those skipped as no triangles, because
    // face_normals holds one normal per face of any kind.
    for (size_t at = 0; at < mesh->face_words; at += 1 + mesh->faces[at], face++) {
        if (mesh->faces[at] != 3) continue;
        uint8_t *unit = orv_ops_extend(ops, per_face);
        // Without room this triangle is left out whole and the result becomes 0, while the next
        // ones are still tried.
        if (!unit) {
            ok = 0;
            continue;
        }
        if (mesh->face_normals) {
            const float *n = mesh->face_normals + 3 * face;
            unit = put_entry(unit, OP_NORMAL, n[0], n[1], n[2]);
        }
        for (uint32_t k = 1; k <= 3; k++) {
            uint32_t v = mesh->faces[at + k];
            if (mesh->vertex_colours) {
                // A colour entry has one integer operand, so the bytes between it and the op code
                // are cleared first rather than left as they were.
                std::memset(unit, 0, OP_UNIT_BYTES);
                put_i32(unit, mesh->vertex_colours[v]);
                put_i32(unit + 12, OP_COLOUR_INDEX);
                unit += OP_UNIT_BYTES;
            }
            if (mesh->normals) {
                const float *n = mesh->normals + 3 * v;
                unit = put_entry(unit, OP_NORMAL, n[0], n[1], n[2]);
            }
            const double *p = mesh->xyz + 3 * v;
            float l[3];
            orv_origin_local(origin, p[0], p[1], p[2], l);
            unit = put_entry(unit, OP_VECTOR, l[0], l[1], l[2]);
        }
    }
    return ok;
}

// The face's own normal, when the mesh has them.
int face_normal(orv_ops *ops, const orv_mesh *mesh, size_t face) {
    // Having no face normals counts as success, so the caller's ok is kept.
    if (!mesh->face_normals) return 1;
    const float *n = mesh->face_normals + 3 * face;
    return orv_op3(ops, OP_NORMAL, n[0], n[1], n[2]);
}

} // namespace

// Nothing.
orv_mesh orv_mesh_none() {
    orv_mesh mesh;
    mesh.xyz = nullptr;
    mesh.vertex_count = 0;
    mesh.normals = nullptr;
    mesh.vertex_colours = nullptr;
    mesh.faces = nullptr;
    mesh.face_words = 0;
    mesh.face_normals = nullptr;
    mesh.style = 1;
    mesh.colour = 0;
    mesh.point_pixels = 1;
    return mesh;
}

// One pass over the faces for each kind of primitive.
int orv_build_mesh(orv_ops *ops, const orv_origin *origin, const orv_mesh *mesh) {
    int ok = orv_op_style(ops, mesh->style, 0);
    if (mesh->colour > 0) ok &= orv_op_int(ops, OP_COLOUR_INDEX, mesh->colour);
    // Checked first, so that a mesh without triangles gets no empty begin and end pair; the
    // segments and points below do the same.
    if (has_faces(mesh, 3)) {
        ok &= orv_op(ops, OP_BEGIN_TRIANGLES);
        ok &= triangle_entries(ops, origin, mesh);
        ok &= orv_op(ops, OP_END_TRIANGLES);
    }
    // Counted over all faces again, as in triangle_entries, to stay in step with face_normals.
    size_t face = 0;
    for (size_t at = 0; at < mesh->face_words; at += 1 + mesh->faces[at], face++) {
        // Smaller faces belong to the other passes. A count of 0 is drawn by none of them and just
        // moves the walk on by one word.
        if (mesh->faces[at] < 4) continue;
        ok &= orv_op(ops, OP_BEGIN_POLYGON);
        ok &= face_normal(ops, mesh, face);
        for (uint32_t k = 1; k <= mesh->faces[at]; k++)
            ok &= corner(ops, origin, mesh, mesh->faces[at + k], true);
        ok &= orv_op(ops, OP_END_POLYGON);
    }
    // Segments are sent without normals, neither the face's nor the vertices', but still take
    // vertex colours.
    if (has_faces(mesh, 2)) {
        ok &= orv_op(ops, OP_BEGIN_SEGMENTS);
        for (size_t at = 0; at < mesh->face_words; at += 1 + mesh->faces[at])
            if (mesh->faces[at] == 2)
                for (uint32_t k = 1; k <= 2; k++)
                    ok &= corner(ops, origin, mesh, mesh->faces[at + k], false);
        ok &= orv_op(ops, OP_END_SEGMENTS);
        // The segments' vertex colours may have changed the current colour, and the points that
        // follow send none of their own, so the surface's colour is set again.
        if (mesh->colour > 0) ok &= orv_op_int(ops, OP_COLOUR_INDEX, mesh->colour);
    }
    if (has_faces(mesh, 1)) {
        ok &= orv_op_int(ops, OP_POINT_SIZE, mesh->point_pixels);
        ok &= orv_op_int(ops, OP_BLOCK_MODE, 0);
        for (size_t at = 0; at < mesh->face_words; at += 1 + mesh->faces[at])
            if (mesh->faces[at] == 1) {
                // A point sends its centre alone: vertex colours and normals are not read for it.
                const double *p = mesh->xyz + 3 * mesh->faces[at + 1];
                float l[3];
                orv_origin_local(origin, p[0], p[1], p[2], l);
                ok &= orv_op3(ops, OP_BLOCK_CENTRE, l[0], l[1], l[2]);
            }
        ok &= orv_op(ops, OP_END_BLOCK_MODE);
    }
    return ok;
}
