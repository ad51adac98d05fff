// PLY read: the header read and checked, then the records, text or binary of either byte
// order, straight into the record: the vertex element's x, y, z (true doubles), normals
// (nx, ny, nz) and colours (red or r, ...), the face element's vertex lists.
#include "loaders/meshes/mesh_chunks.h"
#include "loaders/meshes/mesh_read.h"
#include "loaders/meshes/prepass_text.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// One PLY property: a scalar, or a list with its count.
struct ply_property {
    std::string name;
    bool list;
    std::string type;       // the scalar's type, or a list's item type
    std::string count_type; // a list's count type
};
struct ply_element {
    std::string name;
    long count;
    std::vector<ply_property> properties;
    int line, column; // where its element line names it
};

// What a PLY scalar type is, decided once per property from its name.
enum ply_kind { PLY_NONE, PLY_SIGNED, PLY_UNSIGNED, PLY_FLOAT, PLY_DOUBLE };
struct ply_scalar {
    ply_kind kind;
    int bytes; // 0 for a name that is no type
};

// The scalar type a name gives.
ply_scalar ply_scalar_of(const std::string &type) {
    if (type == "char" || type == "int8") return {PLY_SIGNED, 1};
    if (type == "uchar" || type == "uint8") return {PLY_UNSIGNED, 1};
    if (type == "short" || type == "int16") return {PLY_SIGNED, 2};
    if (type == "ushort" || type == "uint16") return {PLY_UNSIGNED, 2};
    if (type == "int" || type == "int32") return {PLY_SIGNED, 4};
    if (type == "uint" || type == "uint32") return {PLY_UNSIGNED, 4};
    if (type == "float" || type == "float32") return {PLY_FLOAT, 4};
    if (type == "double" || type == "float64") return {PLY_DOUBLE, 8};
    return {PLY_NONE, 0};
}

