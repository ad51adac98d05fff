// The pass over a text mesh file before the import library reads it: coordinates found
// and checked, face indices checked against the vertex count, and the coordinates
// written again relative to an offset. The pass reads only what it needs of each format
// (vertex records and face indices); faces, normals, colours and everything else are
// the library's to read.
#include "loaders/meshes/mesh_prepass.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// One coordinate in the file: its bytes and the axis it belongs to.
struct coordinate_ref {
    size_t start, end;
    int axis;
    double value;
};

// The walk over lines and their blank-separated tokens.
struct line_reader {
    const std::string *text;
    size_t at; // start of the next line
    size_t line_start;
    size_t line_end; // one past the last byte of the line (before '\n')
    int line;        // 1-based number of the current line
    size_t cursor;   // next byte of the current line to tokenise
};

// A reader before the first line of text.
void reader_init(line_reader *r, const std::string *text) {
    r->text = text;
    r->at = 0;
    r->line = 0;
    r->line_start = r->line_end = r->cursor = 0;
}

// Moves to the next line; false at the end of the text.
bool next_line(line_reader *r) {
    if (r->at >= r->text->size()) return false;
    r->line_start = r->at;
    size_t nl = r->text->find('\n', r->at);
    r->line_end = nl == std::string::npos ? r->text->size() : nl;
    r->at = nl == std::string::npos ? r->text->size() : nl + 1;
    r->cursor = r->line_start;
    r->line++;
    return true;
}

// Blanks between tokens (a carriage return of a CRLF line end among them).
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The next token of the line (stopping at a '#' comment when comments is set); false
// when the line has no more.
bool next_token(line_reader *r, bool comments, size_t *start, size_t *end) {
    const std::string &t = *r->text;
    size_t k = r->cursor;
    while (k < r->line_end && is_blank(t[k]))
        k++;
    if (k >= r->line_end || (comments && t[k] == '#')) {
        r->cursor = r->line_end;
        return false;
    }
    *start = k;
    while (k < r->line_end && !is_blank(t[k]) && !(comments && t[k] == '#'))
        k++;
    *end = k;
    r->cursor = k;
    return true;
}

// 1-based column of a byte of the current line.
int column_of(const line_reader *r, size_t offset) {
    return (int)(offset - r->line_start) + 1;
}

// A whole token as a finite number (a leading '+' allowed).
bool parse_number(const std::string &text, size_t start, size_t end, double *value) {
    const char *first = text.data() + start, *last = text.data() + end;
    if (first < last && *first == '+') first++;
    auto result = std::from_chars(first, last, *value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(*value);
}

// A whole token as an integer.
bool parse_integer(const std::string &text, size_t start, size_t end, long *value) {
    const char *first = text.data() + start, *last = text.data() + end;
    if (first < last && *first == '+') first++;
    auto result = std::from_chars(first, last, *value);
    return result.ec == std::errc() && result.ptr == last;
}

// A token as messages quote it, cut after 40 bytes.
std::string token_text(const std::string &text, size_t start, size_t end) {
    std::string t = text.substr(start, end - start);
    if (t.size() > 40) t = t.substr(0, 40) + "...";
    return t;
}

bool fail_at(load_error *error, const std::string &file, const line_reader *r, size_t offset,
             const std::string &message) {
    return fail_load(error, file, r->line, column_of(r, offset), message);
}

// Fails at the end of the text: the line after the last line end, column 1, or just
// after the last byte of a last line that has no line end.
bool fail_at_end(load_error *error, const std::string &file, const std::string &text,
                 const std::string &message) {
    int line = 1;
    size_t line_start = 0;
    for (size_t k = 0; k < text.size(); k++)
        if (text[k] == '\n') {
            line++;
            line_start = k + 1;
        }
    return fail_load(error, file, line, (int)(text.size() - line_start) + 1, message);
}

// A coordinate the library can hold: it keeps single-precision floats, so a finite
// double beyond their range would reach it as infinity. A coordinate within the range
// stays within it once moved by the offset (the middle of the values' own range).
bool coordinate_in_range(double value) {
    return std::fabs(value) <= (double)FLT_MAX;
}

// The refusal of a coordinate past the library's floats, what naming the record.
std::string too_large_message(const std::string &what, const std::string &token) {
    return (what.empty() ? std::string() : what + " ") + "coordinate \"" + token +
           "\" is too large (the reader keeps single-precision floats, at most 3.4e38)";
}

// Reads three coordinates from the rest of the line into refs.
bool read_coordinates(const std::string &file, line_reader *r, const char *what,
                      std::vector<coordinate_ref> *refs, load_error *error) {
    const std::string &t = *r->text;
    for (int axis = 0; axis < 3; axis++) {
        size_t s, e;
        if (!next_token(r, true, &s, &e))
            return fail_at(error, file, r, r->line_end,
                           std::string(what) + " has " + std::to_string(axis) +
                               " coordinates, needs 3");
        double v;
        if (!parse_number(t, s, e, &v))
            return fail_at(error, file, r, s,
                           std::string(what) + " coordinate \"" + token_text(t, s, e) +
                               "\" is not a number");
        if (!coordinate_in_range(v))
            return fail_at(error, file, r, s, too_large_message(what, token_text(t, s, e)));
        refs->push_back({s, e, axis, v});
    }
    return true;
}

// A vertex number as messages give it: whole numbers as they are, any other in short.
std::string index_text(double index) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.15g", index);
    return shown;
}

