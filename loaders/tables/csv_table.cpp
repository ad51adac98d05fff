// The delimited-text reader: one pass over the file's bytes, fields kept as offsets.
#include "loaders/tables/csv_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "loaders/load_number.h"
#include "loaders/load_progress.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// Steps past one line end (\n, \r\n or a lone \r) at pos, if there is one.
size_t skip_line_end(const std::string &text, size_t pos) {
    if (pos < text.size() && text[pos] == '\r') {
        pos++;
        if (pos < text.size() && text[pos] == '\n') pos++;
    } else if (pos < text.size() && text[pos] == '\n') {
        pos++;
    }
    return pos;
}

// Line and column of offset target, counting from offset start on line line (start is
// at column 1 of that line, as every row start is).
void count_position(const std::string &text, size_t start, uint32_t line, size_t target,
                    int *out_line, int *out_column) {
    size_t line_start = start;
    for (size_t i = start; i < target && i < text.size(); i++) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            line++;
            line_start = i + 1;
        }
    }
    *out_line = static_cast<int>(line);
    *out_column = static_cast<int>(target - line_start + 1);
}

// Parser state over one text; line counts lines consumed so far.
struct scan {
    std::string *text;
    size_t pos;
    uint32_t line;
    size_t line_start;                 // offset of the current line's first byte
    std::vector<csv_place> row_places; // places of the current row's fields, reused
};

std::string field_count_message(const csv_table &table, size_t found) {
    return "row has " + std::to_string(found) + (found == 1 ? " field" : " fields") + ", " +
           (table.has_header ? "the header has " : "the first row has ") +
           std::to_string(table.width);
}

// Reads one comma-separated row starting at s->pos (not blank). Appends its fields;
// notes their places when the row's text moved. False on a quoted field left open or
// text after a closing quote.
bool comma_row(csv_table *table, scan *s, const std::string &file, load_error *error) {
    std::string &text = *s->text;
    const size_t n = text.size();
    bool moved = false;
    std::vector<csv_place> &row_places = s->row_places;
    row_places.clear();
    for (;;) {
        size_t pos = s->pos;
        while (pos < n && is_blank(text[pos]))
            pos++;
        csv_place place{static_cast<uint32_t>(table->fields.size()), s->line,
                        static_cast<uint32_t>(pos - s->line_start + 1)};
        if (pos < n && text[pos] == '"') {
            const uint32_t open_line = s->line;
            const size_t open_column = pos - s->line_start + 1;
            const size_t start = pos + 1;
            size_t out = start;
            pos = start;
            for (;;) {
                const char *q = static_cast<const char *>(memchr(text.data() + pos, '"', n - pos));
                if (!q)
                    return fail_load(error, file, static_cast<int>(open_line),
                                     static_cast<int>(open_column), "quoted field never ends");
                const size_t quote = static_cast<size_t>(q - text.data());
                for (size_t i = pos; i < quote; i++) {
                    const char c = text[i];
                    if (c == '\n' || (c == '\r' && (i + 1 >= n || text[i + 1] != '\n'))) {
                        s->line++;
                        s->line_start = i + 1;
                        moved = true;
                    }
                    if (out != i) text[out] = c;
                    out++;
                }
                if (quote + 1 < n && text[quote + 1] == '"') {
                    text[out++] = '"';
                    pos = quote + 2;
                    moved = true;
                    continue;
                }
                pos = quote + 1;
                break;
            }
            table->fields.push_back(
                csv_field{static_cast<uint32_t>(start), static_cast<uint32_t>(out - start)});
            while (pos < n && is_blank(text[pos]))
                pos++;
            if (pos < n && text[pos] != ',' && !is_line_end(text[pos]))
                return fail_load(error, file, static_cast<int>(s->line),
                                 static_cast<int>(pos - s->line_start + 1),
                                 "text after the closing quote of a field");
        } else {
            const size_t start = pos;
            while (pos < n && text[pos] != ',' && !is_line_end(text[pos]))
                pos++;
            size_t end = pos;
            while (end > start && is_blank(text[end - 1]))
                end--;
            table->fields.push_back(
                csv_field{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)});
        }
        row_places.push_back(place);
        if (pos < n && text[pos] == ',') {
            s->pos = pos + 1;
            continue;
        }
        s->pos = pos;
        break;
    }
    if (moved) table->places.insert(table->places.end(), row_places.begin(), row_places.end());
    return true;
}

