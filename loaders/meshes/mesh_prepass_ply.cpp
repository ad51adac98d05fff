// The PLY pre-pass: the header read and checked, then the records, text or binary;
// binary doubles are moved in place.
#include "loaders/meshes/prepass_text.h"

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
    unsigned char b[8];
    const int n = type.bytes;
    if (big_endian)
        for (int k = 0; k < n; k++)
            b[k] = (unsigned char)p[n - 1 - k];
    else
        std::memcpy(b, p, (size_t)n);
    if (type.kind == PLY_FLOAT) {
        float f;
        std::memcpy(&f, b, 4);
        return f;
    }
    if (type.kind == PLY_DOUBLE) {
        double d;
        std::memcpy(&d, b, 8);
        return d;
    }
    uint64_t u = 0;
    for (int k = n - 1; k >= 0; k--)
        u = u << 8 | b[k];
    if (type.kind == PLY_SIGNED && (u >> (8 * n - 1)) & 1)
        return (double)((int64_t)u - ((int64_t)1 << (8 * n)));
    return (double)u;
}

// A property as the binary walk uses it: its types and role decided once.
struct ply_walk_property {
    const ply_property *property;
    ply_scalar type, count_type;
    int axis;     // 0, 1, 2 for a vertex's x, y, z; -1 otherwise
    bool indices; // a face's vertex list
};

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
    const ply_scalar as_double = {PLY_DOUBLE, 8};
    std::vector<ply_walk_property> walk;
    for (const ply_element &el : elements) {
        walk.clear();
        for (const ply_property &p : el.properties) {
            ply_walk_property w;
            w.property = &p;
            w.type = ply_scalar_of(p.type);
            w.count_type = p.list ? ply_scalar_of(p.count_type) : ply_scalar{PLY_NONE, 0};
            w.axis = el.name != "vertex" || p.list ? -1
                     : p.name == "x"               ? 0
                     : p.name == "y"               ? 1
                     : p.name == "z"               ? 2
                                                   : -1;
            w.indices =
                el.name == "face" && (p.name == "vertex_indices" || p.name == "vertex_index");
            walk.push_back(w);
        }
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
                    int axis = w.axis;
                    bool floating = w.type.kind == PLY_FLOAT || w.type.kind == PLY_DOUBLE;
                    double v = axis >= 0 && floating
                                   ? ply_read(text->data() + pos, w.type, big_endian)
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
                int count_bytes = w.count_type.bytes;
                if (count_bytes == 0)
                    return fail_load(error, file, 1, 1,
                                     "list \"" + p.name + "\" has an unknown count type \"" +
                                         p.count_type + "\"");
                if (pos + (size_t)count_bytes > size) goto cut;
                double items = ply_read(text->data() + pos, w.count_type, big_endian);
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
                if (!w.indices) {
                    pos += (size_t)items * (size_t)bytes;
                    continue;
                }
                for (long k = 0; k < (long)items; k++, pos += (size_t)bytes) {
                    double index = ply_read(text->data() + pos, w.type, big_endian);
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
                                 ply_read(text->data() + p, as_double, big_endian) - offset[k],
                                 big_endian);
        *rewritten = 1;
        return true;
    }
cut:
    return fail_load(error, file, 1, 1,
                     "the file ends before the records its header announces (byte " +
                         std::to_string(pos) + ")");
}

} // namespace

// ASCII PLY: the header's elements and properties, then the element lines in order; the
// vertex element's x, y, z are the coordinates, the face element's vertex_indices (or
// vertex_index) lists are checked against the vertex count. Binary PLY goes to
// prepass_binary_ply, which may move its coordinates in place (then offset and
// rewritten are set).
bool mesh_prepass_ply(const std::string &file, std::string *bytes, mesh_prepass_found *found,
                      load_error *error) {
    std::string *text_in = bytes;
    std::vector<coordinate_ref> *refs = &found->refs;
    long *vertices = &found->vertices;
    double *offset = found->offset;
    int *rewritten = &found->rewritten;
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
