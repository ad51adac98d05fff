// Drillholes from their tables: one or more collar tables (hole id, x, y, z), survey
// tables (hole id, depth, azimuth, dip) and interval tables (hole id, from, to, value
// columns), desurveyed into stations in world coordinates by minimum curvature. A hole
// without survey records runs straight down from its collar.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "loaders/tables/desurvey.h"
#include "loaders/load_error.h"
#include "loaders/tables/table_kind.h"
#include "loaders/tables/value_columns.h"

// One interval of one interval table; its values are a row of that table's values.
struct drill_interval {
    double from, to; // along-hole depths, from <= to
    int table;       // index into drillhole_set::tables
    size_t row;      // row of the table's values
};

struct drill_hole {
    std::string id;
    double collar[3];                      // x, y, z of the collar
    double length;                         // deepest of the collar's length column, the last
                                           // survey depth and the last interval's to
    std::vector<hole_station> stations;    // from depth 0 down, sorted by depth
    std::vector<drill_interval> intervals; // sorted by table, then from
};

// The numeric value columns of one interval table. A column whose first value (not
// missing) is not a number is a text column, kept as texts; a column whose
// first value is a number must hold numbers or missing values (NaN) throughout.
struct interval_table {
    std::string file;
    std::vector<std::string> value_names; // the numeric columns, in file order
    std::vector<std::string> text_names;  // the text columns
    std::vector<text_sample> text_firsts; // per text column, its first text and its place
    std::vector<double> values;           // rows x value_names.size(), NaN when missing
    std::vector<std::string> texts;       // rows x text_names.size(), "" when missing
};

struct drillhole_set {
    std::vector<drill_hole> holes; // in the order of the collar tables
    std::vector<interval_table> tables;
    // Survey tables whose every dip is above 0: with the sign as options.dip says, all
    // their holes rise (a table whose positive dips go down needs the other sign).
    std::vector<std::string> rising_surveys;
};

// The paths of one drillhole database.
struct drillhole_files {
    std::vector<std::string> collars;   // at least one
    std::vector<std::string> surveys;   // may be empty
    std::vector<std::string> intervals; // may be empty
};

// Loads and desurveys. Fails with the place of the first fault: a row with the wrong
// number of fields, a non-numeric coordinate, depth, azimuth or dip (a dip beyond +-90),
// a hole id repeated in the collar tables, a survey or interval row whose hole has no
// collar, two survey records at one depth, a negative depth, an interval whose from is
// past its to, a table that is not of the kind its place wants. On failure *set is empty.
bool load_drillholes(const drillhole_files &files, const table_options &options, drillhole_set *set,
                     load_error *error);

// Value of column (of the interval's table) for an interval; NaN when missing.
double drill_value(const drillhole_set &set, const drill_interval &interval, size_t column);

// Finds a value column by name (any case) in any interval table: 1 and *table, *column.
bool find_drill_value(const drillhole_set &set, const std::string &name, int *table,
                      size_t *column);

// World position on the hole at along-hole depth.
void drill_position(const drill_hole &hole, double depth, double out[3]);

// The hole's path from depth from to depth to as x, y, z triples appended to xyz: the
// two ends and every station between them, so a bent hole stays bent when drawn.
void drill_path(const drill_hole &hole, double from, double to, std::vector<double> *xyz);
