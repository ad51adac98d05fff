// Tells what a table holds from its header row: a drillhole collar, survey or interval
// table, a block model or a point set, by finding its columns under their usual names
// (any case, blanks around them ignored). The caller may name the kind and any column
// itself; the options record is filled by a tool from its command line.
#pragma once
#include <string>
#include <vector>

#include "loaders/tables/csv_table.h"
#include "loaders/load_error.h"
#include "loaders/load_input.h"

enum table_kind {
    TABLE_UNKNOWN = 0, // not recognised (or, in options, "recognise it")
    TABLE_COLLAR,      // hole id, x, y, z
    TABLE_SURVEY,      // hole id, depth, azimuth, dip
    TABLE_INTERVAL,    // hole id, from, to, value columns
    TABLE_BLOCK,       // centre x, y, z, sizes (per row, or one for all), value columns
    TABLE_POINT,       // x, y, z, value columns
};

// What a column means. Block centres use ROLE_X/Y/Z too.
enum table_role {
    ROLE_HOLE = 0, // holeid, hole_id, bhid, hole, ...
    ROLE_X,        // x, east, easting, xc, xcentre, ...
    ROLE_Y,        // y, north, northing, yc, ycentre, ...
    ROLE_Z,        // z, elev, elevation, rl, zc, zcentre, ...
    ROLE_DEPTH,    // depth, at, md, ... (along-hole depth of a survey record)
    ROLE_AZIMUTH,  // azimuth, azi, az, brg, bearing
    ROLE_DIP,      // dip, inclination, incl
    ROLE_FROM,     // from, depth_from, mfrom, ...
    ROLE_TO,       // to, depth_to, mto, ...
    ROLE_SIZE_X,   // xinc, dx, size_x, xsize, ...
    ROLE_SIZE_Y,   // yinc, dy, size_y, ysize, ...
    ROLE_SIZE_Z,   // zinc, dz, size_z, zsize, ...
    ROLE_LENGTH,   // length, eoh, max_depth, ... or a plain depth column (a collar's hole length)
    ROLE_COUNT,
};

// How dips are signed in survey tables. Mining data mostly gives down-holes a negative
// dip (-90 straight down); some exports give them positive. A sign cannot be guessed
// (an up-hole drilled from underground is as real as a down-hole), so it is a choice.
enum dip_convention {
    DIP_NEGATIVE_DOWN = 0, // -90 is straight down, +90 straight up (the default)
    DIP_POSITIVE_DOWN = 1, // +90 is straight down
};

// Overrides, as a tool fills them from its command line; the default record recognises
// everything by itself.
struct table_options {
    table_kind kind = TABLE_UNKNOWN; // force this kind instead of recognising it
    std::string column[ROLE_COUNT];  // header name to use for a role; empty: aliases
    dip_convention dip = DIP_NEGATIVE_DOWN;
    double block_size[3] = {0, 0, 0};    // one size for all cells, used when > 0 (and
                                         // the table has no size columns)
    csv_separator separator = CSV_GUESS; // how fields are split
    int grid_stride = 0;                 // elevation grids: every n-th row and column
                                         // (0: as the grid's size asks)
    bool fixed_z_set = false;            // point tables with x and y only stand at fixed_z
    double fixed_z = 0;
};

// The columns found in a header: for each role its 0-based column or -1, and the
// remaining columns in file order (the value columns).
struct table_columns {
    table_kind kind = TABLE_UNKNOWN;
    int column[ROLE_COUNT];
    std::vector<int> values;
};

// Name of a kind ("collar", "survey", "interval", "block", "point", "unknown").
const char *table_kind_name(table_kind kind);
// Name of a role as used in messages ("hole id", "x", "from", "size x", ...).
const char *table_role_name(table_role role);

// Finds the columns of table's header and its kind (options.kind when given). Fails at
// the header (line:1 of the header row) when the kind cannot be told, naming what is
// missing, when a column the kind needs is absent, or when an override names a column
// the header does not have (at its place is unknown, so at the header's start).
// A header-less table of three or more numeric columns is a point table (x, y, z,
// then values), as XYZ files are.
bool recognise_table(const csv_table &table, const table_options &options, table_columns *columns,
                     load_error *error);

// Reads the whole of path (as csv_read does, split by options.separator) and finds its
// columns as a table of kind, whatever options.kind says. Fails as csv_read and
// recognise_table do.
bool read_table_as(const char *path, table_kind kind, const table_options &options,
                   csv_table *table, table_columns *columns, load_error *error);

// Tells the kind of a table from its first row that is neither blank nor a comment,
// reading on in input only until that row ends. Fails as csv_read and recognise_table do
// (the opening and reading faults as load_input_more gives them).
bool table_head_kind(load_input *input, const table_options &options, table_kind *kind,
                     load_error *error);

// Reads only the first row of path and tells its kind, for sorting files before they
// are loaded. Fails as table_head_kind does.
bool table_file_kind(const char *path, const table_options &options, table_kind *kind,
                     load_error *error);
