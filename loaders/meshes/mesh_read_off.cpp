// OFF read: the header word (OFF, with C for vertex colours and N for normals before it),
// the counts, then the records (a vertex or a face on each line that has a token) in
// parallel parts cut at line starts: the lines of each part counted first, so that each
// knows the number of its first record and line, then each part parsed on a thread of its
// own, its vertices straight into the record and its faces kept to be stitched in order.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "loaders/meshes/mesh_chunks.h"
#include "loaders/meshes/mesh_read.h"
#include "loaders/meshes/prepass_text.h"

namespace {

// What the records are read with.
struct off_layout {
    long vertices = 0, faces = 0;
    bool normals = false, colours = false;
};

// One part of the records.
struct off_part {
    std::string_view text;
    long lines = 0;   // line ends in it
    long records = 0; // lines with a token
    long first_record = 0;
    int first_line = 1;
    mesh_data faces; // its faces and their counts
    bool failed = false;
    load_error error;
};

// Parses a part's records (those below the count the header announces); stops at its
// first fault.
void parse_part(const std::string &file, const off_layout &layout, mesh_data *mesh,
                off_part *part) {
    line_reader r;
    reader_init(&r, part->text);
    r.line = part->first_line - 1;
    const std::string_view text = part->text;
    load_error *error = &part->error;
    const long announced =
        layout.vertices > LONG_MAX - layout.faces ? LONG_MAX : layout.vertices + layout.faces;
    // The numbers after a vertex's point: what is missing or no number is 0.
    auto read_extra = [&](int n, float *out) {
        for (int k = 0; k < n; k++) {
            double v = 0;
            size_t xs, xe;
            if (next_token(&r, true, &xs, &xe) && !parse_number(text, xs, xe, &v)) v = 0;
            out[k] = (float)v;
        }
    };
    size_t s, e, ts, te;
    for (long record = part->first_record; record < announced && next_filled_line(&r, &s, &e);
         record++) {
        if (record < layout.vertices) {
            r.cursor = s;
            double p[3];
            if (!read_point(file, &r, "vertex", p, nullptr, nullptr, error)) {
                part->failed = true;
                return;
            }
            const size_t at = 3 * (size_t)record;
            std::copy(p, p + 3, &mesh->xyz[at]);
            if (layout.normals) {
                float n[3];
                read_extra(3, n);
                // A normal with a part past a float is none, made again from the faces.
                if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]))
                    n[0] = n[1] = n[2] = 0;
                std::copy(n, n + 3, &mesh->normals[at]);
            }
            if (layout.colours) read_extra(3, &mesh->colours[at]);
            continue;
        }
        long n;
        if (!parse_integer(text, s, e, &n) || n < 1) {
            fail_at(error, file, &r, s,
                    "face corner count \"" + token_text(text, s, e) + "\" is not above 0");
            part->failed = true;
            return;
        }
        std::vector<uint32_t> &faces = part->faces.faces;
        faces.push_back((uint32_t)n);
        for (long k = 0; k < n; k++) {
            long index;
            if (!next_token(&r, true, &ts, &te)) {
                fail_at(error, file, &r, r.line_end,
                        "the face announces " + std::to_string(n) + " corners, the line has " +
                            std::to_string(k));
            } else if (!parse_integer(text, ts, te, &index)) {
                fail_at(error, file, &r, ts,
                        "face corner \"" + token_text(text, ts, te) + "\" is not a vertex number");
            } else if (check_index(file, &r, ts, te, (double)index, layout.vertices, error)) {
                faces.push_back((uint32_t)index);
                continue;
            }
            part->failed = true;
            return;
        }
        mesh_add_face_count(&part->faces, (uint32_t)n);
    }
}

} // namespace

bool mesh_read_off(const std::string &file, std::string_view bytes, mesh_data *mesh,
                   load_error *error) {
    // NOTE: parts of at least 4 MB, as for OBJ.
    return mesh_read_off_parts(file, bytes, mesh_part_count(bytes.size(), 4u << 20), mesh, error);
}