// The value of a binary PLY scalar at p, in the file's byte order.
double ply_read(const char *p, ply_scalar type, bool big_endian) {
    switch (type.bytes) {
    case 1:
        return type.kind == PLY_SIGNED ? (double)(int8_t)p[0] : (double)(uint8_t)p[0];
    case 2: {
        uint16_t u;
        std::memcpy(&u, p, 2);
        if (big_endian) u = __builtin_bswap16(u);
        return type.kind == PLY_SIGNED ? (double)(int16_t)u : (double)u;
    }
    case 4: {
        uint32_t u;
        std::memcpy(&u, p, 4);
        if (big_endian) u = __builtin_bswap32(u);
        if (type.kind == PLY_FLOAT) {
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        return type.kind == PLY_SIGNED ? (double)(int32_t)u : (double)u;
    }
    case 8: {
        uint64_t u;
        std::memcpy(&u, p, 8);
        if (big_endian) u = __builtin_bswap64(u);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    }
    return 0;
}

// What a property gives the record.
enum ply_role {
    ROLE_NONE,
    ROLE_X,
    ROLE_Y,
    ROLE_Z,
    ROLE_NX,
    ROLE_NY,
    ROLE_NZ,
    ROLE_RED,
    ROLE_GREEN,
    ROLE_BLUE,
    ROLE_INDICES, // a face's vertex list
};

// The role of a property of an element.
ply_role ply_role_of(const std::string &element, const ply_property &p) {
    if (element == "face")
        return p.list && (p.name == "vertex_indices" || p.name == "vertex_index") ? ROLE_INDICES
                                                                                  : ROLE_NONE;
    if (element != "vertex" || p.list) return ROLE_NONE;
    static const struct {
        const char *name;
        ply_role role;
    } names[] = {{"x", ROLE_X},         {"y", ROLE_Y},     {"z", ROLE_Z},       {"nx", ROLE_NX},
                 {"ny", ROLE_NY},       {"nz", ROLE_NZ},   {"red", ROLE_RED},   {"r", ROLE_RED},
                 {"green", ROLE_GREEN}, {"g", ROLE_GREEN}, {"blue", ROLE_BLUE}, {"b", ROLE_BLUE}};
    for (const auto &n : names)
        if (p.name == n.name) return n.role;
    return ROLE_NONE;
}

// A colour value on 0 to 1 by its type's range: whole types span theirs (a signed one from
// one above its lowest, as files were read before), floating ones are taken as they are.
float ply_colour(double v, ply_scalar type) {
    if (type.kind == PLY_FLOAT || type.kind == PLY_DOUBLE || type.kind == PLY_NONE) return (float)v;
    const double span = std::ldexp(1.0, 8 * type.bytes) - 1;
    if (type.kind == PLY_SIGNED) v += std::ldexp(1.0, 8 * type.bytes - 1) - 1;
    return (float)(v / span);
}

// A property as the walks use it: its types and role decided once.
struct ply_walk_property {
    const ply_property *property;
    ply_scalar type, count_type;
    ply_role role;
};

// The walk of an element's properties.
std::vector<ply_walk_property> ply_walk_of(const ply_element &el) {
    std::vector<ply_walk_property> walk;
    for (const ply_property &p : el.properties) {
        ply_walk_property w;
        w.property = &p;
        w.type = ply_scalar_of(p.type);
        w.count_type = p.list ? ply_scalar_of(p.count_type) : ply_scalar{PLY_NONE, 0};
        w.role = ply_role_of(el.name, p);
        walk.push_back(w);
    }
    return walk;
}

// What the vertex element gives: which of normals and colours, and room for them.
struct ply_target {
    mesh_data *mesh;
    bool normals = false, colours = false;
    size_t vertex_row = 0; // the vertex being read
};

// Room for count vertices (at most as many as the bytes left could hold).
void ply_begin_vertices(ply_target *t, const std::vector<ply_walk_property> &walk, long count,
                        size_t bytes_left) {
    for (const ply_walk_property &w : walk) {
        if (w.role >= ROLE_NX && w.role <= ROLE_NZ) t->normals = true;
        if (w.role >= ROLE_RED && w.role <= ROLE_BLUE) t->colours = true;
    }
    size_t n = (size_t)count < bytes_left ? (size_t)count : bytes_left;
    t->mesh->xyz.assign(3 * n, 0.0);
    if (t->normals) t->mesh->normals.assign(3 * n, 0.0f);
    if (t->colours) t->mesh->colours.assign(3 * n, 0.0f);
}

// One value of a vertex's property into the record.
void ply_put(ply_target *t, ply_role role, double v, ply_scalar type) {
    const size_t at = 3 * t->vertex_row;
    if (at + 3 > t->mesh->xyz.size()) {
        t->mesh->xyz.resize(at + 3, 0.0);
        if (t->normals) t->mesh->normals.resize(at + 3, 0.0f);
        if (t->colours) t->mesh->colours.resize(at + 3, 0.0f);
    }
    if (role >= ROLE_X && role <= ROLE_Z) {
        t->mesh->xyz[at + (role - ROLE_X)] = v;
    } else if (role >= ROLE_NX && role <= ROLE_NZ) {
        t->mesh->normals[at + (role - ROLE_NX)] = (float)v;
    } else if (role >= ROLE_RED && role <= ROLE_BLUE) {
        t->mesh->colours[at + (role - ROLE_RED)] = ply_colour(v, type);
    }
}

// The vertex complete. NOTE: a normal with a part past a float, or not a number, is taken
// as none, and made again from the faces.
void ply_end_vertex(ply_target *t) {
    if (t->normals) {
        float *n = &t->mesh->normals[3 * t->vertex_row];
        if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]))
            n[0] = n[1] = n[2] = 0;
    }
    t->vertex_row++;
}

// A face of items corners, the corner indices to follow.
void ply_begin_face(mesh_data *mesh, size_t items) {
    if (items == 0) return;
    mesh->faces.push_back((uint32_t)items);
    mesh_add_face_count(mesh, (uint32_t)items);
}

