// GOCAD ASCII objects: triangulated surfaces, polylines and vertex sets.
#include "loaders/drawings/gocad_loader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

#include "loaders/load_input.h"

namespace {

// Stands for a value a vertex does not have: it is the default for no-data markers, for the values
// of plain VRTX records and for columns another object brought in. Being NaN it equals nothing,
// itself included, so test for it with std::isnan and not with ==.
constexpr double MISSING = std::numeric_limits<double>::quiet_NaN();

// The kind decides which records read_object acts on (TRGL for a TSurf, ILINE and SEG for a PLine;
// others are passed over) and which tables of the drawing add_object fills.
enum gocad_kind { GOCAD_TSURF, GOCAD_PLINE, GOCAD_VSET };

// One object as read, before the drawing is made of it.
struct gocad_object {
    gocad_kind kind = GOCAD_TSURF;
    std::string name;
    float rgb[3] = {0, 0, 0};
    int has_colour = 0;
    std::vector<std::string> properties;
    std::vector<double> no_data;            // per property; NaN for none
    bool depth = false;                     // ZPOSITIVE Depth: z grows downwards
    std::vector<double> xyz;                // per vertex
    // Row-major, one row for each vertex in xyz even when its record gave no values, so its size
    // stays xyz.size() / 3 times properties.size(). Vertex v's value k is at v * properties.size()
    // + k.
    std::vector<double> values;             // per vertex x properties
    // Triangles and lines hold indices, not ids: ids are looked up while their record is read, so
    // a vertex must come before the records that name it.
    std::unordered_map<long, size_t> ids;   // vertex id to index
    std::vector<size_t> triangles;          // x 3
    std::vector<std::vector<size_t>> lines; // per ILINE, its strings' vertices, -1 between
};

// A blank-separated token of a line.
struct token {
    std::string text;
    int column;
};

// Cuts the bytes from start up to end into tokens, with 1-based byte columns counted from start.
// In "VRTX 7 1.5" the tokens get columns 1, 6 and 8. A carriage return counts as a blank, so files
// with CRLF line ends give the same tokens. No token is ever empty, which lets callers look at
// text[0] without a check.
void split(const std::string &text, size_t start, size_t end, std::vector<token> *out) {
    out->clear();
    size_t k = start;
    while (k < end) {
        while (k < end && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r'))
            k++;
        size_t s = k;
        while (k < end && text[k] != ' ' && text[k] != '\t' && text[k] != '\r')
            k++;
        if (k > s) out->push_back({text.substr(s, k - s), (int)(s - start) + 1});
    }
}

bool number_of(const std::string &text, double *value) {
    char *stop = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &stop);
    // The whole token must be used up, so "12abc" fails at the "a". "nan" and "inf" are numbers to
    // strtod and are turned away by isfinite; "1e999" overflows and fails as well. The caller's
    // value is left as it was on failure.
    if (text.empty() || *stop != '\0' || !std::isfinite(v) || errno == ERANGE) return false;
    *value = v;
    return true;
}

bool id_of(const std::string &text, long *value) {
    char *stop = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &stop, 10);
    // "12.5" stops at the point and is refused rather than cut to 12. ERANGE catches ids too large
    // for a long, which strtol would otherwise return as the nearest limit, making different ids
    // equal.
    if (text.empty() || *stop != '\0' || errno == ERANGE) return false;
    *value = v;
    return true;
}

std::string quote(const std::string &text) {
    // Text longer than 40 bytes is cut, so that a damaged file with a huge token still gives a
    // short message.
    return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
}