// Reads one whitespace-separated row starting at s->pos (not blank, not a comment).
void whitespace_row(csv_table *table, scan *s) {
    const std::string &text = *s->text;
    const size_t n = text.size();
    size_t pos = s->pos;
    for (;;) {
        while (pos < n && is_blank(text[pos]))
            pos++;
        if (pos >= n || is_line_end(text[pos])) break;
        const size_t start = pos;
        while (pos < n && !is_blank(text[pos]) && !is_line_end(text[pos]))
            pos++;
        table->fields.push_back(
            csv_field{static_cast<uint32_t>(start), static_cast<uint32_t>(pos - start)});
    }
    s->pos = pos;
}

// Guesses the separator from the first row that is neither blank nor a comment: comma
// when it has a comma outside quotes, else whitespace.
csv_separator guess_separator(const std::string &text, size_t pos) {
    const size_t n = text.size();
    while (pos < n) {
        size_t first = pos;
        while (first < n && is_blank(text[first]))
            first++;
        if (first < n && !is_line_end(text[first]) && text[first] != '#') {
            bool quoted = false;
            for (size_t i = first; i < n; i++) {
                if (text[i] == '"') quoted = !quoted;
                if (quoted) continue;
                if (text[i] == ',') return CSV_COMMA;
                if (is_line_end(text[i])) break;
            }
            return CSV_WHITESPACE;
        }
        while (first < n && !is_line_end(text[first]))
            first++;
        if (first >= n) break;
        pos = skip_line_end(text, first);
    }
    return CSV_COMMA;
}

std::string_view field_text(const csv_table &table, const csv_field &field) {
    return std::string_view(table.text.data() + field.start, field.length);
}

} // namespace

bool csv_parse(const std::string &file_name, std::string text, csv_separator separator,
               csv_table *table, load_error *error) {
    csv_table t;
    t.file = file_name;
    t.text = std::move(text);
    t.has_header = 0;
    t.width = 0;
    if (t.text.size() >= std::numeric_limits<uint32_t>::max())
        return fail_load(error, file_name, 1, 1, "file is too large (4 GiB or more)");
    scan s{&t.text, 0, 1, 0, {}};
    if (t.text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        s.pos = 3;
        s.line_start = 3;
    }
    if (separator == CSV_GUESS) separator = guess_separator(t.text, s.pos);
    t.separator = separator;
    const size_t n = t.text.size();
    while (s.pos < n) {
        size_t first = s.pos;
        while (first < n && is_blank(t.text[first]))
            first++;
        const bool comment = separator == CSV_WHITESPACE && first < n && t.text[first] == '#';
        if (first >= n || is_line_end(t.text[first]) || comment) {
            size_t end = first;
            while (end < n && !is_line_end(t.text[end]))
                end++;
            s.pos = skip_line_end(t.text, end);
            s.line++;
            s.line_start = s.pos;
            continue;
        }
        const size_t row_field = t.fields.size();
        csv_row row{static_cast<uint32_t>(s.pos), s.line};
        if (separator == CSV_COMMA) {
            if (!comma_row(&t, &s, file_name, error)) return false;
        } else {
            whitespace_row(&t, &s);
        }
        const size_t count = t.fields.size() - row_field;
        if (t.rows.empty()) {
            t.width = count;
        } else if (count != t.width) {
            // The first field too many, or the end of the row when fields are missing.
            int line = 0, column = 0;
            if (count > t.width) {
                t.rows.push_back(row);
                csv_cell_position(t, static_cast<long>(t.rows.size()) - 1 - t.has_header, t.width,
                                  &line, &column);
            } else {
                line = static_cast<int>(s.line);
                column = static_cast<int>(s.pos - s.line_start + 1);
            }
            return fail_load(error, file_name, line, column, field_count_message(t, count));
        }
        t.rows.push_back(row);
        if (t.rows.size() == 1) {
            for (size_t i = 0; i < count; i++) {
                double v;
                if (!csv_parse_number(field_text(t, t.fields[i]), &v)) t.has_header = 1;
            }
        }
        s.pos = skip_line_end(t.text, s.pos);
        s.line++;
        s.line_start = s.pos;
    }
    if (t.rows.empty()) return fail_load(error, file_name, 1, 1, "file is empty");
    *table = std::move(t);
    return true;
}