// A face corner's vertex that must lie in 0 .. count - 1 (0-based formats). The index
// is a double, so that a list item of any size is checked without a conversion.
bool check_index(const std::string &file, const line_reader *r, size_t s, size_t e, double index,
                 long count, load_error *error) {
    if (!(index >= 0 && index < (double)count))
        return fail_at(error, file, r, s,
                       "face corner \"" + token_text(*r->text, s, e) + "\" names vertex " +
                           index_text(index) + ", but the file has " + std::to_string(count) +
                           " vertices (counted from 0)");
    return true;
}

// OBJ: "v x y z ..." records; "f", "l" and "p" corners "v", "v/t", "v//n", "v/t/n"
// counted from 1, or from the end when negative.
bool prepass_obj(const std::string &file, const std::string &text,
                 std::vector<coordinate_ref> *refs, long *vertices, load_error *error) {
    struct pending {
        long index;
        int line, column;
        std::string token;
    };
    std::vector<pending> forward; // corners that name a vertex not yet defined
    line_reader r;
    reader_init(&r, &text);
    long count = 0;
    while (next_line(&r)) {
        size_t s, e;
        if (!next_token(&r, true, &s, &e)) continue;
        std::string_view keyword(text.data() + s, e - s);
        if (keyword == "v") {
            if (!read_coordinates(file, &r, "vertex", refs, error)) return false;
            count++;
        } else if (keyword == "f" || keyword == "l" || keyword == "p") {
            size_t keyword_at = s;
            int corners = 0;
            size_t cs, ce;
            while (next_token(&r, true, &cs, &ce)) {
                size_t slash = cs;
                while (slash < ce && text[slash] != '/')
                    slash++;
                long index;
                if (!parse_integer(text, cs, slash, &index))
                    return fail_at(error, file, &r, cs,
                                   "face corner \"" + token_text(text, cs, ce) +
                                       "\" is not a vertex number");
                if (index == 0)
                    return fail_at(error, file, &r, cs,
                                   "face corner \"" + token_text(text, cs, ce) +
                                       "\" names vertex 0; OBJ counts vertices from 1");
                if (index < 0 && count + index < 0)
                    return fail_at(error, file, &r, cs,
                                   "face corner \"" + token_text(text, cs, ce) +
                                       "\" reaches back past the first vertex (" +
                                       std::to_string(count) + " defined so far)");
                if (index > count)
                    forward.push_back({index, r.line, column_of(&r, cs), token_text(text, cs, ce)});
                corners++;
            }
            if (keyword == "f" && corners < 3)
                return fail_at(error, file, &r, keyword_at,
                               "a face needs at least 3 corners, this one has " +
                                   std::to_string(corners));
            if (corners == 0)
                return fail_at(error, file, &r, keyword_at,
                               std::string(keyword) + " record without vertices");
        }
    }
    for (const pending &p : forward)
        if (p.index > count)
            return fail_load(error, file, p.line, p.column,
                             "face corner \"" + p.token + "\" names vertex " +
                                 std::to_string(p.index) + ", but the file has " +
                                 std::to_string(count) + " vertices");
    *vertices = count;
    return true;
}

// The next line that has a token; false at the end of the text.
bool next_filled_line(line_reader *r, size_t *s, size_t *e) {
    while (next_line(r))
        if (next_token(r, true, s, e)) return true;
    return false;
}