// A header colour: "r g b [a]" in 0 to 1, or "#rrggbb".
bool header_colour(const std::string &value, float rgb[3]) {
    unsigned r, g, b;
    // "#ff8000" gives 1, 128 / 255 (about 0.502) and 0. The size check asks for six characters
    // after the "#". If they are not hexadecimal, the text falls through to the decimal form,
    // which fails on the "#", so rgb is written only on success.
    if (value.size() >= 7 && value[0] == '#' &&
        std::sscanf(value.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
        rgb[0] = (float)r / 255.0f;
        rgb[1] = (float)g / 255.0f;
        rgb[2] = (float)b / 255.0f;
        return true;
    }
    float c[3];
    if (std::sscanf(value.c_str(), "%f %f %f", &c[0], &c[1], &c[2]) != 3) return false;
    // Components outside the range are clamped, not refused: "1.5 0.2 -1" becomes 1, 0.2, 0. A
    // fourth number, if there is one, is not read.
    for (int k = 0; k < 3; k++)
        rgb[k] = std::fmin(1.0f, std::fmax(0.0f, c[k]));
    return true;
}

// A HEADER line "key: value" (a blank may follow the colon).
void header_line(const std::string &line, gocad_object *object) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    std::string key = line.substr(0, colon), value = line.substr(colon + 1);
    auto trim = [](std::string *t) {
        // Braces are stripped along with blanks at the outer ends. When nothing but blanks
        // remains, a is npos and the text is set empty, because substr would throw for that
        // position.
        size_t a = t->find_first_not_of(" \t\r{"), b = t->find_last_not_of(" \t\r}");
        *t = a == std::string::npos ? "" : t->substr(a, b - a + 1);
    };
    trim(&key);
    trim(&value);
    if (key == "name") {
        // Quotes are taken off only as a pair; the size check keeps a value of one lone quote from
        // counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        object->name = value;
    } else if (key == "*solid*color" || key == "*line*color" || key == "*atoms*color" ||
               key == "color") {
        // A colour that cannot be read is no error: the object keeps the colour it had, or none.
        // Of several readable colour keys the last one wins.
        if (header_colour(value, object->rgb)) object->has_colour = 1;
    }
}

// A cursor over the whole text, shared by load_gocad and read_object, so each goes on where the
// other stopped. line, line_start and line_end describe the line last returned by next_line; error
// messages take their line and column from them. The text is not owned and must outlive the
// reader.
struct gocad_reader {
    const char *path;
    const std::string *text;
    size_t at = 0;
    int line = 0;
    size_t line_start = 0, line_end = 0;
};

// Moves the cursor by one line and leaves the line's bounds, without the line feed, in the reader.
// After a last line without a line feed, at ends one past the size of the text, which is why the
// test is >= and not ==. A line feed at the very end opens no further empty line.
bool next_line(gocad_reader *r) {
    if (r->at >= r->text->size()) return false;
    size_t end = r->text->find('\n', r->at);
    if (end == std::string::npos) end = r->text->size();
    r->line_start = r->at;
    r->line_end = end;
    r->line++;
    r->at = end + 1;
    return true;
}

