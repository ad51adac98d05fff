// Surpac string files (.str) and DTMs (.dtm) as formats of the registry.
#pragma once
#include "loaders/load_format.h"

bool surpac_recognise(load_input *input, const table_options &options, load_kind *kind,
                      load_error *error);
bool surpac_load(const std::string &path, load_kind kind, const table_options &options,
                 load_output *out, load_error *error);

// Loads a text string file: after its header line and axis line, records "string
// number, y, x, z, descriptions..." (northing before easting), a record of string
// number 0 ending a segment, "0, 0, 0, 0, END" the file. Every segment is a string in
// the group of its number ("string 3", with the first description of its first record:
// "string 3: crest"); a segment of one point (a spot height) is a point in that group.
// Fails at the line and column of a string number that is not a whole number from 0 to
// 32000, a coordinate that is not a finite number, a record of fewer than four fields, a
// file that ends without its END record (at its end); at 1:1 for a binary file (this
// reader takes the text form only), an unreadable or empty one, or one without points.
bool load_surpac_strings(const char *path, drawing *out, load_error *error);

// Loads a text DTM: its header names the string file whose points its triangles join
// (looked for beside the DTM), then "OBJECT, n" and "TRISOLATION, n, ..." records and
// triangle records "number, point, point, point[, neighbours...]" with the string
// file's points numbered from 1 in file order, and END. Faces only, each object's
// triangles in a group of its own. Fails at the line and column of a point number that
// is not a whole number or names no point of the string file, a triangle record of
// fewer than four fields, a file without its END record; at 1:1 for a binary file, a
// header that names no string file, and as the string file fails.
bool load_surpac_dtm(const char *path, drawing *out, load_error *error);