// Binary PLY from body on: every record walked by its properties' sizes into the record,
// face indices checked against the vertex count (the place is a byte, given in the
// message, since a binary file has no lines).
bool read_binary_ply(const std::string &file, std::string_view text, size_t body,
                     const std::vector<ply_element> &elements, bool big_endian, long vertex_count,
                     mesh_data *mesh, load_error *error) {
    size_t pos = body;
    const size_t size = text.size();
    ply_target target;
    target.mesh = mesh;
    for (const ply_element &el : elements) {
        const std::vector<ply_walk_property> walk = ply_walk_of(el);
        const bool vertices = el.name == "vertex";
        if (vertices) ply_begin_vertices(&target, walk, el.count, size - pos);
        if (el.name == "face") mesh->faces.reserve(std::min((size_t)el.count * 4, size - pos));
        for (long row = 0; row < el.count; row++) {
            for (const ply_walk_property &w : walk) {
                const ply_property &p = *w.property;
                int bytes = w.type.bytes;
                if (bytes == 0)
                    return fail_load(error, file, 1, 1,
                                     "property \"" + p.name + "\" has an unknown type \"" + p.type +
                                         "\"");
                if (!p.list) {
                    if (pos + (size_t)bytes > size) goto cut;
                    if (w.role != ROLE_NONE && vertices) {
                        double v = ply_read(text.data() + pos, w.type, big_endian);
                        if (w.role <= ROLE_Z &&
                            (w.type.kind == PLY_FLOAT || w.type.kind == PLY_DOUBLE)) {
                            if (!std::isfinite(v))
                                return fail_load(error, file, 1, 1,
                                                 "vertex " + std::to_string(row) + " has a " +
                                                     p.name + " that is not a number (byte " +
                                                     std::to_string(pos) + ")");
                            if (!coordinate_in_range(v))
                                return fail_load(error, file, 1, 1,
                                                 "vertex " + std::to_string(row) + " has a " +
                                                     p.name +
                                                     " too large for the reader's single-precision "
                                                     "floats (byte " +
                                                     std::to_string(pos) + ")");
                        }
                        ply_put(&target, w.role, v, w.type);
                    }
                    pos += (size_t)bytes;
                    continue;
                }
                int count_bytes = w.count_type.bytes;
                if (count_bytes == 0)
                    return fail_load(error, file, 1, 1,
                                     "list \"" + p.name + "\" has an unknown count type \"" +
                                         p.count_type + "\"");
                if (pos + (size_t)count_bytes > size) goto cut;
                double items = ply_read(text.data() + pos, w.count_type, big_endian);
                // NOTE: a count of a floating type may hold any value; only a whole
                // number of items that fit in what is left of the file becomes a size.
                if (!(items >= 0) || items != std::floor(items)) {
                    char shown[32];
                    std::snprintf(shown, sizeof shown, "%g", items);
                    return fail_load(error, file, 1, 1,
                                     el.name + " " + std::to_string(row) + " has a list count " +
                                         shown + " that is not a whole number (byte " +
                                         std::to_string(pos) + ")");
                }
                pos += (size_t)count_bytes;
                if (items > (double)(size - pos) / bytes) goto cut;
                if (w.role != ROLE_INDICES) {
                    pos += (size_t)items * (size_t)bytes;
                    continue;
                }
                ply_begin_face(mesh, (size_t)items);
                for (long k = 0; k < (long)items; k++, pos += (size_t)bytes) {
                    double index = ply_read(text.data() + pos, w.type, big_endian);
                    if (!(index >= 0 && index < (double)vertex_count))
                        return fail_load(
                            error, file, 1, 1,
                            "face " + std::to_string(row) + " names vertex " + index_text(index) +
                                ", but the file has " + std::to_string(vertex_count) +
                                " vertices (counted from 0; byte " + std::to_string(pos) + ")");
                    mesh->faces.push_back((uint32_t)index);
                }
            }
            if (vertices) ply_end_vertex(&target);
        }
    }
    return true;
cut:
    return fail_load(error, file, 1, 1,
                     "the file ends before the records its header announces (byte " +
                         std::to_string(pos) + ")");
}

