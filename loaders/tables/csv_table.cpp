// The delimited-text reader: one pass over the file's bytes, fields kept as offsets.
#include "loaders/tables/csv_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "loaders/load_input.h"
#include "loaders/load_number.h"
#include "loaders/load_progress.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// The byte that splits a delimited row's fields.
char delimiter_of(csv_separator separator) {
    return separator == CSV_TAB ? '\t' : separator == CSV_SEMICOLON ? ';' : ',';
}

// Padding around a delimited field: blanks, but not the delimiter itself.
bool is_pad(char c, char delimiter) {
    return c == ' ' || (c == '\t' && delimiter != '\t');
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

// Is text[start, end) a number written with a decimal comma ("-1,25", ",5", "3,2e4")?
bool decimal_comma_number(const std::string &text, size_t start, size_t end) {
    size_t k = start;
    if (k < end && (text[k] == '+' || text[k] == '-')) k++;
    size_t digits = 0;
    while (k < end && text[k] >= '0' && text[k] <= '9') {
        k++;
        digits++;
    }
    if (k >= end || text[k] != ',') return false;
    k++;
    while (k < end && text[k] >= '0' && text[k] <= '9') {
        k++;
        digits++;
    }
    if (digits == 0) return false;
    if (k < end && (text[k] == 'e' || text[k] == 'E')) {
        k++;
        if (k < end && (text[k] == '+' || text[k] == '-')) k++;
        size_t exponent = 0;
        while (k < end && text[k] >= '0' && text[k] <= '9') {
            k++;
            exponent++;
        }
        if (exponent == 0) return false;
    }
    return k == end;
}

// Reads one delimited row starting at s->pos (not blank). Appends its fields; notes
// their places when the row's text moved. False on a quoted field left open or text
// after a closing quote.
bool delimited_row(csv_table *table, scan *s, char delimiter, const std::string &file,
                   load_error *error) {
    std::string &text = *s->text;
    const size_t n = text.size();
    bool moved = false;
    std::vector<csv_place> &row_places = s->row_places;
    row_places.clear();
    for (;;) {
        size_t pos = s->pos;
        while (pos < n && is_pad(text[pos], delimiter))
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
            while (pos < n && is_pad(text[pos], delimiter))
                pos++;
            if (pos < n && text[pos] != delimiter && !is_line_end(text[pos]))
                return fail_load(error, file, static_cast<int>(s->line),
                                 static_cast<int>(pos - s->line_start + 1),
                                 "text after the closing quote of a field");
        } else {
            const size_t start = pos;
            while (pos < n && text[pos] != delimiter && !is_line_end(text[pos]))
                pos++;
            size_t end = pos;
            while (end > start && is_pad(text[end - 1], delimiter))
                end--;
            // NOTE: a semicolon table's numbers carry decimal commas; the comma becomes
            // the point in place (the same length), so every reader sees a number.
            if (delimiter == ';' && decimal_comma_number(text, start, end))
                *std::find(text.begin() + (long)start, text.begin() + (long)end, ',') = '.';
            table->fields.push_back(
                csv_field{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)});
        }
        row_places.push_back(place);
        if (pos < n && text[pos] == delimiter) {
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

// Where the first row that is neither blank nor a comment starts, from pos; npos when
// the text ends before one does.
size_t first_content(const std::string &text, size_t pos) {
    const size_t n = text.size();
    while (pos < n) {
        size_t first = pos;
        while (first < n && is_blank(text[first]))
            first++;
        if (first < n && !is_line_end(text[first]) && text[first] != '#') return first;
        while (first < n && !is_line_end(text[first]))
            first++;
        if (first >= n) break;
        pos = skip_line_end(text, first);
    }
    return std::string::npos;
}

// Does the row starting at first end (outside quotes) before the text does?
bool row_is_whole(const std::string &text, size_t first) {
    bool quoted = false;
    for (size_t i = first; i < text.size(); i++) {
        if (text[i] == '"') quoted = !quoted;
        if (!quoted && is_line_end(text[i])) return true;
    }
    return false;
}

std::string_view field_text(const csv_table &table, const csv_field &field) {
    return std::string_view(table.text.data() + field.start, field.length);
}

// A table being read: the rows split so far and where the reading stands. Delimited
// rows are split only up to a line end known to lie outside quotes, so a row is never
// split before its last byte has arrived.
struct reading {
    csv_table t;
    scan s;
    csv_separator separator; // CSV_GUESS until the first row is whole
    // The quote scanner: how far it has looked, and its state there.
    size_t scanned = 0;
    size_t safe = 0;         // rows that start before this offset end before it
    bool in_quote = false;   // inside a quoted field at scanned
    bool field_start = true; // at a field's start (only padding seen) at scanned
    // The first NUL byte, with its place, once found.
    size_t nul = std::string::npos;
    int nul_line = 0, nul_column = 0;
    size_t nul_scanned = 0;
    bool encoding_checked = false; // the first bytes looked at for UTF-16
};

void reading_init(reading *r, const std::string &file_name, csv_separator separator) {
    r->t.file = file_name;
    r->t.has_header = 0;
    r->t.width = 0;
    r->t.separator = separator;
    r->separator = separator;
    r->s = scan{&r->t.text, 0, 1, 0, {}};
}

// Just past the last line end of the text, not counting a \r at its very end (a \n may
// follow it); 0 when there is none.
size_t last_line_end(const std::string &text, size_t from) {
    size_t n = text.size();
    if (n > from && text[n - 1] == '\r') n--;
    for (size_t i = n; i > from; i--)
        if (is_line_end(text[i - 1])) return i;
    return 0;
}

// Moves the quote scanner over the bytes that came; r->safe is then just past the last
// line end outside quotes.
void scan_quotes(reading *r) {
    const std::string &text = r->t.text;
    const size_t n = text.size();
    const char delimiter = delimiter_of(r->separator);
    size_t i = std::max(r->scanned, r->s.pos);
    // NOTE: most tables quote nothing: without a quote among the new bytes, the last
    // line end is the boundary, found without a walk over every byte.
    if (!r->in_quote && i < n && !memchr(text.data() + i, '"', n - i)) {
        const size_t end = last_line_end(text, i);
        if (end > r->safe) r->safe = end;
        size_t k = n;
        while (k > i && is_pad(text[k - 1], delimiter))
            k--;
        if (k > i) r->field_start = text[k - 1] == delimiter || is_line_end(text[k - 1]);
        // A \r at the very end may be the first half of \r\n: looked at again next time.
        r->scanned = text[n - 1] == '\r' ? n - 1 : n;
        return;
    }
    for (; i < n; i++) {
        const char c = text[i];
        if (r->in_quote) {
            if (c != '"') continue;
            if (i + 1 >= n) break; // a quote closed or doubled: the next byte tells
            if (text[i + 1] == '"') {
                i++;
                continue;
            }
            r->in_quote = false;
            r->field_start = false;
        } else if (c == delimiter) {
            r->field_start = true;
        } else if (is_line_end(c)) {
            if (c == '\r' && i + 1 >= n) break; // \r\n or a lone \r: the next byte tells
            r->safe = skip_line_end(text, i);
            i = r->safe - 1;
            r->field_start = true;
        } else if (c == '"' && r->field_start) {
            r->in_quote = true;
        } else if (!is_pad(c, delimiter)) {
            r->field_start = false;
        }
    }
    r->scanned = i;
}

// Finds the first NUL byte among the bytes that came, and its place (counted from the
// row being split, whose text has not moved yet). UTF-16 text is told apart by its
// byte-order mark or its every other byte being 0.
bool check_bytes(reading *r, bool ended, load_error *error) {
    const std::string &text = r->t.text;
    const size_t n = text.size();
    if (!r->encoding_checked && (n >= 4 || ended)) {
        r->encoding_checked = true;
        const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
        if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
            return fail_load(error, r->t.file, 1, 1,
                             "the file is UTF-16 text (it starts with a UTF-16 byte-order "
                             "mark): save it as UTF-8 to read it as a table");
        if (n >= 4 && ((b[1] == 0 && b[3] == 0 && b[0] != 0 && b[2] != 0) ||
                       (b[0] == 0 && b[2] == 0 && b[1] != 0 && b[3] != 0)))
            return fail_load(error, r->t.file, 1, 1,
                             "the file looks like UTF-16 text (every other byte is 0): save it "
                             "as UTF-8 to read it as a table");
    }
    if (r->nul == std::string::npos && n > r->nul_scanned) {
        const void *z = memchr(text.data() + r->nul_scanned, 0, n - r->nul_scanned);
        if (z) {
            r->nul = static_cast<size_t>(static_cast<const char *>(z) - text.data());
            count_position(text, r->s.pos, r->s.line, r->nul, &r->nul_line, &r->nul_column);
        }
    }
    r->nul_scanned = n;
    return true;
}

// Splits the rows that have wholly arrived (every row once ended). Fails at the first
// fault.
bool split_rows(reading *r, bool ended, load_error *error) {
    csv_table &t = r->t;
    scan &s = r->s;
    if (!check_bytes(r, ended, error)) return false;
    if (t.rows.empty() && s.pos == 0 && t.text.size() >= 3 &&
        t.text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        s.pos = 3;
        s.line_start = 3;
    }
    if (r->separator == CSV_GUESS) {
        const size_t first = first_content(t.text, s.pos);
        if (!ended && (first == std::string::npos || !row_is_whole(t.text, first))) return true;
        r->separator = first == std::string::npos ? CSV_COMMA : csv_guess_separator(t.text, first);
        t.separator = r->separator;
    }
    const csv_separator separator = r->separator;
    size_t limit = t.text.size();
    if (!ended) {
        if (separator == CSV_WHITESPACE) {
            limit = last_line_end(t.text, s.pos);
        } else {
            scan_quotes(r);
            limit = r->safe;
        }
    }
    const size_t n = t.text.size();
    auto nul_passed = [&]() {
        return r->nul != std::string::npos && r->nul < s.pos
                   ? fail_load(error, t.file, r->nul_line, r->nul_column,
                               "a NUL byte: a table is text and holds none (is this a binary "
                               "file?)")
                   : true;
    };
    while (s.pos < limit) {
        size_t first = s.pos;
        while (first < n && is_blank(t.text[first]))
            first++;
        const bool comment = separator == CSV_WHITESPACE && first < n && t.text[first] == '#';
        if (first >= n || is_line_end(t.text[first]) || comment) {
            size_t end = first;
            while (end < n && !is_line_end(t.text[end]))
                end++;
            s.pos = skip_line_end(t.text, end);
            if (!nul_passed()) return false;
            s.line++;
            s.line_start = s.pos;
            continue;
        }
        const size_t row_field = t.fields.size();
        csv_row row{static_cast<uint32_t>(s.pos), s.line};
        if (separator != CSV_WHITESPACE) {
            const size_t nul_before = r->nul;
            // NOTE: a quoted field left open ends at the file's end; a NUL before it
            // is the fault to name.
            if (!delimited_row(&t, &s, delimiter_of(separator), t.file, error)) {
                if (nul_before != std::string::npos)
                    return fail_load(error, t.file, r->nul_line, r->nul_column,
                                     "a NUL byte: a table is text and holds none (is this a "
                                     "binary file?)");
                return false;
            }
        } else {
            whitespace_row(&t, &s);
        }
        if (!nul_passed()) return false;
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
            return fail_load(error, t.file, line, column, field_count_message(t, count));
        }
        t.rows.push_back(row);
        if (t.rows.size() == 1) {
            // A header names its columns: a row of numbers and missing values is data.
            bool names = false, numbers = false;
            for (size_t i = 0; i < count; i++) {
                double v;
                const std::string_view f = field_text(t, t.fields[i]);
                if (csv_parse_number(f, &v))
                    numbers = true;
                else if (!csv_is_missing(f))
                    names = true;
            }
            t.has_header = names || !numbers ? 1 : 0;
        }
        s.pos = skip_line_end(t.text, s.pos);
        s.line++;
        s.line_start = s.pos;
    }
    return true;
}

// The end of a reading: the table, or the fault of an empty one.
bool finish_reading(reading *r, csv_table *table, load_error *error) {
    if (!split_rows(r, true, error)) return false;
    if (r->t.rows.empty()) return fail_load(error, r->t.file, 1, 1, "file is empty");
    *table = std::move(r->t);
    return true;
}

bool too_large(const std::string &text) {
    return text.size() >= std::numeric_limits<uint32_t>::max();
}

} // namespace