// OFF: a header word ending in "OFF", the counts (vertices, faces, edges), the vertex
// lines (x y z first), then the face lines (n, then n indices from 0).
bool prepass_off(const std::string &file, const std::string &text,
                 std::vector<coordinate_ref> *refs, long *vertices, load_error *error) {
    line_reader r;
    reader_init(&r, &text);
    size_t s, e;
    if (!next_filled_line(&r, &s, &e))
        return fail_load(error, file, 1, 1, "the file holds no OFF header");
    std::string word = text.substr(s, e - s);
    if (word.size() < 3 || word.compare(word.size() - 3, 3, "OFF") != 0)
        return fail_at(error, file, &r, s,
                       "\"" + token_text(text, s, e) + "\" is not an OFF header");
    if (word.find('4') != std::string::npos || word.find('n') != std::string::npos)
        return fail_at(error, file, &r, s, "only three-dimensional OFF files are read");
    long counts[3] = {0, 0, 0};
    int have = 0;
    size_t ts, te;
    if (next_token(&r, true, &ts, &te)) {
        if (std::string_view(text.data() + ts, te - ts) == "BINARY")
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
    for (long v = 0; v < counts[0]; v++) {
        if (!next_filled_line(&r, &s, &e))
            return fail_at_end(error, file, text,
                               "the header announces " + std::to_string(counts[0]) +
                                   " vertices, the file ends after " + std::to_string(v));
        r.cursor = s;
        if (!read_coordinates(file, &r, "vertex", refs, error)) return false;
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
        }
    }
    *vertices = counts[0];
    return true;
}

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

// Bytes of a PLY scalar type, 0 for a name that is none.
int ply_type_bytes(const std::string &type) {
    if (type == "char" || type == "uchar" || type == "int8" || type == "uint8") return 1;
    if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
    if (type == "int" || type == "uint" || type == "int32" || type == "uint32" || type == "float" ||
        type == "float32")
        return 4;
    if (type == "double" || type == "float64") return 8;
    return 0;
}

// The value of a binary PLY scalar at p, in the file's byte order.
double ply_read(const char *p, const std::string &type, bool big_endian) {
    unsigned char b[8];
    int n = ply_type_bytes(type);
    for (int k = 0; k < n; k++)
        b[k] = (unsigned char)p[big_endian ? n - 1 - k : k];
    if (type == "float" || type == "float32") {
        float f;
        std::memcpy(&f, b, 4);
        return f;
    }
    if (type == "double" || type == "float64") {
        double d;
        std::memcpy(&d, b, 8);
        return d;
    }
    uint64_t u = 0;
    for (int k = n - 1; k >= 0; k--)
        u = u << 8 | b[k];
    bool is_signed = type == "char" || type == "int8" || type == "short" || type == "int16" ||
                     type == "int" || type == "int32";
    if (is_signed && n < 8 && (u >> (8 * n - 1)) & 1)
        return (double)((int64_t)u - ((int64_t)1 << (8 * n)));
    return (double)u;
}

// A double written back at p in the file's byte order.
void ply_write_double(char *p, double value, bool big_endian) {
    unsigned char b[8];
    std::memcpy(b, &value, 8);
    for (int k = 0; k < 8; k++)
        p[big_endian ? 7 - k : k] = (char)b[k];
}