// A vertex record: "VRTX id x y z" or "PVRTX id x y z values...".
bool read_vertex(gocad_reader *r, const std::vector<token> &t, bool with_values, gocad_object *o,
                 load_error *error) {
    long id;
    // Tokens 0 to 4 are the keyword, the id and x, y, z, so property values start at token 5.
    if (t.size() < 5)
        return fail_load(error, r->path, r->line, t[0].column,
                         t[0].text + " needs an id and three coordinates");
    if (!id_of(t[1].text, &id))
        return fail_load(error, r->path, r->line, t[1].column,
                         "vertex id " + quote(t[1].text) + " is not a whole number");
    double xyz[3];
    for (int k = 0; k < 3; k++)
        if (!number_of(t[(size_t)k + 2].text, &xyz[k]))
            return fail_load(error, r->path, r->line, t[(size_t)k + 2].column,
                             "coordinate " + quote(t[(size_t)k + 2].text) +
                                 " is not a finite number");
    // With three properties, a PVRTX line of seven tokens has 7 - 5 = 2 values and fails just past
    // the end of the line. Extra values are ignored. A VRTX record skips this check and gets a row
    // of NaN, which keeps values in step with xyz.
    const size_t width = o->properties.size();
    if (with_values && t.size() < 5 + width)
        return fail_load(error, r->path, r->line, (int)(r->line_end - r->line_start) + 1,
                         "PVRTX " + t[1].text + " has " + std::to_string(t.size() - 5) +
                             " values for " + std::to_string(width) + " properties");
    std::vector<double> values(width, MISSING);
    for (size_t k = 0; with_values && k < width; k++) {
        const token &v = t[5 + k];
        if (!number_of(v.text, &values[k]))
            return fail_load(error, r->path, r->line, v.column,
                             "value " + quote(v.text) + " of " + o->properties[k] +
                                 " is not a finite number");
        // The no-data marker is compared exactly, as both sides come from the same text
        // conversion. A property without a marker holds NaN there, which never compares equal, so
        // its values all stay.
        if (values[k] == o->no_data[k]) values[k] = MISSING;
    }
    // The index must be taken before the coordinates go in: with two vertices stored, xyz holds 6
    // numbers and the new vertex is 6 / 3 = 2. An id used again points to the newer vertex from
    // here on, while records already read keep the index of the older one.
    o->ids[id] = o->xyz.size() / 3;
    // z is negated as the vertex is stored, so ZPOSITIVE affects the vertices that follow it and
    // not those already read.
    o->xyz.insert(o->xyz.end(), {xyz[0], xyz[1], o->depth ? -xyz[2] : xyz[2]});
    o->values.insert(o->values.end(), values.begin(), values.end());
    return true;
}

// The index of the vertex a record names with token k.
bool vertex_ref(gocad_reader *r, const std::vector<token> &t, size_t k, const gocad_object &o,
                size_t *index, load_error *error) {
    long id;
    // found stays at end() for a missing token, for an id that is not a whole number and for an
    // unknown id, so one test covers all three. The message then tells a missing token from a bad
    // one by k.
    auto found = o.ids.end();
    if (k < t.size() && id_of(t[k].text, &id)) found = o.ids.find(id);
    if (found == o.ids.end()) {
        int column = k < t.size() ? t[k].column : (int)(r->line_end - r->line_start) + 1;
        return fail_load(error, r->path, r->line, column,
                         k < t.size() ? t[0].text + " names vertex " + quote(t[k].text) +
                                            ", which the object does not have"
                                      : t[0].text + " needs more vertex ids");
    }
    *index = found->second;
    return true;
}