const char *csv_separator_name(csv_separator separator) {
    switch (separator) {
    case CSV_COMMA:
        return "comma";
    case CSV_WHITESPACE:
        return "whitespace";
    case CSV_TAB:
        return "tab";
    case CSV_SEMICOLON:
        return "semicolon";
    default:
        return "guess";
    }
}

csv_separator csv_guess_separator(const std::string &text, size_t pos) {
    size_t tabs = 0, commas = 0, semicolons = 0;
    bool quoted = false, decimal_commas = true;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = pos; i < text.size(); i++) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (is_line_end(c)) break;
        if (c == '\t') tabs++;
        if (c == ';') semicolons++;
        if (c == ',') {
            commas++;
            if (!(i > pos && digit(text[i - 1]) && i + 1 < text.size() && digit(text[i + 1])))
                decimal_commas = false;
        }
    }
    if (semicolons > 0 && (decimal_commas || semicolons > commas) && semicolons >= tabs)
        return CSV_SEMICOLON;
    if (tabs > 0 && tabs > commas) return CSV_TAB;
    if (commas > 0) return CSV_COMMA;
    return CSV_WHITESPACE;
}

bool csv_parse(const std::string &file_name, std::string text, csv_separator separator,
               csv_table *table, load_error *error) {
    if (too_large(text))
        return fail_load(error, file_name, 1, 1, "file is too large (4 GiB or more)");
    reading r;
    reading_init(&r, file_name, separator);
    r.t.text = std::move(text);
    return finish_reading(&r, table, error);
}

