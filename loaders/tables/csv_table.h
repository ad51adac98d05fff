// A delimited text table read into memory: comma-, tab- or semicolon-separated with an
// optional header row and double-quoted fields ("" inside quotes stands for one quote),
// or whitespace-separated columns (XYZ files, where '#' starts a comment line). Every
// field keeps its place in the file, so a loader can report line and column of the
// value it refuses. Reading a million rows takes well under a second: fields are
// offsets into the file's bytes. Rows are split as the bytes arrive, so a fault (a row
// of the wrong width, a NUL byte) is refused without reading the rest of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loaders/load_error.h"

enum csv_separator {
    CSV_GUESS = 0,      // from the first row: see csv_guess_separator
    CSV_COMMA = 1,      // fields split at commas; quotes are honoured
    CSV_WHITESPACE = 2, // fields split at runs of blanks and tabs; '#' lines are skipped
    CSV_TAB = 3,        // fields split at each tab (blanks belong to fields); quotes honoured
    CSV_SEMICOLON = 4,  // fields split at semicolons; a number's decimal comma is read as
                        // its point ("1,5" is 1.5); quotes honoured
};

// "comma", "whitespace", "tab", "semicolon" ("guess" for CSV_GUESS).
const char *csv_separator_name(csv_separator separator);

// One field: a span of csv_table::text (quotes removed, "" already made one quote).
struct csv_field {
    uint32_t start;  // offset into text of the field's first byte as kept
    uint32_t length; // bytes
};

// Where a row begins, so the line and column of any of its fields can be found again.
struct csv_row {
    uint32_t start; // offset into text of the row's first byte
    uint32_t line;  // 1-based line on which the row begins
};

// The exact place of a field in a row whose text was moved while reading (a quoted
// field with "" inside or spanning lines); other rows are counted from their start.
struct csv_place {
    uint32_t field;  // index into fields
    uint32_t line;   // 1-based line of the field's first byte
    uint32_t column; // 1-based column of it
};

struct csv_table {
    std::string file;              // path the table was read from
    std::string text;              // the file's bytes; quoted fields unescaped in place
    csv_separator separator;       // the separator used (never CSV_GUESS once read)
    int has_header;                // 1 when row 0 is a header row of names
    size_t width;                  // fields in every row
    std::vector<csv_row> rows;     // every non-blank row, the header first when there is one
    std::vector<csv_field> fields; // rows.size() * width fields, row after row
    std::vector<csv_place> places; // sorted by field; only for rows whose text moved
};

// Reads path (a stream the registry looked at goes on from the bytes it read: see
// load_input.h). The first row is a header when any of its fields is neither a number
// nor a missing value (NA, -, ...), or none is a number. Blank lines are skipped; a
// UTF-8 byte-order mark is dropped. Fails (1:1) on an unreadable or empty file, one of
// 4 GiB or more, or UTF-16 text; at the place of the fault on a row whose field count
// differs from the first row's, a quoted field left open, or a NUL byte (no text
// holds one; a binary file does). Reading stops at the first such fault.
bool csv_read(const char *path, csv_separator separator, csv_table *table, load_error *error);

// The separator of a first row (text from pos to its end): a tab, semicolon or comma
// outside quotes, whichever is there most often (a comma wins a tie, and semicolons win
// when every comma stands between digits, as decimal commas do), else whitespace.
csv_separator csv_guess_separator(const std::string &text, size_t pos);

// The same over text already in memory; file_name is used in errors only.
bool csv_parse(const std::string &file_name, std::string text, csv_separator separator,
               csv_table *table, load_error *error);

// Data rows, that is rows without the header.
size_t csv_data_rows(const csv_table &table);
// Field column (0-based) of data row row (0-based, header excluded).
std::string_view csv_cell(const csv_table &table, size_t row, size_t column);
// Header name of column (empty when the table has no header).
std::string_view csv_header_name(const csv_table &table, size_t column);

// 1-based line and column in the file of a field (data row; row -1 is the header).
void csv_cell_position(const csv_table &table, long row, size_t column, int *line,
                       int *line_column);
// Fails with message at the place of a field (data row; row -1 is the header).
bool csv_cell_error(const csv_table &table, long row, size_t column, const std::string &message,
                    load_error *error);

// The field without the blanks and tabs at its two ends.
std::string_view csv_trimmed(std::string_view field);

// Parses a whole field as a finite decimal number (leading '+' allowed, blanks trimmed).
bool csv_parse_number(std::string_view field, double *value);
// True for a field written as a number that is not finite or beyond a double: "inf",
// "-Infinity", "1e999".
bool csv_is_huge_number(std::string_view field);
// True for the texts that mean "no value": empty, NA, N/A, NaN, null, "-" (any case).
bool csv_is_missing(std::string_view field);

// The largest magnitude a table's number may have: the viewer draws in single
// precision, so a number beyond it would draw as nothing.
constexpr double CSV_LARGEST_NUMBER = 3.4028234663852886e38;

// A required number: fails at the field with "column NAME: "TEXT" is not a number", or
// "... is beyond single precision" past CSV_LARGEST_NUMBER.
bool csv_number(const csv_table &table, size_t row, size_t column, double *value,
                load_error *error);
// An optional value: missing texts give NaN, anything else must be a number (within
// single precision).
bool csv_value(const csv_table &table, size_t row, size_t column, double *value, load_error *error);