// The common binary PLY on threads: a vertex element of scalars alone, then a face
// element of its vertex list alone. Its vertices are read each at its place in parallel;
// its faces' places found by a walk over their counts, then read in parallel. False, with
// the record left empty, for any other layout and for any fault (read_binary_ply then
// reads it and says where), true when it is read.
bool read_binary_ply_fast(std::string_view text, size_t body,
                          const std::vector<ply_element> &elements, bool big_endian,
                          mesh_data *mesh) {
    if (elements.size() != 2 || elements[0].name != "vertex" || elements[1].name != "face")
        return false;
    const std::vector<ply_walk_property> vertex_walk = ply_walk_of(elements[0]),
                                         face_walk = ply_walk_of(elements[1]);
    size_t row_bytes = 0;
    for (const ply_walk_property &w : vertex_walk) {
        if (w.property->list || w.type.bytes == 0) return false;
        row_bytes += (size_t)w.type.bytes;
    }
    if (face_walk.size() != 1 || face_walk[0].role != ROLE_INDICES ||
        face_walk[0].type.bytes == 0 || face_walk[0].count_type.bytes == 0)
        return false;
    const size_t size = text.size();
    const size_t vertices = (size_t)elements[0].count, faces = (size_t)elements[1].count;
    if (row_bytes == 0 || vertices > (size - body) / row_bytes) return false;
    const char *const data = text.data();
    ply_target target;
    target.mesh = mesh;
    ply_begin_vertices(&target, vertex_walk, (long)vertices, vertices);
    int fault = 0;
    mesh_parallel_for(vertices, [&](size_t begin, size_t end) {
        ply_target row = target;
        for (size_t v = begin; v < end; v++) {
            size_t pos = body + row_bytes * v;
            row.vertex_row = v;
            for (const ply_walk_property &w : vertex_walk) {
                if (w.role != ROLE_NONE) {
                    double value = ply_read(data + pos, w.type, big_endian);
                    if (w.role <= ROLE_Z &&
                        (w.type.kind == PLY_FLOAT || w.type.kind == PLY_DOUBLE) &&
                        (!std::isfinite(value) || !coordinate_in_range(value))) {
                        __atomic_store_n(&fault, 1, __ATOMIC_RELAXED);
                        return;
                    }
                    ply_put(&row, w.role, value, w.type);
                }
                pos += (size_t)w.type.bytes;
            }
            ply_end_vertex(&row);
        }
    });
    if (fault) {
        *mesh = mesh_data();
        return false;
    }
    // The faces: where each piece of them begins (its byte and its place in the list),
    // found by a walk over their counts.
    const ply_scalar count_type = face_walk[0].count_type, index_type = face_walk[0].type;
    const size_t pieces = faces < 65536 ? 1 : 16;
    std::vector<size_t> piece_pos(pieces + 1), piece_entry(pieces + 1);
    size_t pos = body + row_bytes * vertices, entries = 0, next = 0;
    for (size_t f = 0; f < faces; f++) {
        for (; next < pieces && f == faces * next / pieces; next++) {
            piece_pos[next] = pos;
            piece_entry[next] = entries;
        }
        if (pos + (size_t)count_type.bytes > size) {
            *mesh = mesh_data();
            return false;
        }
        const double items = ply_read(data + pos, count_type, big_endian);
        pos += (size_t)count_type.bytes;
        if (!(items >= 0) || items != std::floor(items) ||
            items > (double)(size - pos) / index_type.bytes) {
            *mesh = mesh_data();
            return false;
        }
        pos += (size_t)items * (size_t)index_type.bytes;
        if (items > 0) entries += 1 + (size_t)items;
    }
    for (; next <= pieces; next++) {
        piece_pos[next] = pos;
        piece_entry[next] = entries;
    }
    mesh->faces.resize(entries);
    std::vector<mesh_data> counts(pieces);
    mesh_parallel_for(
        pieces,
        [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; k++) {
                size_t at = piece_entry[k], p = piece_pos[k];
                for (size_t f = faces * k / pieces; f < faces * (k + 1) / pieces; f++) {
                    const size_t items = (size_t)ply_read(data + p, count_type, big_endian);
                    p += (size_t)count_type.bytes;
                    if (items == 0) continue;
                    mesh->faces[at++] = (uint32_t)items;
                    mesh_add_face_count(&counts[k], (uint32_t)items);
                    for (size_t i = 0; i < items; i++, p += (size_t)index_type.bytes) {
                        const double index = ply_read(data + p, index_type, big_endian);
                        if (!(index >= 0 && index < (double)vertices)) {
                            __atomic_store_n(&fault, 1, __ATOMIC_RELAXED);
                            return;
                        }
                        mesh->faces[at++] = (uint32_t)index;
                    }
                }
            }
        },
        2);
    if (fault) {
        *mesh = mesh_data();
        return false;
    }
    for (const mesh_data &c : counts) {
        mesh->face_count += c.face_count;
        mesh->triangle_count += c.triangle_count;
        mesh->line_count += c.line_count;
        mesh->point_count += c.point_count;
    }
    return true;
}