// One object, from the line after its "GOCAD" line to its END.
bool read_object(gocad_reader *r, gocad_object *o, load_error *error) {
    std::vector<token> t;
    bool in_header = false, in_block = false;
    // Kept because a missing END is noticed only at the end of the file; the error names the
    // object's own "GOCAD" line instead.
    int start_line = r->line;
    while (next_line(r)) {
        const std::string &text = *r->text;
        split(text, r->line_start, r->line_end, &t);
        // The block states are tested before any keyword, so a header or class line that happens
        // to begin with END or VRTX is not taken for a record. Headers are read from the raw line,
        // since splitting into tokens would lose the blanks inside a name.
        if (in_header) {
            std::string line = text.substr(r->line_start, r->line_end - r->line_start);
            if (line.find('}') != std::string::npos) in_header = false;
            // The closing brace may share a line with a last entry, so what stands before it is
            // still read. Without a brace, find gives npos and substr returns the whole line.
            header_line(line.substr(0, line.find('}')), o);
            continue;
        }
        if (in_block) {
            in_block = text.substr(r->line_start, r->line_end - r->line_start).find('}') ==
                       std::string::npos;
            continue;
        }
        if (t.empty() || t[0].text[0] == '#') continue;
        const std::string &key = t[0].text;
        if (key == "END") return true;
        if (key == "HEADER") {
            std::string line = text.substr(r->line_start, r->line_end - r->line_start);
            size_t open = line.find('{');
            if (open == std::string::npos) continue;
            std::string rest = line.substr(open + 1);
            // A header opened and closed on one line, such as "HEADER {name: top}", never enters
            // the header state; its text between the braces is read here.
            if (rest.find('}') == std::string::npos) in_header = true;
            header_line(rest.substr(0, rest.find('}')), o);
        } else if (key == "PROPERTY_CLASS_HEADER") {
            std::string line = text.substr(r->line_start, r->line_end - r->line_start);
            in_block = line.find('{') != std::string::npos && line.find('}') == std::string::npos;
        } else if (key == "PROPERTIES") {
            // NOTE: every vertex carries the object's one list of properties.
            if (!o->xyz.empty())
                return fail_load(error, r->path, r->line, t[0].column,
                                 "PROPERTIES after the object's first vertex");
            o->properties.clear();
            for (size_t k = 1; k < t.size(); k++)
                o->properties.push_back(t[k].text);
            // Resets the markers to one per property. NO_DATA_VALUES fills no more than this many,
            // so it has an effect only after PROPERTIES, and surplus markers are ignored.
            o->no_data.assign(o->properties.size(), MISSING);
        } else if (key == "NO_DATA_VALUES") {
            for (size_t k = 1; k < t.size() && k - 1 < o->no_data.size(); k++)
                if (!number_of(t[k].text, &o->no_data[k - 1]))
                    return fail_load(error, r->path, r->line, t[k].column,
                                     "no-data value " + quote(t[k].text) +
                                         " is not a finite number");
        } else if (key == "ZPOSITIVE") {
            o->depth = t.size() > 1 && t[1].text == "Depth";
        } else if (key == "VRTX" || key == "PVRTX") {
            if (!read_vertex(r, t, key == "PVRTX", o, error)) return false;
        } else if (key == "ATOM" || key == "PATOM") {
            long id;
            size_t of;
            if (t.size() < 3 || !id_of(t[1].text, &id))
                return fail_load(error, r->path, r->line, t.size() > 1 ? t[1].column : 1,
                                 key + " needs an id of its own and the id of a vertex");
            if (!vertex_ref(r, t, 2, *o, &of, error)) return false;
            // An atom becomes a vertex of its own, with its own id and index, at the place of the
            // vertex it names. Its z is copied as stored, already turned over for a depth axis,
            // and must not be negated again.
            o->ids[id] = o->xyz.size() / 3;
            for (int k = 0; k < 3; k++)
                o->xyz.push_back(o->xyz[3 * of + (size_t)k]);
            const size_t width = o->properties.size();
            for (size_t k = 0; k < width; k++)
                o->values.push_back(o->values[of * width + k]);
        } else if (key == "TRGL" && o->kind == GOCAD_TSURF) {
            size_t v[3];
            for (size_t k = 0; k < 3; k++)
                if (!vertex_ref(r, t, k + 1, *o, &v[k], error)) return false;
            o->triangles.insert(o->triangles.end(), {v[0], v[1], v[2]});
        } else if (key == "ILINE" && o->kind == GOCAD_PLINE) {
            o->lines.emplace_back();
        } else if (key == "SEG" && o->kind == GOCAD_PLINE) {
            size_t a, b;
            if (!vertex_ref(r, t, 1, *o, &a, error) || !vertex_ref(r, t, 2, *o, &b, error))
                return false;
            // Segments that come before any ILINE get a line of their own.
            if (o->lines.empty()) o->lines.emplace_back();
            std::vector<size_t> &line = o->lines.back();
            const size_t gap = (size_t)-1;
            // A segment that goes on from the last one extends its string.
            if (line.empty() || line.back() != a) {
                if (!line.empty()) line.push_back(gap);
                line.push_back(a);
            }
            line.push_back(b);
        }
    }
    return fail_load(error, r->path, start_line, 1,
                     "the object begun here has no END before the file ends");
}

// The column k of names, added when new.
size_t column_index(std::vector<std::string> *names, const std::string &name) {
    for (size_t k = 0; k < names->size(); k++)
        if ((*names)[k] == name) return k;
    names->push_back(name);
    return names->size() - 1;
}

