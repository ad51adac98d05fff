// Drillhole databases: collars, surveys and intervals joined by hole id, checked, and
// desurveyed into stations.
#include "loaders/tables/drillholes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "loaders/tables/value_columns.h"

namespace {

// A survey record and the row it came from, for errors found after sorting.
struct survey_record {
    survey_station station;
    size_t table; // index into the survey tables
    size_t row;
};

// Ten significant digits keep messages short (12.5 prints as "12.5"), and the longest such text,
// with sign, point and exponent, fits well within 32 bytes. Depths that differ only past the tenth
// digit read the same in an error.
std::string number_text(double v) {
    char text[32];
    snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// The hole id of a row; fails on an empty one.
bool hole_id(const csv_table &table, const table_columns &columns, size_t row, std::string *id,
             load_error *error) {
    // The cast presumes the column was found: a negative index would turn into a huge size_t.
    const size_t c = static_cast<size_t>(columns.column[ROLE_HOLE]);
    *id = std::string(csv_trimmed(csv_cell(table, row, c)));
    // Tested after trimming, so a field of blanks counts as empty too.
    if (id->empty())
        return csv_cell_error(table, static_cast<long>(row), c, "empty hole id", error);
    return true;
}

// Finds the hole of a survey or interval row; fails when it has no collar.
bool find_hole(const std::unordered_map<std::string, size_t> &index, const csv_table &table,
               const table_columns &columns, size_t row, const char *what, size_t *hole,
               load_error *error) {
    std::string id;
    if (!hole_id(table, columns, row, &id, error)) return false;
    // Ids match byte for byte once trimmed, so "DH1" and "dh1" are two holes. The index must
    // already hold the collars of every file, which is why load_drillholes reads those first.
    auto found = index.find(id);
    if (found == index.end())
        return csv_cell_error(
            table, static_cast<long>(row), static_cast<size_t>(columns.column[ROLE_HOLE]),
            std::string(what) + " for hole \"" + id + "\", which has no collar", error);
    *hole = found->second;
    return true;
}

// A depth along the hole: a number, not negative.
bool depth_value(const csv_table &table, size_t row, int column, double *value, load_error *error) {
    const size_t c = static_cast<size_t>(column);
    if (!csv_number(table, row, c, value, error)) return false;
    if (*value < 0)
        return csv_cell_error(table, static_cast<long>(row), c,
                              "negative depth " + number_text(*value), error);
    return true;
}

// Refuses two intervals of one table that overlap on one hole: both would be drawn on
// the same stretch, and only one could be seen. Named at the later row, with the
// earlier row's line. own holds each hole's intervals of this table, in file order.
bool overlap_free(const csv_table &table, const table_columns &columns,
                  const std::vector<drill_hole> &holes,
                  std::vector<std::vector<drill_interval>> *own, load_error *error) {
    // own is indexed like holes, so h names the hole in the message as well.
    for (size_t h = 0; h < own->size(); h++) {
        std::vector<drill_interval> &list = (*own)[h];
        std::stable_sort(
            list.begin(), list.end(),
            [](const drill_interval &a, const drill_interval &b) { return a.from < b.from; });
        size_t reach = 0; // the interval reaching deepest so far
        for (size_t i = 1; i < list.size(); i++) {
            // Strictly less, so intervals that only touch are fine: 0-10 and 10-20 pass, while
            // 0-10 and 8-12 fail because 8 < 10.
            if (list[i].from < list[reach].to) {
                // Sorting by depth lost the file order, so the row numbers decide which interval
                // gets the blame. With 0-10 on row 7 and 8-12 on row 3, a is row 3 and b is row 7:
                // the error stands at row 7 and cites the line of row 3.
                const drill_interval &a = list[i].row < list[reach].row ? list[i] : list[reach];
                const drill_interval &b = list[i].row < list[reach].row ? list[reach] : list[i];
                int line, column;
                csv_cell_position(table, static_cast<long>(a.row),
                                  static_cast<size_t>(columns.column[ROLE_FROM]), &line, &column);
                return csv_cell_error(
                    table, static_cast<long>(b.row), static_cast<size_t>(columns.column[ROLE_FROM]),
                    "hole \"" + holes[h].id + "\": the interval from " + number_text(b.from) +
                        " to " + number_text(b.to) + " overlaps the one from " +
                        number_text(a.from) + " to " + number_text(a.to) + " (line " +
                        std::to_string(line) + ")",
                    error);
            }
            if (list[i].to > list[reach].to) reach = i;
        }
    }
    return true;
}

} // namespace

// Works in four passes whose order matters: collars fill the id index, surveys and intervals look
// their holes up in it and may lengthen them, and stations are computed last, from the final
// lengths. The first fault in any pass ends the load.
bool load_drillholes(const drillhole_files &files, const table_options &options, drillhole_set *set,
                     load_error *error) {
    *set = drillhole_set();
    // Everything is gathered here and moved into *set only at the end, so a failed load leaves
    // *set empty rather than half filled.
    drillhole_set out;
    // From trimmed hole id to position in out.holes. surveys, collar_places and each table's own
    // use that same position.
    std::unordered_map<std::string, size_t> index;
    // Where each hole's collar row is, to name it when an id repeats.
    std::vector<std::string> collar_places;
    if (files.collars.empty()) return fail_load(error, "", 1, 1, "no collar table given");

    for (const std::string &path : files.collars) {
        csv_table table;
        table_columns columns;
        if (!read_table_as(path.c_str(), TABLE_COLLAR, options, &table, &columns, error))
            return false;
        const size_t rows = csv_data_rows(table);
        // Only the header is left in such a table, so rows[0] is the header row and gives the
        // error its line. Survey and interval tables without data rows are accepted.
        if (rows == 0)
            return fail_load(error, path, static_cast<int>(table.rows[0].line), 1,
                             "collar table has no rows below its header");
        for (size_t r = 0; r < rows; r++) {
            drill_hole hole;
            if (!hole_id(table, columns, r, &hole.id, error)) return false;
            // Counts on the three coordinate roles following one another from ROLE_X.
            for (int axis = 0; axis < 3; axis++)
                if (!csv_number(table, r, static_cast<size_t>(columns.column[ROLE_X + axis]),
                                &hole.collar[axis], error))
                    return false;
            // A starting value only: the stated length, the deepest survey record and the deepest
            // interval end can each raise it.
            hole.length = 0;
            if (columns.column[ROLE_LENGTH] >= 0) {
                double length;
                const size_t c = static_cast<size_t>(columns.column[ROLE_LENGTH]);
                if (!csv_value(table, r, c, &length, error)) return false;
                // A missing length arrives as NaN, which is not below 0 and so passes here; the
                // finite test after it then leaves the length at 0.
                if (length < 0)
                    return csv_cell_error(table, static_cast<long>(r), c,
                                          "negative hole length " + number_text(length), error);
                if (std::isfinite(length)) hole.length = length;
            }
            int line, column;
            csv_cell_position(table, static_cast<long>(r),
                              static_cast<size_t>(columns.column[ROLE_HOLE]), &line, &column);
            // emplace changes nothing when the id is there already, and placed.first then leads to
            // the earlier hole. The stored number is the position the push_back below will give
            // this hole; the id is copied before the hole is moved away.
            auto placed = index.emplace(hole.id, out.holes.size());
            if (!placed.second)
                return fail_load(error, path, line, column,
                                 "hole \"" + hole.id + "\" has a collar already (" +
                                     collar_places[placed.first->second] + ")");
            collar_places.push_back((files.collars.size() > 1 ? path + ":" : std::string("line ")) +
                                    std::to_string(line));
            out.holes.push_back(std::move(hole));
        }
    }

    // Survey records per hole, checked and sorted by depth.
    std::vector<std::vector<survey_record>> surveys(out.holes.size());
    // The survey tables stay until their depths are checked, for the places in errors.
    std::vector<csv_table> survey_tables(files.surveys.size());
    // Kept per table because columns lasts for one turn of the loop, while the check for repeated
    // depths runs after all survey tables are read.
    std::vector<size_t> survey_depth_column(files.surveys.size(), 0);
    for (size_t t = 0; t < files.surveys.size(); t++) {
        csv_table &table = survey_tables[t];
        table_columns columns;
        if (!read_table_as(files.surveys[t].c_str(), TABLE_SURVEY, options, &table, &columns,
                           error))
            return false;
        // Stays true only while every dip in this table is above 0; a dip of exactly 0 clears it.
        bool positive = true;
        for (size_t r = 0; r < csv_data_rows(table); r++) {
            size_t hole;
            if (!find_hole(index, table, columns, r, "survey row", &hole, error)) return false;
            survey_record record{{0, 0, 0}, t, r};
            if (!depth_value(table, r, columns.column[ROLE_DEPTH], &record.station.depth, error) ||
                !csv_number(table, r, static_cast<size_t>(columns.column[ROLE_AZIMUTH]),
                            &record.station.azimuth, error) ||
                !csv_number(table, r, static_cast<size_t>(columns.column[ROLE_DIP]),
                            &record.station.dip, error))
                return false;
            // Exactly 90 or -90, a vertical hole, is allowed. Azimuth needs no such limit, since
            // survey_direction uses only its sine and cosine: 370 degrees acts as 10.
            if (std::fabs(record.station.dip) > 90)
                return csv_cell_error(
                    table, static_cast<long>(r), static_cast<size_t>(columns.column[ROLE_DIP]),
                    "dip " + number_text(record.station.dip) + " is beyond 90 degrees either way",
                    error);
            surveys[hole].push_back(record);
            if (!(record.station.dip > 0)) positive = false;
        }
        survey_depth_column[t] = static_cast<size_t>(columns.column[ROLE_DEPTH]);
        // With negative dips pointing down, a table of only positive dips makes its holes rise
        // from their collars. It is noted in rising_surveys, not refused: dips 60 and 55 list the
        // file, 60 and -55 do not. The row count keeps an empty table, where positive was never
        // cleared, off the list.
        if (positive && csv_data_rows(table) > 0 && options.dip == DIP_NEGATIVE_DOWN)
            out.rising_surveys.push_back(files.surveys[t]);
    }

    for (size_t h = 0; h < out.holes.size(); h++) {
        std::vector<survey_record> &records = surveys[h];
        // Records of one hole may come from several tables and are merged here. The desurvey needs
        // strictly increasing depths, which this sort and the check for equal neighbours together
        // ensure.
        std::stable_sort(records.begin(), records.end(),
                         [](const survey_record &a, const survey_record &b) {
                             return a.station.depth < b.station.depth;
                         });
        for (size_t i = 1; i < records.size(); i++)
            if (records[i].station.depth == records[i - 1].station.depth) {
                // The sort keeps file order among equal depths: the later row is the fault.
                const survey_record &later = records[i], &earlier = records[i - 1];
                int line, column;
                // The earlier record may sit in another table, so both the table and its depth
                // column are looked up through the record.
                csv_cell_position(survey_tables[earlier.table], static_cast<long>(earlier.row),
                                  survey_depth_column[earlier.table], &line, &column);
                return csv_cell_error(
                    survey_tables[later.table], static_cast<long>(later.row),
                    survey_depth_column[later.table],
                    "hole \"" + out.holes[h].id + "\" has a survey record at depth " +
                        number_text(later.station.depth) + " already (" +
                        (earlier.table == later.table ? std::string("line ")
                                                      : survey_tables[earlier.table].file + ":") +
                        std::to_string(line) + ")",
                    error);
            }
        // After the sort the last record is the deepest. A stated length of 100 with a survey at
        // 120 becomes 120; a longer stated length stays.
        if (!records.empty())
            out.holes[h].length = std::max(out.holes[h].length, records.back().station.depth);
    }
    // Frees the survey files' text before the interval tables are read. From here on only the
    // station numbers of each record may be used, as its table and row no longer lead anywhere.
    survey_tables.clear();

    for (const std::string &path : files.intervals) {
        csv_table table;
        table_columns columns;
        if (!read_table_as(path.c_str(), TABLE_INTERVAL, options, &table, &columns, error))
            return false;
        value_columns values;
        split_value_columns(table, columns.values, &values);
        // This table's intervals per hole, to find any two that overlap.
        std::vector<std::vector<drill_interval>> own(out.holes.size());
        // Gathers what outlives the csv_table, which is dropped at the end of each turn.
        interval_table info;
        info.file = path;
        info.value_names = values.names;
        info.text_names = values.text_names;
        info.text_firsts = values.text_firsts;
        // The position this table takes when info is pushed below, so nothing else may be added to
        // out.tables before then.
        const int t = static_cast<int>(out.tables.size());
        const size_t rows = csv_data_rows(table);
        info.values.reserve(rows * values.numeric.size());
        for (size_t r = 0; r < rows; r++) {
            size_t hole;
            if (!find_hole(index, table, columns, r, "interval", &hole, error)) return false;
            drill_interval interval{0, 0, t, r};
            if (!depth_value(table, r, columns.column[ROLE_FROM], &interval.from, error) ||
                !depth_value(table, r, columns.column[ROLE_TO], &interval.to, error))
                return false;
            // Equal depths pass, so an interval may have zero length.
            if (interval.from > interval.to)
                return csv_cell_error(table, static_cast<long>(r),
                                      static_cast<size_t>(columns.column[ROLE_FROM]),
                                      "from " + number_text(interval.from) + " is past to " +
                                          number_text(interval.to),
                                      error);
            // Has to run for each row in file order and add the same count of values every time,
            // because drill_value finds a value by row number alone.
            if (!read_row_values(table, values, r, &info.values, error)) return false;
            read_row_texts(table, values, r, &info.texts);
            drill_hole &h = out.holes[hole];
            h.length = std::max(h.length, interval.to);
            h.intervals.push_back(interval);
            // A second copy, for this table only: overlaps are refused within one table, while
            // intervals of different tables may cover the same stretch. overlap_free reorders this
            // copy and leaves the hole's own list as it is.
            own[hole].push_back(interval);
        }
        if (!overlap_free(table, columns, out.holes, &own, error)) return false;
        out.tables.push_back(std::move(info));
    }

    for (size_t h = 0; h < out.holes.size(); h++) {
        drill_hole &hole = out.holes[h];
        std::stable_sort(hole.intervals.begin(), hole.intervals.end(),
                         [](const drill_interval &a, const drill_interval &b) {
                             // Puts the intervals of one table side by side within a hole, by
                             // increasing from.
                             return a.table != b.table ? a.table < b.table : a.from < b.from;
                         });
        std::vector<survey_station> records;
        records.reserve(surveys[h].size());
        for (const survey_record &r : surveys[h])
            records.push_back(r.station);
        // Room for the collar station, one station per record and the one added at the hole's end.
        // Since the vector does not grow after this, the reference last stays valid while
        // stations[n] is written.
        hole.stations.resize(records.size() + 2);
        size_t n = desurvey_minimum_curvature(hole.collar, records.data(), records.size(),
                                              options.dip, hole.stations.data());
        // One more station at the hole's end, so the stations span the whole hole.
        if (hole.length > hole.stations[n - 1].depth) {
            const hole_station &last = hole.stations[n - 1];
            const double beyond = hole.length - last.depth;
            // Runs straight on in the last direction: from z -100 at depth 100, heading straight
            // down, a hole of length 120 ends at z -120. A hole without surveys becomes a vertical
            // line from its collar in this way.
            hole.stations[n] = hole_station{hole.length,
                                            last.x + beyond * last.dx,
                                            last.y + beyond * last.dy,
                                            last.z + beyond * last.dz,
                                            last.dx,
                                            last.dy,
                                            last.dz};
            n++;
        }
        // Drops the unused slots. The collar station always remains, so hole_position gets the one
        // station it needs at least.
        hole.stations.resize(n);
    }
    *set = std::move(out);
    return true;
}

double drill_value(const drillhole_set &set, const drill_interval &interval, size_t column) {
    const interval_table &table = set.tables[static_cast<size_t>(interval.table)];
    // Values lie row after row, and column counts the names in value_names, not the file's
    // columns. With 3 names, row 2 and column 1 give 2 * 3 + 1 = 7.
    return table.values[interval.row * table.value_names.size() + column];
}

bool find_drill_value(const drillhole_set &set, const std::string &name, int *table,
                      size_t *column) {
    auto lower = [](std::string s) {
        // Folds ASCII letters only; other bytes, such as those of accented UTF-8 letters, must
        // match exactly.
        for (char &c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    };
    const std::string want = lower(name);
    // The first match wins, by table order and then column order, so a name repeated in a later
    // table is not reached. Without a match *table and *column keep their old values.
    for (size_t t = 0; t < set.tables.size(); t++)
        for (size_t c = 0; c < set.tables[t].value_names.size(); c++)
            if (lower(set.tables[t].value_names[c]) == want) {
                *table = static_cast<int>(t);
                *column = c;
                return true;
            }
    return false;
}

void drill_position(const drill_hole &hole, double depth, double out[3]) {
    hole_position(hole.stations.data(), hole.stations.size(), depth, out);
}

// Appends to xyz without clearing it, at least two points per call. The ends lie on the arc, but
// the stations between are joined as a polyline, so a curved stretch is drawn by its chords.
void drill_path(const drill_hole &hole, double from, double to, std::vector<double> *xyz) {
    double p[3];
    drill_position(hole, from, p);
    xyz->insert(xyz->end(), p, p + 3);
    for (const hole_station &s : hole.stations)
        if (s.depth > from && s.depth < to) {
            const double q[3] = {s.x, s.y, s.z};
            xyz->insert(xyz->end(), q, q + 3);
        }
    drill_position(hole, to, p);
    xyz->insert(xyz->end(), p, p + 3);
}