// One text record of element el on the reader's line (its cursor at the first token): its
// values into target (when it is of the vertex element), its face into faces; false at
// its first fault.
bool ply_text_record(const std::string &file, line_reader *r, const ply_element &el,
                     const std::vector<ply_walk_property> &walk, bool vertices, long vertex_count,
                     ply_target *target, mesh_data *faces, load_error *error) {
    const std::string_view text = r->text;
    const int n = (int)walk.size();
    for (int p = 0; p < n; p++) {
        size_t ts, te;
        if (!next_token(r, false, &ts, &te))
            return fail_at(error, file, r, r->line_end,
                           el.name + " record ends before property \"" + el.properties[p].name +
                               "\"");
        const ply_role role = walk[p].role;
        if (!el.properties[p].list) {
            double v;
            if (!parse_number(text, ts, te, &v))
                return fail_at(error, file, r, ts,
                               "\"" + token_text(text, ts, te) + "\" is not a number");
            if (role >= ROLE_X && role <= ROLE_Z && !coordinate_in_range(v))
                return fail_at(error, file, r, ts,
                               too_large_message("vertex", token_text(text, ts, te)));
            if (vertices && role != ROLE_NONE) ply_put(target, role, v, walk[p].type);
            continue;
        }
        long items;
        if (!parse_integer(text, ts, te, &items) || items < 0)
            return fail_at(error, file, r, ts,
                           "list length \"" + token_text(text, ts, te) +
                               "\" is not a whole number");
        if (role == ROLE_INDICES) ply_begin_face(faces, (size_t)items);
        for (long k = 0; k < items; k++) {
            size_t is, ie;
            if (!next_token(r, false, &is, &ie))
                return fail_at(error, file, r, r->line_end,
                               "the list announces " + std::to_string(items) +
                                   " items, the line has " + std::to_string(k));
            double v;
            if (!parse_number(text, is, ie, &v))
                return fail_at(error, file, r, is,
                               "\"" + token_text(text, is, ie) + "\" is not a number");
            if (role == ROLE_INDICES) {
                if (!check_index(file, r, is, ie, v, vertex_count, error)) return false;
                faces->faces.push_back((uint32_t)v);
            }
        }
    }
    return true;
}

// One part of a text PLY's records.
struct ply_part {
    std::string_view text;
    long lines = 0, records = 0; // line ends and records in it
    long first_record = 0;
    int first_line = 1;
    mesh_data faces; // its faces and their counts
    bool failed = false;
    load_error error;
};

