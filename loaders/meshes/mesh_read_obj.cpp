// OBJ read in parallel: the file cut into chunks at line starts, each chunk parsed on a
// thread of its own into its vertices, normals and faces (indices counted within the
// chunk where the file counts back from the end), then the chunks stitched in file order.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "loaders/meshes/mesh_bytes.h"
#include "loaders/meshes/mesh_chunks.h"
#include "loaders/meshes/mesh_read.h"
#include "loaders/meshes/prepass_text.h"

namespace {

// A corner that counts back from the end ("-1"): where it lies in the chunk's faces, and
// the vertex it names counted from the chunk's first (below 0 for an earlier chunk's).
struct relative_corner {
    size_t at;
    long index;
};

// What one chunk gave.
struct obj_chunk {
    std::string_view text; // the chunk's lines
    int lines = 0;         // lines in it
    std::vector<double> xyz;
    std::vector<float> colours;     // r, g, b per vertex once any vertex of it has them
    std::vector<uint8_t> coloured;  // 1 per vertex that has them (sized with colours)
    std::vector<float> normals;     // the vn records
    std::vector<uint32_t> faces;    // n, then n vertex indices (absolute, from 0)
    std::vector<uint32_t> corner_n; // per entry of faces, its vn (from 1; 0 none), once any
    std::vector<relative_corner> back, back_normals;
    // Corners that reach back past the chunk's first vertex, with what the refusal needs:
    // whether they reach past the file's first is known only once the chunks before are
    // counted.
    struct reach {
        long index, defined;
        int line, column;
        std::string token;
    };
    std::vector<reach> reaches;
    bool failed = false;
    load_error error; // the chunk's first fault, at a line counted within it
};

// One corner of a record as read: its vertex and normal, from 0 (from the chunk's first
// where counted back from the end), the normal one above (0 for none).
struct corner {
    long index, normal;
    bool back, normal_back, has_normal;
};

// The start of a face of n corners.
void emit_count(obj_chunk *c, uint32_t n) {
    c->faces.push_back(n);
    if (!c->corner_n.empty()) c->corner_n.push_back(0);
}

// A corner of the face begun last.
void emit_corner(obj_chunk *c, const corner &k) {
    const size_t at = c->faces.size();
    if (k.back) c->back.push_back({at, k.index});
    c->faces.push_back(k.back                            ? 0
                       : k.index >= (long)UINT32_MAX - 1 ? UINT32_MAX
                                                         : (uint32_t)k.index);
    if (k.has_normal && c->corner_n.empty()) c->corner_n.assign(at, 0);
    if (c->corner_n.empty()) return;
    if (k.normal_back) {
        c->back_normals.push_back({at, k.normal});
        c->corner_n.push_back(0);
    } else {
        c->corner_n.push_back(k.normal > 0 && k.normal < (long)UINT32_MAX ? (uint32_t)k.normal : 0);
    }
}

// A vertex index of a corner token (up to its first '/'), or the failure of it.
bool corner_index(line_reader *r, size_t s, size_t e, long *index, size_t *slash) {
    size_t k = s;
    while (k < e && r->text[k] != '/')
        k++;
    *slash = k;
    return parse_integer(r->text, s, k, index);
}

// The normal index of a "v//n" or "v/t/n" corner, 0 when it has none or it is no number.
long corner_normal(std::string_view text, size_t slash, size_t e) {
    if (slash >= e) return 0;
    size_t k = slash + 1;
    while (k < e && text[k] != '/')
        k++;
    if (k >= e) return 0;
    long n;
    return parse_integer(text, k + 1, e, &n) ? n : 0;
}

// Parses one chunk; stops at its first fault.
void parse_chunk(const std::string &file, obj_chunk *c) {
    line_reader r;
    reader_init(&r, c->text);
    const std::string_view text = c->text;
    long count = 0, normal_count = 0;
    load_error *error = &c->error;
    std::vector<corner> corners;
    auto fail = [&]() {
        c->failed = true;
        c->lines = r.line;
    };
    while (next_line(&r)) {
        size_t s, e;
        if (!next_token(&r, true, &s, &e)) continue;
        const size_t length = e - s;
        const char k0 = text[s];
        if (k0 == 'v' && length == 1) {
            double p[3];
            if (!read_point(file, &r, "vertex", p, nullptr, nullptr, error)) return fail();
            // NOTE: a fourth number is the vertex's weight w, the point being (x/w, y/w,
            // z/w); three more after the point are its colour (a fourth, alpha, is left).
            double extra[4];
            int extras = 0;
            size_t ts, te;
            while (next_token(&r, true, &ts, &te)) {
                if (extras < 4 && !parse_number(text, ts, te, &extra[extras])) extra[extras] = 0;
                extras++;
            }
            if (extras == 1 && extra[0] != 0 && std::isfinite(extra[0]) && extra[0] != 1)
                for (double &x : p)
                    x /= extra[0];
            c->xyz.insert(c->xyz.end(), p, p + 3);
            if (extras >= 3) {
                if (c->colours.empty()) {
                    c->colours.assign(3 * (size_t)count, 0.0f);
                    c->coloured.assign((size_t)count, 0);
                }
                for (int k = 0; k < 3; k++)
                    c->colours.push_back((float)extra[k]);
                c->coloured.push_back(1);
            } else if (!c->colours.empty()) {
                c->colours.insert(c->colours.end(), 3, 0.0f);
                c->coloured.push_back(0);
            }
            count++;
        } else if (k0 == 'v' && length == 2 && text[s + 1] == 'n') {
            // NOTE: a normal that is not a number, or is past a float, is taken as none
            // and made again from the faces.
            float n[3] = {0, 0, 0};
            size_t ts, te;
            bool sound = true;
            for (int k = 0; k < 3; k++) {
                double v = 0;
                sound = sound && next_token(&r, true, &ts, &te) && parse_number(text, ts, te, &v) &&
                        std::isfinite((float)v);
                n[k] = (float)v;
            }
            if (!sound) n[0] = n[1] = n[2] = 0;
            c->normals.insert(c->normals.end(), n, n + 3);
            normal_count++;
        } else if (length == 1 && (k0 == 'f' || k0 == 'l' || k0 == 'p')) {
            const size_t keyword_at = s;
            corners.clear();
            size_t cs, ce;
            while (next_token(&r, true, &cs, &ce)) {
                long index;
                size_t slash;
                if (!corner_index(&r, cs, ce, &index, &slash)) {
                    fail_at(error, file, &r, cs,
                            "face corner \"" + token_text(text, cs, ce) +
                                "\" is not a vertex number");
                    return fail();
                }
                if (index == 0) {
                    fail_at(error, file, &r, cs,
                            "face corner \"" + token_text(text, cs, ce) +
                                "\" names vertex 0; OBJ counts vertices from 1");
                    return fail();
                }
                if (index < 0 && count + index < 0)
                    c->reaches.push_back(
                        {index, count, r.line, column_of(&r, cs), token_text(text, cs, ce)});
                corner k;
                k.back = index < 0;
                k.index = index < 0 ? count + index : index - 1;
                long n = k0 == 'f' ? corner_normal(text, slash, ce) : 0;
                k.normal_back = n < 0;
                k.has_normal = n != 0;
                k.normal = n < 0 ? normal_count + n : n;
                corners.push_back(k);
            }
            if (k0 == 'f' && corners.size() < 3) {
                fail_at(error, file, &r, keyword_at,
                        "a face needs at least 3 corners, this one has " +
                            std::to_string(corners.size()));
                return fail();
            }
            if (corners.empty()) {
                fail_at(error, file, &r, keyword_at,
                        std::string(1, k0) + " record without vertices");
                return fail();
            }
            // f: one face; l: a line through its corners, in pieces; p: a point at each.
            if (k0 == 'f') {
                emit_count(c, (uint32_t)corners.size());
                for (const corner &k : corners)
                    emit_corner(c, k);
            } else if (k0 == 'l') {
                for (size_t k = 1; k < corners.size(); k++) {
                    emit_count(c, 2);
                    emit_corner(c, corners[k - 1]);
                    emit_corner(c, corners[k]);
                }
            } else {
                for (const corner &k : corners) {
                    emit_count(c, 1);
                    emit_corner(c, k);
                }
            }
        }
    }
    c->lines = r.line;
}

// The first corner that names a vertex past the last, found again over the whole file
// (only when one is known to be there) for its place.
bool fail_forward(const std::string &file, std::string_view text, long total, load_error *error) {
    line_reader r;
    reader_init(&r, text);
    while (next_line(&r)) {
        size_t s, e;
        if (!next_token(&r, true, &s, &e)) continue;
        if (e - s != 1 || (text[s] != 'f' && text[s] != 'l' && text[s] != 'p')) continue;
        size_t cs, ce;
        while (next_token(&r, true, &cs, &ce)) {
            size_t slash = cs;
            while (slash < ce && text[slash] != '/')
                slash++;
            long index;
            if (parse_integer(text, cs, slash, &index) && index > total)
                return fail_at(error, file, &r, cs,
                               "face corner \"" + token_text(text, cs, ce) + "\" names vertex " +
                                   std::to_string(index) + ", but the file has " +
                                   std::to_string(total) + " vertices");
        }
    }
    return fail_load(error, file, 1, 1, "a face names a vertex the file does not have");
}

} // namespace

