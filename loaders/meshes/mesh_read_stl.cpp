// STL read: binary when the size fits the facet count at byte 80, else text; the facets'
// corners welded where they are the same (mesh_facets.cpp), each facet turned to face the
// side its normal gives, and a binary facet's colour where its attribute word carries one.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "loaders/meshes/mesh_bytes.h"
#include "loaders/meshes/mesh_chunks.h"
#include "loaders/meshes/mesh_facets.h"
#include "loaders/meshes/mesh_read.h"
#include "loaders/meshes/prepass_text.h"

namespace {

// Is the file STL text: "solid" first (after blanks), and no NUL byte in its head? A
// binary file's 80-byte header may begin with "solid" too, but its floats hold NULs.
bool looks_like_text(std::string_view text) {
    size_t k = 0;
    while (k < text.size() &&
           (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\n'))
        k++;
    if (text.compare(k, 5, "solid") != 0) return false;
    const size_t head = text.size() < 1024 ? text.size() : 1024;
    return std::memchr(text.data(), 0, head) == nullptr;
}

uint32_t le32(const char *p) {
    return (uint32_t)(uint8_t)p[0] | (uint32_t)(uint8_t)p[1] << 8 | (uint32_t)(uint8_t)p[2] << 16 |
           (uint32_t)(uint8_t)p[3] << 24;
}

float le_float(const char *p) {
    uint32_t u = le32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The refusal of a file whose facets could not be welded for want of memory.
bool fail_memory(const std::string &file, load_error *error) {
    return fail_load(error, file, 1, 1, "not enough memory to weld the facets' corners");
}

// What a binary file's facets are read with.
struct binary_facets {
    const char *bytes;
    bool materialise;  // "COLOR=" in the header: red in the low bits
    float fallback[3]; // the colour of a facet without one
};

// The colour of a binary facet: its attribute word's, else the file's default.
void facet_colour(const binary_facets *b, const char *facet, float colour[3]) {
    const uint32_t a = (uint32_t)(uint8_t)facet[48] | (uint32_t)(uint8_t)facet[49] << 8;
    for (int c = 0; c < 3; c++)
        colour[c] = b->fallback[c];
    if (a & 0x8000u) {
        float low = (a & 0x1fu) / 31.0f, mid = ((a >> 5) & 0x1fu) / 31.0f,
              high = ((a >> 10) & 0x1fu) / 31.0f;
        colour[0] = b->materialise ? low : high;
        colour[1] = mid;
        colour[2] = b->materialise ? high : low;
    }
}

// Facet f of a binary file.
void binary_facet(const void *context, size_t f, double corners[9], float normal[3],
                  float colour[3]) {
    const binary_facets *b = static_cast<const binary_facets *>(context);
    const char *facet = b->bytes + 84 + 50 * f;
    for (int k = 0; k < 3; k++)
        normal[k] = le_float(facet + 4 * k);
    for (int k = 0; k < 9; k++)
        corners[k] = le_float(facet + 12 + 4 * k);
    facet_colour(b, facet, colour);
}

// Corner k of facet f of a binary file.
void binary_corner(const void *context, size_t f, int k, double point[3], float colour[3]) {
    const binary_facets *b = static_cast<const binary_facets *>(context);
    const char *facet = b->bytes + 84 + 50 * f;
    for (int c = 0; c < 3; c++)
        point[c] = le_float(facet + 12 + 12 * k + 4 * c);
    facet_colour(b, facet, colour);
}

// Binary facets. NOTE: a facet's 16-bit attribute with its top bit set holds a colour of
// five bits each; where the header says "COLOR=" (followed by the default colour's four
// bytes) red is in the low bits and facets without a colour take the default, elsewhere
// blue is in the low bits and facets without one are grey.
bool read_binary(const std::string &file, std::string_view bytes, uint32_t count, mesh_data *mesh,
                 load_error *error) {
    const char *p = bytes.data();
    float fallback[3] = {0.6f, 0.6f, 0.6f};
    bool materialise = false;
    for (size_t k = 0; k + 6 <= 80; k++)
        if (std::memcmp(p + k, "COLOR=", 6) == 0) {
            materialise = true;
            for (int c = 0; c < 3; c++)
                fallback[c] = k + 6 + (size_t)c < 80 ? (uint8_t)p[k + 6 + c] / 255.0f : 0.0f;
            break;
        }
    bool coloured = false;
    for (uint32_t f = 0; f < count && !coloured; f++)
        coloured = (le32(p + 84 + 50 * (size_t)f + 48) & 0x8000u) != 0;
    binary_facets b = {p, materialise, {fallback[0], fallback[1], fallback[2]}};
    facet_source source = {count, coloured, &b, binary_facet, binary_corner};
    return mesh_weld_facets(&source, mesh) || fail_memory(file, error);
}

// One piece of a text file, beginning at a facet (or a solid) line: its vertices and the
// normal of each facet (each three of them), or its first fault.
struct stl_piece {
    std::string_view text;
    int lines = 0;
    std::vector<double> xyz;
    std::vector<float> normals; // per facet
    bool failed = false;
    bool placed = false; // the fault has a line of its own (else it is of the whole file)
    load_error error;
};

// Parses one piece; stops at its first fault.
void parse_piece(const std::string &file, stl_piece *piece) {
    const std::string_view text = piece->text;
    load_error *error = &piece->error;
    // NOTE: a facet of other than three vertices is refused in the words the import
    // library used for it, at 1:1 as before.
    auto wrong_count = [&]() {
        fail_load(error, file, 1, 1,
                  "the STL reader refuses the file: STL: Invalid number of vertices");
        piece->failed = true;
    };
    line_reader r;
    reader_init(&r, text);
    float normal[3] = {0, 0, 0};
    int in_facet = 0; // vertices of the facet so far
    piece->xyz.reserve(text.size() / 90 * 3);
    piece->normals.reserve(text.size() / 90);
    while (next_line(&r)) {
        size_t s, e;
        if (!next_token(&r, false, &s, &e)) continue;
        std::string_view word = text.substr(s, e - s);
        if (word == "vertex") {
            double p[3];
            if (!read_point(file, &r, "vertex", p, nullptr, nullptr, error)) {
                piece->failed = piece->placed = true;
                return;
            }
            piece->xyz.insert(piece->xyz.end(), p, p + 3);
            // NOTE: the vertices come in threes between facet lines (else the piece is
            // refused), so each facet's normal is kept with its first.
            if (in_facet == 0) piece->normals.insert(piece->normals.end(), normal, normal + 3);
            if (++in_facet > 3) return wrong_count();
        } else if (word == "facet" || word == "endsolid" || word == "solid") {
            if (in_facet != 0 && in_facet != 3) return wrong_count();
            in_facet = 0;
            normal[0] = normal[1] = normal[2] = 0;
            size_t ts, te;
            if (word == "facet" && next_token(&r, false, &ts, &te) &&
                text.substr(ts, te - ts) == "normal")
                for (int k = 0; k < 3; k++) {
                    double v = 0;
                    if (next_token(&r, false, &ts, &te) && parse_number(text, ts, te, &v))
                        normal[k] = (float)v;
                    else
                        normal[k] = 0;
                }
        }
    }
    piece->lines = r.line;
    if (in_facet != 0 && in_facet != 3) wrong_count();
}

// What a text file's facets are read from: its pieces, and the number of each one's first.
struct text_facets {
    const std::vector<stl_piece> *pieces;
    std::vector<size_t> first;
};

// Facet f of a text file.
void text_facet(const void *context, size_t f, double corners[9], float normal[3], float *) {
    const text_facets *t = static_cast<const text_facets *>(context);
    size_t p = t->first.size() - 1;
    while (t->first[p] > f)
        p--;
    const stl_piece &piece = (*t->pieces)[p];
    const size_t k = f - t->first[p];
    std::memcpy(corners, &piece.xyz[9 * k], 9 * sizeof(double));
    std::memcpy(normal, &piece.normals[3 * k], 3 * sizeof(float));
}

// Corner k of facet f of a text file.
void text_corner(const void *context, size_t f, int k, double point[3], float *) {
    const text_facets *t = static_cast<const text_facets *>(context);
    size_t p = t->first.size() - 1;
    while (t->first[p] > f)
        p--;
    std::memcpy(point, &(*t->pieces)[p].xyz[9 * (f - t->first[p]) + 3 * (size_t)k],
                3 * sizeof(double));
}

// Is the line at k (its first token) one where a facet's count starts again?
bool starts_facet(std::string_view text, size_t k) {
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' ||
                               text[k] == '\f' || text[k] == '\v'))
        k++;
    for (std::string_view word : {"facet", "solid", "endsolid"})
        if (text.compare(k, word.size(), word) == 0) {
            size_t after = k + word.size();
            if (after >= text.size() || is_blank(text[after]) || text[after] == '\n') return true;
        }
    return false;
}

} // namespace

// STL: binary when the size fits the triangle count at byte 80; else "facet normal" and
// "vertex x y z" lines. A binary file whose size does not fit its count is refused with
// both.
bool mesh_read_stl(const std::string &file, std::string_view text, mesh_data *mesh,
                   load_error *error) {
    if (text.size() >= 84) {
        uint32_t n = le32(text.data() + 80);
        const uint64_t expected = 84 + 50 * (uint64_t)n;
        if (expected == text.size()) return read_binary(file, text, n, mesh, error);
        if (!looks_like_text(text)) {
            const uint64_t whole = (text.size() - 84) / 50;
            return fail_load(
                error, file, 1, 1,
                "a binary STL whose header counts " + std::to_string(n) + " facets is " +
                    std::to_string(expected) + " bytes long, but the file has " +
                    std::to_string(text.size()) +
                    (text.size() < expected
                         ? " (it ends after " + std::to_string(whole) + " whole facets)"
                         : " (room for " + std::to_string(whole) +
                               " facets: the count is wrong, or bytes follow the facets)"));
        }
    } else if (!text.empty() && !looks_like_text(text)) {
        return fail_load(error, file, 1, 1,
                         "a binary STL needs 84 bytes for its header and facet count, but the "
                         "file has " +
                             std::to_string(text.size()));
    }
    // NOTE: a large text file is read in pieces on threads, each beginning at a facet.
    return mesh_read_stl_text_parts(file, text, mesh_part_count(text.size(), 8u << 20), mesh,
                                    error);
}

bool mesh_read_stl_text_parts(const std::string &file, std::string_view text, size_t parts,
                              mesh_data *mesh, load_error *error) {
    std::vector<stl_piece> pieces;
    for (std::string_view t : mesh_cut_parts(text, parts, starts_facet)) {
        pieces.emplace_back();
        pieces.back().text = t;
    }
    mesh_run_parts(pieces.size(), [&](size_t k) { parse_piece(file, &pieces[k]); });
    // The file is read through: its pages go before the record is stitched together.
    mesh_bytes_drop(text);
    // The first fault in file order; then the pieces' facets welded in order.
    int lines = 0;
    for (const stl_piece &piece : pieces) {
        if (piece.failed) {
            *error = piece.error;
            if (piece.placed) error->line += lines;
            return false;
        }
        lines += piece.lines;
    }
    text_facets t;
    t.pieces = &pieces;
    size_t facets = 0;
    for (const stl_piece &piece : pieces) {
        t.first.push_back(facets);
        facets += piece.xyz.size() / 9;
    }
    facet_source source = {facets, false, &t, text_facet, text_corner};
    return mesh_weld_facets(&source, mesh) || fail_memory(file, error);
}
