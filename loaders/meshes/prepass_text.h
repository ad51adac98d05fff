// What the mesh readers and the pre-pass share: the walk over lines and blank-separated
// tokens, numbers read whole, refusals at a line and column, and the coordinate records
// a pass hands back. Only the files of loaders/meshes/ include it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "loaders/load_error.h"
#include "loaders/meshes/mesh_prepass.h"

// One coordinate in the file: its bytes and the axis it belongs to.
struct coordinate_ref {
    size_t start, end;
    int axis;
    double value;
};

// The walk over lines and their blank-separated tokens.
struct line_reader {
    std::string_view text;
    size_t at; // start of the next line
    size_t line_start;
    size_t line_end; // one past the last byte of the line (before '\n')
    int line;        // 1-based number of the current line
    size_t cursor;   // next byte of the current line to tokenise
};

// What one format's pass found: the coordinates to move (unless it moved them itself) and
// the vertex count.
struct mesh_prepass_found {
    std::vector<coordinate_ref> refs; // text coordinates, in file order
    long vertices = -1;               // vertex records (-1 when the pass reads none)
    double offset[3] = {0, 0, 0};     // set with rewritten by a pass that moves in place
    int rewritten = 0;                // 1 when the pass has moved the coordinates itself
};

// A reader before the first line of text.
void reader_init(line_reader *r, std::string_view text);

// Moves to the next line; false at the end of the text.
bool next_line(line_reader *r);

// Blanks between tokens (a carriage return of a CRLF line end among them).
bool is_blank(char c);

// The next token of the line (stopping at a '#' comment when comments is set); false
// when the line has no more.
bool next_token(line_reader *r, bool comments, size_t *start, size_t *end);

// 1-based column of a byte of the current line.
int column_of(const line_reader *r, size_t offset);

// A whole token as a finite number (a leading '+' allowed).
bool parse_number(std::string_view text, size_t start, size_t end, double *value);

// A whole token as an integer.
bool parse_integer(std::string_view text, size_t start, size_t end, long *value);

// A token as messages quote it, cut after 40 bytes.
std::string token_text(std::string_view text, size_t start, size_t end);

// Fails at a byte of the current line.
bool fail_at(load_error *error, const std::string &file, const line_reader *r, size_t offset,
             const std::string &message);

// Fails at the end of the text: the line after the last line end, column 1, or just
// after the last byte of a last line that has no line end.
bool fail_at_end(load_error *error, const std::string &file, std::string_view text,
                 const std::string &message);

// A coordinate the library can hold: it keeps single-precision floats, so a finite
// double beyond their range would reach it as infinity. A coordinate within the range
// stays within it once moved by the offset (the middle of the values' own range).
bool coordinate_in_range(double value);

// The refusal of a coordinate past the library's floats, what naming the record.
std::string too_large_message(const std::string &what, const std::string &token);

// Reads three coordinates from the rest of the line into point, with the places of
// their tokens in starts (when not nullptr).
bool read_point(const std::string &file, line_reader *r, const char *what, double point[3],
                size_t starts[3], size_t ends[3], load_error *error);

// Reads three coordinates from the rest of the line into refs.
bool read_coordinates(const std::string &file, line_reader *r, const char *what,
                      std::vector<coordinate_ref> *refs, load_error *error);

// A vertex number as messages give it: whole numbers as they are, any other in short.
std::string index_text(double index);

// A face corner's vertex that must lie in 0 .. count - 1 (0-based formats). The index
// is a double, so that a list item of any size is checked without a conversion.
bool check_index(const std::string &file, const line_reader *r, size_t s, size_t e, double index,
                 long count, load_error *error);

// The next line that has a token; false at the end of the text.
bool next_filled_line(line_reader *r, size_t *s, size_t *e);

// The pass of each format the import library reads (mesh_prepass_dxf.cpp): checks bytes
// (the whole file) and fills found, or fails at the place of the first fault.
bool mesh_prepass_dxf(const std::string &file, std::string *bytes, mesh_prepass_found *found,
                      load_error *error);