// The object's vertex v's values spread over the drawing's columns (NaN where it has
// none).
void spread_values(const gocad_object &o, size_t v, const std::vector<size_t> &to, size_t width,
                   std::vector<double> *out) {
    out->assign(width, MISSING);
    // If the drawing has the column Au and the object has the properties Cu and Au, then to is {1,
    // 0} and the object's values {5, 7} become the row {7, 5}.
    for (size_t k = 0; k < o.properties.size(); k++)
        (*out)[to[k]] = o.values[v * o.properties.size() + k];
}

// Widens a row-major table of rows whose width grew from old to width, NaN in the new
// columns.
void widen(std::vector<double> *table, size_t rows, size_t old_width, size_t width) {
    // Every existing row has to move when the width grows: two rows {4} and {5} widened from 1 to
    // 2 become 4, NaN, 5, NaN. Without rows there is nothing to move.
    if (old_width == width || rows == 0) return;
    std::vector<double> out(rows * width, MISSING);
    for (size_t r = 0; r < rows; r++)
        for (size_t k = 0; k < old_width; k++)
            out[r * width + k] = (*table)[r * old_width + k];
    *table = std::move(out);
}

// Appends a finished object to the drawing in three steps whose order matters: add the new column
// names, widen the rows already there, then add the object's own rows at the full width. Each kind
// has its own tables, so the columns of surfaces, lines and points grow apart from each other.
void add_object(const gocad_object &o, drawing *d) {
    int group = drawing_group_index(d, o.name.empty() ? "unnamed" : o.name);
    drawing_group &g = d->groups[(size_t)group];
    // Objects of the same name fall into one group, and the first of them to bring a colour sets
    // it.
    if (o.has_colour && !g.has_colour) {
        std::copy(o.rgb, o.rgb + 3, g.rgb);
        g.has_colour = 1;
    }
    std::vector<size_t> to;
    std::vector<double> values;
    switch (o.kind) {
    case GOCAD_TSURF: {
        const size_t old = d->face_value_names.size();
        for (const std::string &p : o.properties)
            to.push_back(column_index(&d->face_value_names, p));
        const size_t width = d->face_value_names.size();
        // The row count must be taken before this object's vertices are added, as it counts the
        // rows still laid out at the old width.
        widen(&d->face_values, d->faces.xyz.size() / 3, old, width);
        // The object's vertices once, shared by its triangles.
        const size_t count = o.xyz.size() / 3;
        std::vector<double> all;
        all.reserve(count * width);
        for (size_t v = 0; v < count; v++) {
            spread_values(o, v, to, width, &values);
            all.insert(all.end(), values.begin(), values.end());
        }
        uint32_t first = drawing_add_face_vertices(d, o.xyz.data(), count, all.data());
        for (size_t t = 0; t + 2 < o.triangles.size(); t += 3) {
            uint32_t corners[3];
            for (size_t c = 0; c < 3; c++)
                corners[c] = first + (uint32_t)o.triangles[t + c];
            // Corner indices count from the object's own first vertex, so they are shifted by
            // where its block begins in the drawing: with first at 100, index 2 becomes 102.
            drawing_add_indexed_face(d, corners, 3, group);
        }
        return;
    }
    case GOCAD_PLINE: {
        const size_t old = d->value_names.size();
        for (const std::string &p : o.properties)
            to.push_back(column_index(&d->value_names, p));
        const size_t width = d->value_names.size();
        widen(&d->values, d->xyz.size() / 3, old, width);
        for (const std::vector<size_t> &line : o.lines) {
            drawing_begin_string(d, group);
            for (size_t v : line) {
                // The gap marker must be caught before v is used as an index. It ends one string
                // and begins the next in the same group.
                if (v == (size_t)-1) {
                    drawing_end_string(d);
                    drawing_begin_string(d, group);
                    continue;
                }
                spread_values(o, v, to, width, &values);
                drawing_add_vertex(d, o.xyz[3 * v], o.xyz[3 * v + 1], o.xyz[3 * v + 2],
                                   values.data());
            }
            drawing_end_string(d);
        }
        return;
    }
    case GOCAD_VSET: {
        point_set &p = d->points;
        const size_t old = p.value_names.size();
        for (const std::string &name : o.properties)
            to.push_back(column_index(&p.value_names, name));
        const size_t width = p.value_names.size();
        widen(&p.values, p.xyz.size() / 3, old, width);
        // Coordinates, values and group are appended together, one entry per vertex, so that the
        // three tables stay in step. Atoms were stored as vertices and become points here too.
        for (size_t v = 0; v < o.xyz.size() / 3; v++) {
            p.xyz.insert(p.xyz.end(), &o.xyz[3 * v], &o.xyz[3 * v] + 3);
            spread_values(o, v, to, width, &values);
            p.values.insert(p.values.end(), values.begin(), values.end());
            d->point_group.push_back(group);
        }
        return;
    }
    }
}

} // namespace