bool mesh_read_obj(const std::string &file, std::string_view bytes, mesh_data *mesh,
                   load_error *error) {
    // NOTE: chunks of at least 4 MB, one thread each, at most as many as the machine has
    // cores (and 16): below that a thread costs more than it saves.
    const size_t parts = mesh_part_count(bytes.size(), 4u << 20);
    return mesh_read_obj_parts(file, bytes, parts, mesh, error);
}

bool mesh_read_obj_parts(const std::string &file, std::string_view bytes, size_t parts,
                         mesh_data *mesh, load_error *error) {
    std::vector<std::string_view> pieces = mesh_cut_parts(bytes, parts, nullptr);
    std::vector<obj_chunk> chunks(pieces.size());
    for (size_t k = 0; k < pieces.size(); k++)
        chunks[k].text = pieces[k];
    mesh_run_parts(chunks.size(), [&](size_t k) { parse_chunk(file, &chunks[k]); });
    // The file is read through: its pages go before the record is stitched together.
    mesh_bytes_drop(bytes);
    // The first fault in file order: a corner that reaches back past the first vertex, or
    // the chunk's own fault after it.
    long vertices = 0, normals = 0;
    int lines = 0;
    for (obj_chunk &c : chunks) {
        for (const obj_chunk::reach &reach : c.reaches)
            if (vertices + reach.defined + reach.index < 0)
                return fail_load(error, file, lines + reach.line, reach.column,
                                 "face corner \"" + reach.token +
                                     "\" reaches back past the first vertex (" +
                                     std::to_string(vertices + reach.defined) + " defined so far)");
        if (c.failed) {
            *error = c.error;
            error->line += lines;
            return false;
        }
        vertices += (long)(c.xyz.size() / 3);
        normals += (long)(c.normals.size() / 3);
        lines += c.lines;
    }

    // Stitched: vertices, colours, faces (those counted back made absolute).
    size_t face_entries = 0;
    bool any_colours = false, any_normals = false;
    for (const obj_chunk &c : chunks) {
        face_entries += c.faces.size();
        any_colours = any_colours || !c.colours.empty();
        any_normals = any_normals || !c.corner_n.empty();
    }
    mesh->xyz.reserve(3 * (size_t)vertices);
    mesh->faces.reserve(face_entries);
    std::vector<float> file_normals;
    std::vector<uint32_t> corner_n;
    if (any_colours) mesh->colours.reserve(3 * (size_t)vertices);
    if (any_normals) {
        file_normals.reserve(3 * (size_t)normals);
        corner_n.reserve(face_entries);
    }
    long v_before = 0, n_before = 0;
    for (obj_chunk &c : chunks) {
        const size_t base = mesh->faces.size();
        mesh->xyz.insert(mesh->xyz.end(), c.xyz.begin(), c.xyz.end());
        if (any_colours) {
            // NOTE: a vertex without a colour among vertices with them is light grey.
            const size_t n = c.xyz.size() / 3;
            for (size_t v = 0; v < n; v++) {
                bool has = !c.colours.empty() && c.coloured[v];
                for (int k = 0; k < 3; k++)
                    mesh->colours.push_back(has ? c.colours[3 * v + k] : 0.7f);
            }
        }
        mesh->faces.insert(mesh->faces.end(), c.faces.begin(), c.faces.end());
        for (const relative_corner &b : c.back)
            mesh->faces[base + b.at] = (uint32_t)(v_before + b.index);
        if (any_normals) {
            // NOTE: a normal counted from 1 is absolute; one counted back is made so here.
            file_normals.insert(file_normals.end(), c.normals.begin(), c.normals.end());
            if (c.corner_n.empty())
                corner_n.insert(corner_n.end(), c.faces.size(), 0);
            else
                corner_n.insert(corner_n.end(), c.corner_n.begin(), c.corner_n.end());
            for (const relative_corner &b : c.back_normals) {
                long n = n_before + b.index;
                if (n >= 0) corner_n[base + b.at] = (uint32_t)(n + 1);
            }
        }
        v_before += (long)(c.xyz.size() / 3);
        n_before += (long)(c.normals.size() / 3);
        std::vector<double>().swap(c.xyz);
        std::vector<uint32_t>().swap(c.faces);
        std::vector<uint32_t>().swap(c.corner_n);
    }
    chunks.clear();

    // Every corner names a vertex the file has, and the record's counts.
    std::vector<uint8_t> used(any_normals ? 0 : (size_t)vertices, 0);
    for (size_t at = 0; at < mesh->faces.size(); at += 1 + mesh->faces[at]) {
        const uint32_t n = mesh->faces[at];
        for (uint32_t k = 1; k <= n; k++)
            if (mesh->faces[at + k] >= (uint64_t)vertices)
                return fail_forward(file, bytes, vertices, error);
        mesh_add_face_count(mesh, n);
    }

    // NOTE: a vertex is shared by the corners that name it with the same normal (or none);
    // a corner that gives it another normal gets a vertex of its own at the same place.
    if (any_normals) {
        mesh->normals.assign(mesh->xyz.size(), 0.0f);
        std::vector<uint32_t> first((size_t)vertices, UINT32_MAX); // the normal a vertex took
        std::unordered_map<uint64_t, uint32_t> split;
        for (size_t at = 0; at < mesh->faces.size(); at += 1 + mesh->faces[at]) {
            const uint32_t n = mesh->faces[at];
            for (uint32_t k = 1; k <= n; k++) {
                uint32_t v = mesh->faces[at + k];
                uint32_t normal = corner_n[at + k];
                if (normal > (uint64_t)normals) normal = 0; // names no vn: none
                if (first[v] == UINT32_MAX) {
                    first[v] = normal;
                } else if (first[v] != normal) {
                    uint64_t key = (uint64_t)v << 32 | normal;
                    auto found = split.find(key);
                    uint32_t copy;
                    if (found != split.end()) {
                        copy = found->second;
                    } else {
                        copy = (uint32_t)(mesh->xyz.size() / 3);
                        split.emplace(key, copy);
                        for (int c = 0; c < 3; c++)
                            mesh->xyz.push_back(mesh->xyz[3 * (size_t)v + c]);
                        if (any_colours)
                            for (int c = 0; c < 3; c++)
                                mesh->colours.push_back(mesh->colours[3 * (size_t)v + c]);
                        for (int c = 0; c < 3; c++)
                            mesh->normals.push_back(
                                normal ? file_normals[3 * (size_t)(normal - 1) + c] : 0.0f);
                    }
                    mesh->faces[at + k] = copy;
                    continue;
                }
                if (normal)
                    for (int c = 0; c < 3; c++)
                        mesh->normals[3 * (size_t)v + c] =
                            file_normals[3 * (size_t)(normal - 1) + c];
            }
        }
        used.assign(mesh->xyz.size() / 3, 0);
    }

    // NOTE: with faces, only the vertices they name are kept (a file's stray points are
    // not part of its surface); a file of vertices alone is a point cloud of them all.
    if (!mesh->faces.empty()) {
        for (size_t at = 0; at < mesh->faces.size(); at += 1 + mesh->faces[at])
            for (uint32_t k = 1; k <= mesh->faces[at]; k++)
                used[mesh->faces[at + k]] = 1;
        size_t kept = 0;
        for (uint8_t u : used)
            kept += u;
        if (kept < used.size()) {
            std::vector<uint32_t> to(used.size(), 0);
            size_t next = 0;
            for (size_t v = 0; v < used.size(); v++) {
                if (!used[v]) continue;
                to[v] = (uint32_t)next;
                for (int c = 0; c < 3; c++) {
                    mesh->xyz[3 * next + c] = mesh->xyz[3 * v + c];
                    if (!mesh->colours.empty())
                        mesh->colours[3 * next + c] = mesh->colours[3 * v + c];
                    if (!mesh->normals.empty())
                        mesh->normals[3 * next + c] = mesh->normals[3 * v + c];
                }
                next++;
            }
            mesh->xyz.resize(3 * next);
            if (!mesh->colours.empty()) mesh->colours.resize(3 * next);
            if (!mesh->normals.empty()) mesh->normals.resize(3 * next);
            for (size_t at = 0; at < mesh->faces.size(); at += 1 + mesh->faces[at])
                for (uint32_t k = 1; k <= mesh->faces[at]; k++)
                    mesh->faces[at + k] = to[mesh->faces[at + k]];
        }
    }
    return true;
}
