// Surpac's text string and DTM files.
#include "loaders/drawings/surpac_loader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "loaders/load_input.h"

namespace {

// A comma-separated field of a line: its text without outer blanks and its column.
struct field {
    std::string text;
    // Counted in bytes from the start of the line to the field's first byte that is not blank.
    int column; // 1-based
};

// The lines of a text file, read whole; false when it cannot be read.
bool read_text(const char *path, std::string *text, load_error *error) {
    if (!load_read_whole(path, text, error)) return false;
    if (text->empty()) return fail_load(error, path, 1, 1, "the file is empty");
    return true;
}

// Binary files hold bytes below 32 other than tabs and line ends within their first
// kilobytes; a text file none.
bool refuse_binary(const char *path, const std::string &text, const char *what, load_error *error) {
    // Looks at no more than the first 4096 bytes, so the cost does not grow with the file. Bytes
    // of 128 and above pass, which leaves accented letters in descriptions alone. The cast to
    // unsigned char matters: where char is signed, such bytes would be negative and count as below
    // 32.
    size_t n = std::min<size_t>(text.size(), 4096);
    for (size_t k = 0; k < n; k++) {
        unsigned char c = (unsigned char)text[k];
        if (c < 32 && c != '\t' && c != '\n' && c != '\r')
            return fail_load(error, path, 1, 1,
                             std::string("a binary Surpac ") + what +
                                 ": this reader takes the text form (save the file as text "
                                 "in Surpac)");
    }
    return true;
}

// The fields of the line from at to its end; at moves to the next line.
bool next_record(const std::string &text, size_t *at, int *line, std::vector<field> *fields) {
    if (*at >= text.size()) return false;
    size_t end = text.find('\n', *at);
    if (end == std::string::npos) end = text.size();
    fields->clear();
    size_t s = *at;
    ++*line;
    while (true) {
        size_t e = text.find(',', s);
        // The search for a comma runs over the whole text, so on the last field it may find one in
        // a later line; it is cut back to this line's end.
        if (e == std::string::npos || e > end) e = end;
        size_t a = s, b = e;
        while (a < b && (text[a] == ' ' || text[a] == '\t'))
            a++;
        while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r'))
            b--;
        // At least one field is pushed even for an empty line, so callers may use fields[0] after
        // every successful call. For "1, 20,3" the fields get columns 1, 4 and 7.
        fields->push_back({text.substr(a, b - a), (int)(a - *at) + 1});
        if (e >= end) break;
        s = e + 1;
    }
    // A record ends in a comma at times: no field after it.
    if (fields->size() > 1 && fields->back().text.empty()) fields->pop_back();
    *at = end + 1;
    return true;
}

// Fails at the end of the text: on the line after the last line end, or just after the
// last byte of a last line without one.
bool fail_at_end(load_error *error, const char *path, const std::string &text,
                 const std::string &message) {
    int line = 1;
    size_t line_start = 0;
    for (size_t k = 0; k < text.size(); k++)
        if (text[k] == '\n') {
            line++;
            line_start = k + 1;
        }
    return fail_load(error, path, line, (int)(text.size() - line_start) + 1, message);
}

// Ends the segment being read: one of a single point (a spot height) is a point of the
// drawing, in its string's group, rather than a string.
void end_segment(drawing *d) {
    // While a string is open, the last entry of starts is its running end and the one before it
    // its first vertex. This must therefore be called with a string open that has begun and not
    // yet been ended.
    size_t first = d->starts[d->starts.size() - 2], end = d->starts.back();
    int group = d->string_group.back();
    // Coordinates, range and group are all taken before drawing_end_string, so the rest of the
    // function does not depend on what that call leaves of the string.
    std::vector<double> spot(d->xyz.begin() + (long)(3 * first), d->xyz.end());
    drawing_end_string(d);
    if (end - first != 1) return;
    d->points.xyz.insert(d->points.xyz.end(), spot.begin(), spot.end());
    d->point_group.push_back(group);
}

// A line of blanks gives a single empty field. A line of commas gives more than one and is not
// blank by this test.
bool is_blank_record(const std::vector<field> &fields) {
    return fields.size() == 1 && fields[0].text.empty();
}

bool whole_number(const std::string &text, long low, long high, long *value) {
    char *stop = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &stop, 10);
    // The range includes both ends. Callers use it to keep a string number within 0 to 32000 and a
    // triangle's corner within the points that exist, so the result needs no further check.
    if (text.empty() || *stop != '\0' || errno == ERANGE || v < low || v > high) return false;
    *value = v;
    return true;
}