// Binary PLY from body on: every record walked by its properties' sizes, face indices
// checked against the vertex count (the place is a byte, given in the message, since a
// binary file has no lines), and double-precision x, y, z moved by a whole-metre offset
// in place when they are large, so that the library's floats hold small numbers. Float
// coordinates are single precision in the file itself and are left as they are.
bool prepass_binary_ply(const std::string &file, std::string *text, size_t body,
                        const std::vector<ply_element> &elements, bool big_endian,
                        long vertex_count, double offset[3], int *rewritten, load_error *error) {
    std::vector<size_t> at[3]; // where each double coordinate lies
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool seen = false;
    size_t pos = body;
    const size_t size = text->size();
    for (const ply_element &el : elements) {
        for (long row = 0; row < el.count; row++) {
            for (const ply_property &p : el.properties) {
                int bytes = ply_type_bytes(p.type);
                if (bytes == 0)
                    return fail_load(error, file, 1, 1,
                                     "property \"" + p.name + "\" has an unknown type \"" + p.type +
                                         "\"");
                if (!p.list) {
                    if (pos + (size_t)bytes > size) goto cut;
                    int axis = el.name != "vertex" ? -1
                               : p.name == "x"     ? 0
                               : p.name == "y"     ? 1
                               : p.name == "z"     ? 2
                                                   : -1;
                    bool floating = p.type == "float" || p.type == "float32" || bytes == 8;
                    double v = axis >= 0 && floating
                                   ? ply_read(text->data() + pos, p.type, big_endian)
                                   : 0;
                    if (!std::isfinite(v))
                        return fail_load(error, file, 1, 1,
                                         "vertex " + std::to_string(row) + " has a " + p.name +
                                             " that is not a number (byte " + std::to_string(pos) +
                                             ")");
                    if (!coordinate_in_range(v))
                        return fail_load(error, file, 1, 1,
                                         "vertex " + std::to_string(row) + " has a " + p.name +
                                             " too large for the reader's single-precision "
                                             "floats (byte " +
                                             std::to_string(pos) + ")");
                    if (axis >= 0 && bytes == 8) {
                        at[axis].push_back(pos);
                        if (!seen || v < lo[axis]) lo[axis] = v;
                        if (!seen || v > hi[axis]) hi[axis] = v;
                        if (axis == 2) seen = true;
                    }
                    pos += (size_t)bytes;
                    continue;
                }
                int count_bytes = ply_type_bytes(p.count_type);
                if (count_bytes == 0)
                    return fail_load(error, file, 1, 1,
                                     "list \"" + p.name + "\" has an unknown count type \"" +
                                         p.count_type + "\"");
                if (pos + (size_t)count_bytes > size) goto cut;
                double items = ply_read(text->data() + pos, p.count_type, big_endian);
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
                bool indices =
                    el.name == "face" && (p.name == "vertex_indices" || p.name == "vertex_index");
                for (long k = 0; k < (long)items; k++, pos += (size_t)bytes) {
                    if (!indices) continue;
                    double index = ply_read(text->data() + pos, p.type, big_endian);
                    if (!(index >= 0 && index < (double)vertex_count))
                        return fail_load(
                            error, file, 1, 1,
                            "face " + std::to_string(row) + " names vertex " + index_text(index) +
                                ", but the file has " + std::to_string(vertex_count) +
                                " vertices (counted from 0; byte " + std::to_string(pos) + ")");
                }
            }
        }
    }
    {
        bool large = false;
        for (int k = 0; k < 3; k++) {
            if (std::fabs(lo[k]) > MESH_SMALL_COORDINATE ||
                std::fabs(hi[k]) > MESH_SMALL_COORDINATE)
                large = true;
            offset[k] = at[k].empty() ? 0 : std::round((lo[k] + hi[k]) * 0.5);
        }
        if (!large) {
            offset[0] = offset[1] = offset[2] = 0;
            return true;
        }
        for (int k = 0; k < 3; k++)
            for (size_t p : at[k])
                ply_write_double(&(*text)[p],
                                 ply_read(text->data() + p, "double", big_endian) - offset[k],
                                 big_endian);
        *rewritten = 1;
        return true;
    }
cut:
    return fail_load(error, file, 1, 1,
                     "the file ends before the records its header announces (byte " +
                         std::to_string(pos) + ")");
}