// OFF: a header word ending in "OFF", the counts (vertices, faces, edges), the vertex
// lines (x y z, then nx ny nz for NOFF and r g b [a] for COFF), then the face lines (n,
// then n indices from 0; a colour after them is left).
bool mesh_read_off_parts(const std::string &file, std::string_view text, size_t parts,
                         mesh_data *mesh, load_error *error) {
    line_reader r;
    reader_init(&r, text);
    size_t s, e;
    if (!next_filled_line(&r, &s, &e))
        return fail_load(error, file, 1, 1, "the file holds no OFF header");
    std::string word(text.substr(s, e - s));
    if (word.size() < 3 || word.compare(word.size() - 3, 3, "OFF") != 0)
        return fail_at(error, file, &r, s,
                       "\"" + token_text(text, s, e) + "\" is not an OFF header");
    if (word.find('4') != std::string::npos || word.find('n') != std::string::npos)
        return fail_at(error, file, &r, s, "only three-dimensional OFF files are read");
    const std::string prefix = word.substr(0, word.size() - 3);
    off_layout layout;
    layout.normals = prefix.find('N') != std::string::npos;
    layout.colours = prefix.find('C') != std::string::npos;
    long counts[3] = {0, 0, 0};
    int have = 0;
    size_t ts, te;
    if (next_token(&r, true, &ts, &te)) {
        if (text.substr(ts, te - ts) == "BINARY")
            return fail_at(error, file, &r, ts, "binary OFF files are not read");
        r.cursor = ts;
    }
    while (have < 3) {
        if (!next_token(&r, true, &ts, &te)) {
            if (have > 0 && have < 3) break; // the edge count may be left out
            if (!next_filled_line(&r, &ts, &te))
                return fail_load(error, file, r.line, 1, "the OFF header has no vertex count");
        }
        if (!parse_integer(text, ts, te, &counts[have]) || counts[have] < 0)
            return fail_at(error, file, &r, ts,
                           "count \"" + token_text(text, ts, te) + "\" is not a whole number");
        have++;
    }
    if (have < 2) return fail_load(error, file, r.line, 1, "the OFF header has no face count");
    layout.vertices = counts[0];
    layout.faces = counts[1];

    // The records' parts, their lines and records counted, then each parsed.
    std::vector<off_part> body;
    for (std::string_view t : mesh_cut_parts(text.substr(r.at), parts, nullptr)) {
        body.emplace_back();
        body.back().text = t;
    }
    mesh_run_parts(body.size(), [&](size_t k) {
        mesh_count_records(body[k].text, &body[k].lines, &body[k].records);
    });
    long records = 0;
    int lines = r.line;
    for (off_part &part : body) {
        part.first_record = records;
        part.first_line = lines + 1;
        records += part.records;
        lines += (int)part.lines;
    }
    const size_t vertices = (size_t)std::min(layout.vertices, records);
    mesh->xyz.assign(3 * vertices, 0.0);
    if (layout.normals) mesh->normals.assign(3 * vertices, 0.0f);
    if (layout.colours) mesh->colours.assign(3 * vertices, 0.0f);
    mesh_run_parts(body.size(), [&](size_t k) { parse_part(file, layout, mesh, &body[k]); });
    for (const off_part &part : body)
        if (part.failed) {
            *error = part.error;
            return false;
        }
    if (records < layout.vertices)
        return fail_at_end(error, file, text,
                           "the header announces " + std::to_string(counts[0]) +
                               " vertices, the file ends after " + std::to_string(records));
    if (records - layout.vertices < counts[1])
        return fail_at_end(error, file, text,
                           "the header announces " + std::to_string(counts[1]) +
                               " faces, the file ends after " +
                               std::to_string(records - layout.vertices));
    size_t entries = 0;
    for (const off_part &part : body)
        entries += part.faces.faces.size();
    mesh->faces.reserve(entries);
    for (off_part &part : body)
        mesh_take_faces(mesh, &part.faces);
    return true;
}