bool finite_number(const std::string &text, double *value) {
    char *stop = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &stop);
    if (text.empty() || *stop != '\0' || !std::isfinite(v) || errno == ERANGE) return false;
    *value = v;
    return true;
}

std::string quote(const std::string &text) {
    return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
}

// Any field will do, as the end record of a string file carries END after its zeros and not at the
// front.
bool is_end(const std::vector<field> &fields) {
    for (const field &f : fields)
        if (f.text == "END") return true;
    return false;
}

// The points of a string file (x, y, z each, in file order) and its strings.
bool read_strings(const char *path, drawing *d, std::vector<double> *points, load_error *error) {
    std::string text;
    if (!read_text(path, &text, error)) return false;
    if (!refuse_binary(path, text, "string file", error)) return false;
    size_t at = 0;
    int line = 0;
    std::vector<field> fields;
    next_record(text, &at, &line, &fields); // the header: location, date, purpose, memo
    if (!next_record(text, &at, &line, &fields))
        return fail_at_end(error, path, text, "the file ends before its axis record");
    // Zero can mean "none" because a record numbered 0 is a separator and never opens a segment.
    long open_number = 0;       // the string number of the segment being read, 0 for none
    std::map<long, int> groups; // string number to group
    bool ended = false;
    while (next_record(text, &at, &line, &fields)) {
        if (is_blank_record(fields)) continue;
        long number;
        if (!whole_number(fields[0].text, 0, 32000, &number))
            return fail_load(error, path, line, fields[0].column,
                             "a string number (a whole number from 0 to 32000) was expected, "
                             "not " +
                                 quote(fields[0].text));
        // Handled before the field count is checked, so a separator may be shorter than a point
        // record. The open segment is closed before END is looked for; otherwise the last segment
        // of the file would stay open.
        if (number == 0) {
            if (open_number) end_segment(d);
            open_number = 0;
            if (is_end(fields)) {
                ended = true;
                break;
            }
            continue;
        }
        // The column reported is just past the last field, where the missing one should begin.
        if (fields.size() < 4)
            return fail_load(error, path, line,
                             fields.back().column + (int)fields.back().text.size(),
                             "a string record needs a string number, y, x and z");
        double yxz[3];
        for (int k = 0; k < 3; k++)
            if (!finite_number(fields[(size_t)k + 1].text, &yxz[k]))
                return fail_load(error, path, line, fields[(size_t)k + 1].column,
                                 std::string(k == 0   ? "y"
                                             : k == 1 ? "x"
                                                      : "z") +
                                     " " + quote(fields[(size_t)k + 1].text) +
                                     " is not a finite number");
        // After a separator open_number is 0, so the same number begins a new segment, though in
        // the same group. Two segments of string 5 are thus two strings in one group.
        if (number != open_number) {
            if (open_number) end_segment(d);
            auto known = groups.find(number);
            if (known == groups.end()) {
                // The group is named with the first description of its first record.
                std::string name = "string " + std::to_string(number);
                // String 5 whose first record has the description "toe" is named "string 5: toe".
                // Later descriptions do not change the name, as the number is then found in
                // groups.
                if (fields.size() > 4 && !fields[4].text.empty()) name += ": " + fields[4].text;
                known = groups.emplace(number, drawing_group_index(d, name)).first;
            }
            drawing_begin_string(d, known->second);
            open_number = number;
        }
        // The file gives y before x, so the first two are swapped: "1, 5000, 200, 30" is the point
        // x 200, y 5000, z 30. The points list below must use the same order, or triangles and
        // strings would not lie together.
        drawing_add_vertex(d, yxz[1], yxz[0], yxz[2]);
        points->insert(points->end(), {yxz[1], yxz[0], yxz[2]});
    }
    if (!ended)
        return fail_at_end(error, path, text,
                           "the file ends without its end record (0, 0, 0, 0, END)");
    if (points->empty()) return fail_load(error, path, 1, 1, "the string file holds no points");
    return true;
}

} // namespace