bool csv_read(const char *path, csv_separator separator, csv_table *table, load_error *error) {
    load_input input;
    load_input_resume(&input, path);
    reading r;
    reading_init(&r, path, separator);
    // NOTE: the table's text is the input's buffer, swapped in and out, never copied.
    r.t.text.swap(input.bytes);
    {
        struct stat info;
        const bool regular = stat(path, &info) == 0 && S_ISREG(info.st_mode);
        load_progress_begin(path, regular ? static_cast<long long>(info.st_size) : 0);
        load_progress_add(r.t.text.size());
    }
    bool reserved = !r.t.text.empty() || input.ended;
    // What a stream gave, as it came, held for a second reader: the rows split are
    // unescaped in place in the table's text.
    std::string raw;
    for (;;) {
        if (!input.ended) {
            size_t want = r.t.text.size() < (1u << 16) ? 1u << 16 : 1u << 20;
            // NOTE: within what was reserved for a regular file (its size and one byte to
            // find its end), so the text is never moved to a larger block.
            const size_t room = r.t.text.capacity() - r.t.text.size();
            if (reserved && !input.stream && room > 0 && room < want) want = room;
            input.bytes.swap(r.t.text);
            const size_t held = input.bytes.size();
            const bool ok = load_input_read(&input, want, error);
            input.bytes.swap(r.t.text);
            if (!ok) return false;
            if (r.t.text.size() > held) load_progress_add(r.t.text.size() - held);
            if (!reserved && input.file && !input.stream) {
                // A regular file's size is known: one allocation for the whole text.
                struct stat info;
                if (fstat(fileno(input.file), &info) == 0 && info.st_size > 0 &&
                    static_cast<uint64_t>(info.st_size) < std::numeric_limits<uint32_t>::max())
                    r.t.text.reserve(static_cast<size_t>(info.st_size) + 1);
            }
            reserved = true;
        }
        if (input.stream) raw.append(r.t.text, raw.size(), std::string::npos);
        if (too_large(r.t.text)) {
            load_input_close(&input);
            return fail_load(error, path, 1, 1, "file is too large (4 GiB or more)");
        }
        if (input.ended) break;
        if (!split_rows(&r, false, error)) {
            load_input_close(&input);
            return false;
        }
    }
    if (input.stream) {
        load_input whole;
        whole.path = path;
        whole.bytes = std::move(raw);
        whole.ended = 1;
        whole.stream = 1;
        load_input_hold(&whole);
    }
    return finish_reading(&r, table, error);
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

bool csv_is_huge_number(std::string_view field) {
    while (!field.empty() && is_blank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && is_blank(field.back()))
        field.remove_suffix(1);
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) field.remove_prefix(1);
    if (field.empty()) return false;
    std::string lower(field);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (lower == "inf" || lower == "infinity") return true;
    double v = 0;
    const char *end = field.data() + field.size();
    auto result = std::from_chars(field.data(), end, v);
    return result.ec == std::errc::result_out_of_range && result.ptr == end &&
           lower.find('e') != std::string::npos && lower[lower.find('e') + 1] != '-';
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
    if (csv_parse_number(field, value)) {
        if (std::fabs(*value) <= CSV_LARGEST_NUMBER) return true;
        return csv_cell_error(table, static_cast<long>(row), column,
                              column_label(table, column) + ": " + std::string(field) +
                                  " is beyond single precision (at most 3.4e38 either way)",
                              error);
    }
    if (csv_is_huge_number(field))
        return csv_cell_error(table, static_cast<long>(row), column,
                              column_label(table, column) + ": " + std::string(field) +
                                  " is not a finite number",
                              error);
    const std::string what =
        field.empty() ? std::string("empty field") : "\"" + std::string(field) + "\"";
    return csv_cell_error(table, static_cast<long>(row), column,
                          column_label(table, column) + ": " + what + " is not a number", error);
}

bool csv_value(const csv_table &table, size_t row, size_t column, double *value,
               load_error *error) {
    std::string_view field = csv_cell(table, row, column);
    if (csv_parse_number(field, value) && std::fabs(*value) <= CSV_LARGEST_NUMBER) return true;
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