// ASCII PLY: the header's elements and properties, then the element lines in order; the
// vertex element's x, y, z are the coordinates, the face element's vertex_indices (or
// vertex_index) lists are checked against the vertex count. Binary PLY goes to
// prepass_binary_ply, which may move its coordinates in place (then offset and
// rewritten are set).
bool prepass_ply(const std::string &file, std::string *text_in, std::vector<coordinate_ref> *refs,
                 long *vertices, double offset[3], int *rewritten, load_error *error) {
    std::string &text = *text_in;
    line_reader r;
    reader_init(&r, &text);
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
            rest.push_back(text.substr(ts, te - ts));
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
    for (const ply_element &el : elements)
        if (el.name == "vertex") vertex_count = el.count;
    *vertices = vertex_count;
    if (!ascii)
        return prepass_binary_ply(file, text_in, r.at, elements, big_endian, vertex_count, offset,
                                  rewritten, error);
    for (const ply_element &el : elements) {
        int axis_of[64];
        int n = (int)el.properties.size();
        for (int p = 0; p < n && p < 64; p++) {
            const std::string &name = el.properties[p].name;
            axis_of[p] = el.name != "vertex" ? -1
                         : name == "x"       ? 0
                         : name == "y"       ? 1
                         : name == "z"       ? 2
                                             : -1;
            if (el.name == "face" && (name == "vertex_indices" || name == "vertex_index"))
                axis_of[p] = 3;
        }
        for (long row = 0; row < el.count; row++) {
            if (!next_filled_line(&r, &s, &e))
                return fail_at_end(error, file, text,
                                   "the header announces " + std::to_string(el.count) + " " +
                                       el.name + " records, the file ends after " +
                                       std::to_string(row));
            r.cursor = s;
            for (int p = 0; p < n; p++) {
                size_t ts, te;
                if (!next_token(&r, false, &ts, &te))
                    return fail_at(error, file, &r, r.line_end,
                                   el.name + " record ends before property \"" +
                                       el.properties[p].name + "\"");
                int role = p < 64 ? axis_of[p] : -1;
                if (!el.properties[p].list) {
                    double v;
                    if (!parse_number(text, ts, te, &v))
                        return fail_at(error, file, &r, ts,
                                       "\"" + token_text(text, ts, te) + "\" is not a number");
                    if (role >= 0 && role < 3 && !coordinate_in_range(v))
                        return fail_at(error, file, &r, ts,
                                       too_large_message("vertex", token_text(text, ts, te)));
                    if (role >= 0 && role < 3) refs->push_back({ts, te, role, v});
                    continue;
                }
                long items;
                if (!parse_integer(text, ts, te, &items) || items < 0)
                    return fail_at(error, file, &r, ts,
                                   "list length \"" + token_text(text, ts, te) +
                                       "\" is not a whole number");
                for (long k = 0; k < items; k++) {
                    size_t is, ie;
                    if (!next_token(&r, false, &is, &ie))
                        return fail_at(error, file, &r, r.line_end,
                                       "the list announces " + std::to_string(items) +
                                           " items, the line has " + std::to_string(k));
                    double v;
                    if (!parse_number(text, is, ie, &v))
                        return fail_at(error, file, &r, is,
                                       "\"" + token_text(text, is, ie) + "\" is not a number");
                    if (role == 3 && !check_index(file, &r, is, ie, v, vertex_count, error))
                        return false;
                }
            }
        }
    }
    return true;
}

// STL: binary when the size fits the triangle count at byte 80; else "vertex x y z".
bool prepass_stl(const std::string &file, const std::string &text,
                 std::vector<coordinate_ref> *refs, long *vertices, load_error *error) {
    if (text.size() >= 84) {
        uint32_t n = (uint32_t)(uint8_t)text[80] | (uint32_t)(uint8_t)text[81] << 8 |
                     (uint32_t)(uint8_t)text[82] << 16 | (uint32_t)(uint8_t)text[83] << 24;
        if (84 + 50 * (uint64_t)n == text.size()) {
            *vertices = -1;
            return true;
        }
    }
    line_reader r;
    reader_init(&r, &text);
    long count = 0;
    while (next_line(&r)) {
        size_t s, e;
        if (!next_token(&r, false, &s, &e)) continue;
        if (std::string_view(text.data() + s, e - s) != "vertex") continue;
        if (!read_coordinates(file, &r, "vertex", refs, error)) return false;
        count++;
    }
    *vertices = count;
    return true;
}

