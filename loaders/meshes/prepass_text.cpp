// The line and token walk, numbers and refusals the mesh pre-passes share.
#include "loaders/meshes/prepass_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "loaders/load_number.h"

// A reader before the first line of text.
void reader_init(line_reader *r, std::string_view text) {
    r->text = text;
    r->at = 0;
    r->line = 0;
    r->line_start = r->line_end = r->cursor = 0;
}

// Moves to the next line; false at the end of the text.
bool next_line(line_reader *r) {
    const size_t size = r->text.size();
    if (r->at >= size) return false;
    r->line_start = r->at;
    const void *nl = std::memchr(r->text.data() + r->at, '\n', size - r->at);
    const size_t end = nl ? (size_t)((const char *)nl - r->text.data()) : size;
    r->line_end = end;
    r->at = nl ? end + 1 : size;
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
    const std::string_view t = r->text;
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
bool parse_number(std::string_view text, size_t start, size_t end, double *value) {
    const char *first = text.data() + start, *last = text.data() + end;
    if (first < last && *first == '+') first++;
    return load_parse_double(first, last, value) && std::isfinite(*value);
}

// A whole token as an integer.
bool parse_integer(std::string_view text, size_t start, size_t end, long *value) {
    const char *first = text.data() + start, *last = text.data() + end;
    if (first < last && *first == '+') first++;
    auto result = std::from_chars(first, last, *value);
    return result.ec == std::errc() && result.ptr == last;
}

// A token as messages quote it, cut after 40 bytes.
std::string token_text(std::string_view text, size_t start, size_t end) {
    std::string t(text.substr(start, end - start));
    if (t.size() > 40) t = t.substr(0, 40) + "...";
    return t;
}

// Fails at a byte of the current line.
bool fail_at(load_error *error, const std::string &file, const line_reader *r, size_t offset,
             const std::string &message) {
    return fail_load(error, file, r->line, column_of(r, offset), message);
}

// Fails at the end of the text: the line after the last line end, column 1, or just
// after the last byte of a last line that has no line end.
bool fail_at_end(load_error *error, const std::string &file, std::string_view text,
                 const std::string &message) {
    int line = 1;
    size_t line_start = 0;
    for (const char *p = text.data(), *end = p + text.size();;) {
        const void *nl = std::memchr(p, '\n', (size_t)(end - p));
        if (!nl) break;
        line++;
        p = (const char *)nl + 1;
        line_start = (size_t)(p - text.data());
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

// Reads three coordinates from the rest of the line into point.
bool read_point(const std::string &file, line_reader *r, const char *what, double point[3],
                size_t starts[3], size_t ends[3], load_error *error) {
    const std::string_view t = r->text;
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
        point[axis] = v;
        if (starts) {
            starts[axis] = s;
            ends[axis] = e;
        }
    }
    return true;
}

// Reads three coordinates from the rest of the line into refs.
bool read_coordinates(const std::string &file, line_reader *r, const char *what,
                      std::vector<coordinate_ref> *refs, load_error *error) {
    double point[3];
    size_t starts[3], ends[3];
    if (!read_point(file, r, what, point, starts, ends, error)) return false;
    for (int axis = 0; axis < 3; axis++)
        refs->push_back({starts[axis], ends[axis], axis, point[axis]});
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
                       "face corner \"" + token_text(r->text, s, e) + "\" names vertex " +
                           index_text(index) + ", but the file has " + std::to_string(count) +
                           " vertices (counted from 0)");
    return true;
}

// The next line that has a token; false at the end of the text.
bool next_filled_line(line_reader *r, size_t *s, size_t *e) {
    while (next_line(r))
        if (next_token(r, true, s, e)) return true;
    return false;
}