// Alternates between finding a "GOCAD" line and handing the reader to read_object, which leaves it
// just after the object's END. The drawing is built in a local and moved to out at the very end,
// so a failure in a late object leaves out unchanged.
bool load_gocad(const char *path, drawing *out, load_error *error) {
    std::string text;
    if (!load_read_whole(path, &text, error)) return false;
    if (text.empty()) return fail_load(error, path, 1, 1, "the file is empty");
    gocad_reader r;
    r.path = path;
    r.text = &text;
    // A UTF-8 byte-order mark before the first header is passed over.
    if (text.compare(0, 3, "\xef\xbb\xbf") == 0) r.at = 3;
    drawing d;
    d.file = path;
    std::vector<token> t;
    int objects = 0;
    while (next_line(&r)) {
        split(text, r.line_start, r.line_end, &t);
        if (t.empty() || t[0].text[0] == '#') continue;
        // Between objects, anything but a blank line, a comment or a new "GOCAD" line with its
        // kind is an error. The object count only chooses between the two messages.
        if (t[0].text != "GOCAD" || t.size() < 2) {
            if (objects == 0)
                return fail_load(error, path, r.line, t[0].column,
                                 "a GOCAD file begins with \"GOCAD TSurf\", \"GOCAD PLine\" "
                                 "or \"GOCAD VSet\", not " +
                                     quote(t[0].text));
            return fail_load(error, path, r.line, t[0].column,
                             "\"GOCAD\" and the kind of the next object were expected, not " +
                                 quote(t[0].text));
        }
        gocad_object o;
        const std::string &kind = t[1].text;
        if (kind == "TSurf")
            o.kind = GOCAD_TSURF;
        else if (kind == "PLine")
            o.kind = GOCAD_PLINE;
        else if (kind == "VSet")
            o.kind = GOCAD_VSET;
        else
            return fail_load(error, path, r.line, t[1].column,
                             "GOCAD " + kind +
                                 " objects are not read (TSurf, PLine and VSet objects are)");
        if (!read_object(&r, &o, error)) return false;
        add_object(o, &d);
        objects++;
    }
    if (objects == 0) return fail_load(error, path, 1, 1, "the file holds no GOCAD object");
    // Objects can be well formed and still add nothing, such as a TSurf with vertices but no TRGL.
    if (drawing_empty(d))
        return fail_load(error, path, 1, 1,
                         "the file's objects hold no triangles, segments or vertices");
    drawing_finish(&d);
    *out = std::move(d);
    return true;
}

// Answers without looking at the input; whether the file really is GOCAD text shows when
// load_gocad reads its first line.
bool gocad_recognise(load_input *, const table_options &, load_kind *kind, load_error *) {
    *kind = LOAD_DRAWING;
    return true;
}

bool gocad_load(const std::string &path, load_kind, const table_options &, load_output *out,
                load_error *error) {
    drawing d;
    // The drawing joins the output only after a full load, so a failed file adds nothing to it.
    if (!load_gocad(path.c_str(), &d, error)) return false;
    out->drawings.push_back(std::move(d));
    return true;
}
