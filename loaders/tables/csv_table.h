// A delimited text table read whole into memory: comma-separated with an optional
// header row and double-quoted fields ("" inside quotes stands for one quote), or
// whitespace-separated columns (XYZ files, where '#' starts a comment line). Every
// field keeps its place in the file, so a loader can report line and column of the
// value it refuses. Reading a million rows takes well under a second: the file is
// read in one piece and fields are offsets into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loaders/load_error.h"

enum csv_separator {
    CSV_GUESS = 0,      // comma when the first row has one, else whitespace
    CSV_COMMA = 1,      // fields split at commas; quotes are honoured
    CSV_WHITESPACE = 2, // fields split at runs of blanks and tabs; '#' lines are skipped
};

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

// Reads path whole. The first row is a header when any of its fields is not a number.
// Blank lines are skipped; a UTF-8 byte-order mark is dropped. Fails (1:1) on an
// unreadable or empty file or one of 4 GiB or more, and at the place of the fault on a
// row whose field count differs from the first row's or a quoted field left open.
bool csv_read(const char *path, csv_separator separator, csv_table *table, load_error *error);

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
// True for the texts that mean "no value": empty, NA, N/A, NaN, null, "-" (any case).
bool csv_is_missing(std::string_view field);

// A required number: fails at the field with "column NAME: "TEXT" is not a number".
bool csv_number(const csv_table &table, size_t row, size_t column, double *value,
                load_error *error);
// An optional value: missing texts give NaN, anything else must be a number.
bool csv_value(const csv_table &table, size_t row, size_t column, double *value, load_error *error);