// The records of a text PLY from body on, in parts on threads. NOTE: for a file of at most
// one vertex element (each row then has its place in the record before it is read).
bool read_text_ply_parts(const std::string &file, std::string_view text, size_t body_at,
                         const std::vector<ply_element> &elements, long vertex_count, size_t parts,
                         mesh_data *mesh, load_error *error) {
    // The first record of each element, and past the last.
    std::vector<long> first(elements.size() + 1, 0);
    for (size_t k = 0; k < elements.size(); k++)
        first[k + 1] =
            elements[k].count > LONG_MAX - first[k] ? LONG_MAX : first[k] + elements[k].count;
    std::vector<std::vector<ply_walk_property>> walks;
    for (const ply_element &el : elements)
        walks.push_back(ply_walk_of(el));
    std::vector<ply_part> body;
    for (std::string_view t : mesh_cut_parts(text.substr(body_at), parts, nullptr)) {
        body.emplace_back();
        body.back().text = t;
    }
    mesh_run_parts(body.size(), [&](size_t k) {
        mesh_count_records(body[k].text, &body[k].lines, &body[k].records);
    });
    long records = 0;
    int lines = 0;
    for (size_t at = 0; at < body_at; at++)
        lines += text[at] == '\n';
    for (ply_part &part : body) {
        part.first_record = records;
        part.first_line = lines + 1;
        records += part.records;
        lines += (int)part.lines;
    }
    ply_target target;
    target.mesh = mesh;
    for (size_t k = 0; k < elements.size(); k++)
        if (elements[k].name == "vertex")
            ply_begin_vertices(&target, walks[k], elements[k].count,
                               (size_t)std::min(elements[k].count, records));
    mesh_run_parts(body.size(), [&](size_t k) {
        ply_part *part = &body[k];
        line_reader r;
        reader_init(&r, part->text);
        r.line = part->first_line - 1;
        size_t el = 0, s, e;
        ply_target row = target;
        for (long record = part->first_record;
             record < first.back() && next_filled_line(&r, &s, &e); record++) {
            while (record >= first[el + 1])
                el++;
            const bool vertices = elements[el].name == "vertex";
            row.vertex_row = (size_t)(record - first[el]);
            r.cursor = s;
            if (!ply_text_record(file, &r, elements[el], walks[el], vertices, vertex_count, &row,
                                 &part->faces, &part->error)) {
                part->failed = true;
                return;
            }
            if (vertices) ply_end_vertex(&row);
        }
    });
    for (const ply_part &part : body)
        if (part.failed) {
            *error = part.error;
            return false;
        }
    for (size_t k = 0; k < elements.size(); k++)
        if (records < first[k + 1])
            return fail_at_end(error, file, text,
                               "the header announces " + std::to_string(elements[k].count) + " " +
                                   elements[k].name + " records, the file ends after " +
                                   std::to_string(records - first[k]));
    size_t entries = 0;
    for (const ply_part &part : body)
        entries += part.faces.faces.size();
    mesh->faces.reserve(entries);
    for (ply_part &part : body)
        mesh_take_faces(mesh, &part.faces);
    return true;
}

} // namespace

bool mesh_read_ply(const std::string &file, std::string_view bytes, mesh_data *mesh,
                   load_error *error) {
    // NOTE: text records in parts of at least 4 MB, as for OBJ.
    return mesh_read_ply_parts(file, bytes, mesh_part_count(bytes.size(), 4u << 20), mesh, error);
}