bool load_surpac_strings(const char *path, drawing *out, load_error *error) {
    drawing d;
    d.file = path;
    std::vector<double> points;
    if (!read_strings(path, &d, &points, error)) return false;
    drawing_finish(&d);
    *out = std::move(d);
    return true;
}

// Reads two files: the DTM, whose header names a string file, and then that string file for the
// coordinates. The strings go into a drawing that is dropped; only their points are kept, as
// corners for the triangles. Errors found in the string file are reported under its own path.
bool load_surpac_dtm(const char *path, drawing *out, load_error *error) {
    std::string text;
    if (!read_text(path, &text, error)) return false;
    if (!refuse_binary(path, text, "DTM", error)) return false;
    size_t at = 0;
    int line = 0;
    std::vector<field> fields;
    next_record(text, &at, &line, &fields);
    std::string named = fields.empty() ? "" : fields[0].text;
    if (named.empty()) return fail_load(error, path, 1, 1, "the header names no string file");
    std::string dtm = path, folder;
    size_t slash = dtm.rfind('/');
    if (slash != std::string::npos) folder = dtm.substr(0, slash + 1);
    // A relative name is looked for beside the DTM, not in the working directory: "a/pit.dtm"
    // naming "pit.str" leads to "a/pit.str". The folder keeps its slash and is empty for a path
    // without one.
    std::string string_path = named[0] == '/' ? named : folder + named;
    drawing d;
    d.file = path;
    drawing strings;
    std::vector<double> points;
    if (!read_strings(string_path.c_str(), &strings, &points, error)) return false;
    // At least 1 here, because read_strings fails for a file without points.
    const long point_count = (long)(points.size() / 3);
    std::string base = slash == std::string::npos ? dtm : dtm.substr(slash + 1);
    int group = -1;
    bool ended = false;
    // The string file's points are the triangles' shared vertices.
    drawing_add_face_vertices(&d, points.data(), (size_t)point_count);
    next_record(text, &at, &line, &fields); // the axis record
    while (next_record(text, &at, &line, &fields)) {
        if (is_blank_record(fields)) continue;
        const std::string &head = fields[0].text;
        if (head == "END") {
            ended = true;
            break;
        }
        if (head == "OBJECT") {
            group = drawing_group_index(
                &d, base + " object " + (fields.size() > 1 ? fields[1].text : std::string()));
            continue;
        }
        if (head == "TRISOLATION") continue;
        // Triangles that come before any OBJECT record go into a group named after the DTM file
        // itself.
        if (group < 0) group = drawing_group_index(&d, base);
        if (fields.size() < 4)
            return fail_load(error, path, line, 1,
                             "a triangle record needs its number and three point numbers");
        uint32_t corners[3];
        for (int k = 0; k < 3; k++) {
            const field &f = fields[(size_t)k + 1];
            long p;
            // Point numbers count from 1 and indices from 0: of 10 points, number 1 becomes 0 and
            // number 10 becomes 9, while 0 and 11 are refused here. This relies on the string
            // file's points being the first vertices added to d.
            if (!whole_number(f.text, 1, point_count, &p))
                return fail_load(error, path, line, f.column,
                                 "point " + quote(f.text) + " is not one of the " +
                                     std::to_string(point_count) + " points of " + named);
            corners[k] = (uint32_t)(p - 1);
        }
        drawing_add_indexed_face(&d, corners, 3, group);
    }
    // A missing END is reported ahead of missing triangles, so a file cut short is not described
    // as an empty one.
    if (!ended) return fail_at_end(error, path, text, "the file ends without its END record");
    if (d.faces.face_count == 0) return fail_load(error, path, 1, 1, "the DTM holds no triangles");
    drawing_finish(&d);
    *out = std::move(d);
    return true;
}

bool surpac_recognise(load_input *, const table_options &, load_kind *kind, load_error *) {
    *kind = LOAD_DRAWING;
    return true;
}

bool surpac_load(const std::string &path, load_kind, const table_options &, load_output *out,
                 load_error *error) {
    drawing d;
    // Only the extension tells the two forms apart: whatever is not "dtm" is read as a string
    // file.
    bool dtm = load_extension_of(path) == "dtm";
    if (!(dtm ? load_surpac_dtm(path.c_str(), &d, error)
              : load_surpac_strings(path.c_str(), &d, error)))
        return false;
    out->drawings.push_back(std::move(d));
    return true;
}
