// OFF read: the header word (OFF, with C for vertex colours and N for normals before it),
// the counts, the vertex lines, and every face's corners checked against the vertex
// count.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "loaders/meshes/mesh_read.h"
#include "loaders/meshes/prepass_text.h"

// OFF: a header word ending in "OFF", the counts (vertices, faces, edges), the vertex
// lines (x y z, then nx ny nz for NOFF and r g b [a] for COFF), then the face lines (n,
// then n indices from 0; a colour after them is left).
bool mesh_read_off(const std::string &file, std::string_view text, mesh_data *mesh,
                   load_error *error) {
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
    const bool with_normals = prefix.find('N') != std::string::npos;
    const bool with_colours = prefix.find('C') != std::string::npos;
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
    // NOTE: room for no more vertices and faces than the rest of the file could hold.
    const size_t left = (text.size() - r.at) / 2;
    mesh->xyz.reserve(3 * std::min((size_t)counts[0], left));
    if (with_normals) mesh->normals.reserve(3 * std::min((size_t)counts[0], left));
    if (with_colours) mesh->colours.reserve(3 * std::min((size_t)counts[0], left));
    mesh->faces.reserve(std::min(4 * (size_t)counts[1], left));
    // The numbers after a vertex's point: what is missing or no number is 0.
    auto read_extra = [&](int n, float *out) {
        for (int k = 0; k < n; k++) {
            double v = 0;
            size_t xs, xe;
            if (next_token(&r, true, &xs, &xe) && !parse_number(text, xs, xe, &v)) v = 0;
            out[k] = (float)v;
        }
    };
    for (long v = 0; v < counts[0]; v++) {
        if (!next_filled_line(&r, &s, &e))
            return fail_at_end(error, file, text,
                               "the header announces " + std::to_string(counts[0]) +
                                   " vertices, the file ends after " + std::to_string(v));
        r.cursor = s;
        double p[3];
        if (!read_point(file, &r, "vertex", p, nullptr, nullptr, error)) return false;
        mesh->xyz.insert(mesh->xyz.end(), p, p + 3);
        if (with_normals) {
            float n[3];
            read_extra(3, n);
            // A normal with a part past a float is none, made again from the faces.
            if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]))
                n[0] = n[1] = n[2] = 0;
            mesh->normals.insert(mesh->normals.end(), n, n + 3);
        }
        if (with_colours) {
            float c[3];
            read_extra(3, c);
            mesh->colours.insert(mesh->colours.end(), c, c + 3);
        }
    }
    for (long f = 0; f < counts[1]; f++) {
        if (!next_filled_line(&r, &s, &e))
            return fail_at_end(error, file, text,
                               "the header announces " + std::to_string(counts[1]) +
                                   " faces, the file ends after " + std::to_string(f));
        long n;
        if (!parse_integer(text, s, e, &n) || n < 1)
            return fail_at(error, file, &r, s,
                           "face corner count \"" + token_text(text, s, e) + "\" is not above 0");
        const size_t face_at = mesh->faces.size();
        mesh->faces.push_back((uint32_t)n);
        for (long k = 0; k < n; k++) {
            if (!next_token(&r, true, &ts, &te))
                return fail_at(error, file, &r, r.line_end,
                               "the face announces " + std::to_string(n) +
                                   " corners, the line has " + std::to_string(k));
            long index;
            if (!parse_integer(text, ts, te, &index))
                return fail_at(error, file, &r, ts,
                               "face corner \"" + token_text(text, ts, te) +
                                   "\" is not a vertex number");
            if (!check_index(file, &r, ts, te, (double)index, counts[0], error)) return false;
            mesh->faces.push_back((uint32_t)index);
        }
        mesh_add_face_count(mesh, mesh->faces[face_at]);
    }
    return true;
}