// ASCII PLY: the header's elements and properties, then the element lines in order; the
// face element's vertex_indices (or vertex_index) lists are checked against the vertex
// count. Binary PLY goes to read_binary_ply.
bool mesh_read_ply_parts(const std::string &file, std::string_view text, size_t parts,
                         mesh_data *mesh, load_error *error) {
    line_reader r;
    reader_init(&r, text);
    size_t s, e;
    if (!next_line(&r) || !next_token(&r, false, &s, &e) ||
        std::string_view(text.data() + s, e - s) != "ply")
        return fail_load(error, file, 1, 1, "the file does not begin with \"ply\"");
    std::vector<ply_element> elements;
    bool ascii = false, big_endian = false, header_ended = false;
    while (!header_ended && next_line(&r)) {
        // NOTE: the header is lines of text. The library takes only blanks and tabs
        // between words, and a carriage return only as part of a line end: before an
        // end_header, a form feed, a vertical tab or a carriage return (which the tokens
        // here pass over) makes it read on for ever.
        for (size_t k = r.line_start; k < r.line_end; k++) {
            const unsigned char c = (unsigned char)text[k];
            const bool line_end = c == '\r' && k + 1 == r.line_end;
            if (c < 0x20 && c != '\t' && !line_end) {
                char what[64];
                std::snprintf(what, sizeof what,
                              "the header holds a control character (byte 0x%02x)", c);
                return fail_at(error, file, &r, k, what);
            }
        }
        if (!next_token(&r, false, &s, &e)) continue;
        std::string_view word(text.data() + s, e - s);
        std::vector<std::string> rest;
        size_t ts, te, first_rest = e;
        while (next_token(&r, false, &ts, &te)) {
            if (rest.empty()) first_rest = ts;
            rest.push_back(std::string(text.substr(ts, te - ts)));
        }
        if (word == "format") {
            ascii = !rest.empty() && rest[0] == "ascii";
            big_endian = !rest.empty() && rest[0] == "binary_big_endian";
        } else if (word == "element") {
            long count = -1;
            if (rest.size() < 2 || !parse_integer(rest[1], 0, rest[1].size(), &count) || count < 0)
                return fail_at(error, file, &r, s, "element line without a count");
            // NOTE: the library reads the leading digits of such a name as the element's
            // count, and then asks for memory for that many records.
            if (std::isdigit((unsigned char)rest[0][0]))
                return fail_at(error, file, &r, first_rest,
                               "element name \"" + token_text(rest[0], 0, rest[0].size()) +
                                   "\" begins with a digit");
            elements.push_back({rest[0], count, {}, r.line, column_of(&r, first_rest)});
        } else if (word == "property") {
            if (elements.empty()) return fail_at(error, file, &r, s, "property before any element");
            bool list = !rest.empty() && rest[0] == "list";
            if (rest.size() < (list ? 4u : 2u))
                return fail_at(error, file, &r, s, "property line without a name");
            elements.back().properties.push_back(
                {rest.back(), list, list ? rest[2] : rest[0], list ? rest[1] : std::string()});
        } else if (word == "end_header") {
            // NOTE: the library takes only a line end (or blanks before one) after
            // end_header; past any other byte, a vertical tab say, it reads for ever.
            for (size_t k = e; k < r.line_end; k++)
                if (text[k] != ' ' && text[k] != '\t' && text[k] != '\r')
                    return fail_at(error, file, &r, k, "end_header must be alone on its line");
            header_ended = true;
        }
    }
    if (!header_ended) return fail_load(error, file, r.line, 1, "the header has no end_header");
    // NOTE: records without properties take no bytes, so a binary file holds any count of
    // them, and reading a count of billions of nothing goes on for ever.
    for (const ply_element &el : elements)
        if (el.count > 0 && el.properties.empty())
            return fail_load(error, file, el.line, el.column,
                             "element \"" + token_text(el.name, 0, el.name.size()) +
                                 "\" announces " + std::to_string(el.count) +
                                 " records but has no properties");
    long vertex_count = 0;
    for (const ply_element &el : elements) {
        if (el.name != "vertex") continue;
        vertex_count = el.count;
        // NOTE: a vertex without its coordinates would be read as the origin.
        std::string lacks;
        for (const char *axis : {"x", "y", "z"}) {
            bool has = false;
            for (const ply_property &p : el.properties)
                has = has || (!p.list && p.name == axis);
            if (!has) lacks += (lacks.empty() ? "" : ", ") + std::string(axis);
        }
        if (el.count > 0 && !lacks.empty())
            return fail_load(error, file, el.line, el.column,
                             "element \"vertex\" has no " + lacks +
                                 " property: its vertices would have no place");
    }
    if (!ascii) {
        if (read_binary_ply_fast(text, r.at, elements, big_endian, mesh)) return true;
        return read_binary_ply(file, text, r.at, elements, big_endian, vertex_count, mesh, error);
    }
    size_t vertex_elements = 0;
    for (const ply_element &el : elements)
        vertex_elements += el.name == "vertex";
    if (parts > 1 && vertex_elements <= 1)
        return read_text_ply_parts(file, text, r.at, elements, vertex_count, parts, mesh, error);
    ply_target target;
    target.mesh = mesh;
    for (const ply_element &el : elements) {
        const std::vector<ply_walk_property> walk = ply_walk_of(el);
        const bool vertices = el.name == "vertex";
        // NOTE: a record takes a line of at least two bytes.
        if (vertices) ply_begin_vertices(&target, walk, el.count, (text.size() - r.at) / 2);
        if (el.name == "face")
            mesh->faces.reserve(std::min((size_t)el.count * 4, (text.size() - r.at) / 2));
        for (long row = 0; row < el.count; row++) {
            if (!next_filled_line(&r, &s, &e))
                return fail_at_end(error, file, text,
                                   "the header announces " + std::to_string(el.count) + " " +
                                       el.name + " records, the file ends after " +
                                       std::to_string(row));
            r.cursor = s;
            if (!ply_text_record(file, &r, el, walk, vertices, vertex_count, &target, mesh, error))
                return false;
            if (vertices) ply_end_vertex(&target);
        }
    }
    return true;
}