// DXF (text): group-code and value lines in pairs. Points of the entities the library
// reads (3DFACE corners, VERTEX, LINE ends, INSERT and BLOCK base points) are the
// coordinates, in the ENTITIES and BLOCKS sections only.
bool prepass_dxf(const std::string &file, const std::string &text,
                 std::vector<coordinate_ref> *refs, long *vertices, load_error *error) {
    if (text.compare(0, 18, "AutoCAD Binary DXF") == 0) {
        *vertices = -1;
        return true;
    }
    line_reader r;
    reader_init(&r, &text);
    std::string section, entity;
    bool next_is_section_name = false;
    long count = 0;
    // NOTE: an entity's points wait for its end: a VERTEX whose flags (code 70) say it
    // is a face record of a polyface mesh has no position of its own (its 10/20/30 are
    // zeros) and must neither be moved nor widen the box.
    std::vector<coordinate_ref> pending;
    long flags = 0;
    auto flush = [&]() {
        bool face_record = entity == "VERTEX" && (flags & 128) && !(flags & 64);
        if (!face_record)
            for (const coordinate_ref &ref : pending) {
                refs->push_back(ref);
                if (ref.axis == 0) count++;
            }
        pending.clear();
        flags = 0;
    };
    while (next_line(&r)) {
        size_t s, e;
        bool has = next_token(&r, false, &s, &e);
        long code;
        if (!has || !parse_integer(text, s, e, &code))
            return fail_load(error, file, r.line, has ? column_of(&r, s) : 1,
                             "a group code (a whole number) was expected");
        int code_line = r.line;
        if (!next_line(&r))
            return fail_load(error, file, code_line, 1, "group code without a value line");
        size_t vs = r.line_start, ve = r.line_end;
        while (vs < ve && is_blank(text[vs]))
            vs++;
        while (ve > vs && is_blank(text[ve - 1]))
            ve--;
        std::string_view value(text.data() + vs, ve - vs);
        if (code == 0) {
            flush();
            entity = std::string(value);
            if (value == "SECTION") next_is_section_name = true;
            if (value == "ENDSEC") section.clear();
            continue;
        }
        if (code == 2 && next_is_section_name) {
            section = std::string(value);
            next_is_section_name = false;
            continue;
        }
        if (section != "ENTITIES" && section != "BLOCKS") continue;
        if (code == 70) parse_integer(text, vs, ve, &flags);
        if (code < 10 || code > 38 || code % 10 > 8 || code / 10 > 3) continue;
        int point = (int)(code % 10), axis = (int)(code / 10) - 1;
        bool wanted =
            (entity == "3DFACE" && point <= 3) || (entity == "LINE" && point <= 1) ||
            ((entity == "VERTEX" || entity == "INSERT" || entity == "BLOCK") && point == 0);
        if (!wanted) continue;
        double v;
        if (!parse_number(text, vs, ve, &v))
            return fail_load(error, file, r.line, (int)(vs - r.line_start) + 1,
                             "coordinate \"" + token_text(text, vs, ve) + "\" is not a number");
        if (!coordinate_in_range(v))
            return fail_load(error, file, r.line, (int)(vs - r.line_start) + 1,
                             too_large_message("", token_text(text, vs, ve)));
        pending.push_back({vs, ve, axis, v});
    }
    flush();
    *vertices = count;
    return true;
}

} // namespace

// Finds the coordinates, picks the offset, writes the copy.
bool mesh_prepass(const std::string &file, mesh_format format, std::string bytes,
                  mesh_prepass_result *result, load_error *error) {
    result->offset[0] = result->offset[1] = result->offset[2] = 0;
    result->rewritten = 0;
    result->vertices = -1;
    std::vector<coordinate_ref> refs;
    bool ok = true;
    switch (format) {
    case MESH_OBJ:
        ok = prepass_obj(file, bytes, &refs, &result->vertices, error);
        break;
    case MESH_OFF:
        ok = prepass_off(file, bytes, &refs, &result->vertices, error);
        break;
    case MESH_PLY:
        ok = prepass_ply(file, &bytes, &refs, &result->vertices, result->offset, &result->rewritten,
                         error);
        if (ok && result->rewritten) {
            result->text = std::move(bytes);
            return true;
        }
        break;
    case MESH_STL:
        ok = prepass_stl(file, bytes, &refs, &result->vertices, error);
        break;
    case MESH_DXF:
        ok = prepass_dxf(file, bytes, &refs, &result->vertices, error);
        break;
    default:
        break;
    }
    if (!ok) return false;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool seen[3] = {false, false, false};
    for (const coordinate_ref &ref : refs) {
        if (!seen[ref.axis] || ref.value < lo[ref.axis]) lo[ref.axis] = ref.value;
        if (!seen[ref.axis] || ref.value > hi[ref.axis]) hi[ref.axis] = ref.value;
        seen[ref.axis] = true;
    }
    bool large = false;
    for (int k = 0; k < 3; k++) {
        if (std::fabs(lo[k]) > MESH_SMALL_COORDINATE || std::fabs(hi[k]) > MESH_SMALL_COORDINATE)
            large = true;
        // NOTE: a whole-metre offset is exact in a double, and the copy's numbers are
        // then the file's own minus a round number.
        result->offset[k] = std::round((lo[k] + hi[k]) * 0.5);
    }
    if (!large) {
        result->offset[0] = result->offset[1] = result->offset[2] = 0;
        result->text = std::move(bytes);
        return true;
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    size_t copied = 0;
    char number[64];
    for (const coordinate_ref &ref : refs) {
        out.append(bytes, copied, ref.start - copied);
        // NOTE: the shortest text that reads back as the same float: the library keeps
        // floats, so nothing finer would survive it.
        float local = (float)(ref.value - result->offset[ref.axis]);
        auto written = std::to_chars(number, number + sizeof number, local);
        out.append(number, (size_t)(written.ptr - number));
        copied = ref.end;
    }
    out.append(bytes, copied, std::string::npos);
    result->text = std::move(out);
    result->rewritten = 1;
    return true;
}