bool csv_read(const char *path, csv_separator separator, csv_table *table, load_error *error) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail_load(error, path, 1, 1, std::string("cannot open: ") + strerror(errno));
    std::string text;
    struct stat info;
    int fault = 0;
    if (fstat(fd, &info) != 0) {
        fault = errno;
    } else if (S_ISDIR(info.st_mode)) {
        fault = EISDIR;
    } else {
        // A regular file's size is known; a pipe is read until it ends.
        if (S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<uint64_t>(info.st_size) < std::numeric_limits<uint32_t>::max())
            text.reserve(static_cast<size_t>(info.st_size));
        load_progress_begin(path, S_ISREG(info.st_mode) ? (long long)info.st_size : 0);
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) fault = errno;
            if (got <= 0) break;
            text.append(buffer, static_cast<size_t>(got));
            load_progress_add(static_cast<size_t>(got));
            if (text.size() >= std::numeric_limits<uint32_t>::max()) break;
        }
    }
    close(fd);
    if (fault) return fail_load(error, path, 1, 1, std::string("cannot read: ") + strerror(fault));
    return csv_parse(path, std::move(text), separator, table, error);
}

size_t csv_data_rows(const csv_table &table) {
    return table.rows.size() - static_cast<size_t>(table.has_header);
}

std::string_view csv_cell(const csv_table &table, size_t row, size_t column) {
    const size_t r = row + static_cast<size_t>(table.has_header);
    return field_text(table, table.fields[r * table.width + column]);
}

std::string_view csv_header_name(const csv_table &table, size_t column) {
    if (!table.has_header || column >= table.width) return std::string_view();
    return field_text(table, table.fields[column]);
}

void csv_cell_position(const csv_table &table, long row, size_t column, int *line,
                       int *line_column) {
    const size_t r = static_cast<size_t>(row + table.has_header);
    const size_t index = r * table.width + column;
    auto found = std::lower_bound(
        table.places.begin(), table.places.end(), index,
        [](const csv_place &p, size_t i) { return static_cast<size_t>(p.field) < i; });
    if (found != table.places.end() && found->field == index) {
        *line = static_cast<int>(found->line);
        *line_column = static_cast<int>(found->column);
        return;
    }
    size_t target = table.fields[index].start;
    // A quoted field's kept text starts after its quote; point at the quote.
    if (target > table.rows[r].start && table.text[target - 1] == '"' &&
        table.separator == CSV_COMMA)
        target--;
    count_position(table.text, table.rows[r].start, table.rows[r].line, target, line, line_column);
}

bool csv_cell_error(const csv_table &table, long row, size_t column, const std::string &message,
                    load_error *error) {
    int line = 1, line_column = 1;
    csv_cell_position(table, row, column, &line, &line_column);
    return fail_load(error, table.file, line, line_column, message);
}

bool csv_parse_number(std::string_view field, double *value) {
    while (!field.empty() && is_blank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && is_blank(field.back()))
        field.remove_suffix(1);
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
        if (!field.empty() && field.front() == '-') return false;
    }
    if (field.empty()) return false;
    double v = 0;
    const char *end = field.data() + field.size();
    if (!load_parse_double(field.data(), end, &v) || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool csv_is_missing(std::string_view field) {
    static const char *const words[] = {"", "na", "n/a", "nan", "null", "-"};
    if (field.size() > 4) return false;
    char lower[5] = {0};
    for (size_t i = 0; i < field.size(); i++)
        lower[i] = static_cast<char>(field[i] >= 'A' && field[i] <= 'Z' ? field[i] + 32 : field[i]);
    for (const char *w : words)
        if (strcmp(lower, w) == 0) return true;
    return false;
}

namespace {

std::string column_label(const csv_table &table, size_t column) {
    std::string_view name = csv_header_name(table, column);
    if (name.empty()) return "column " + std::to_string(column + 1);
    return "column " + std::string(name);
}

} // namespace

bool csv_number(const csv_table &table, size_t row, size_t column, double *value,
                load_error *error) {
    std::string_view field = csv_cell(table, row, column);
    if (csv_parse_number(field, value)) return true;
    const std::string what =
        field.empty() ? std::string("empty field") : "\"" + std::string(field) + "\"";
    return csv_cell_error(table, static_cast<long>(row), column,
                          column_label(table, column) + ": " + what + " is not a number", error);
}

bool csv_value(const csv_table &table, size_t row, size_t column, double *value,
               load_error *error) {
    std::string_view field = csv_cell(table, row, column);
    if (csv_parse_number(field, value)) return true;
    if (csv_is_missing(field)) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return csv_number(table, row, column, value, error);
}

std::string_view csv_trimmed(std::string_view field) {
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
        field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
        field.remove_suffix(1);
    return field;
}
