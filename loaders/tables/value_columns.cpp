// Value columns: numeric or text by their first value, read row by row.
#include "loaders/tables/value_columns.h"

namespace {

// Folded names of ids, numbers, lattice indices, coordinates, normals and counts.
const char *const label_names[] = {"id",
                                   "fid",
                                   "objectid",
                                   "index",
                                   "idx",
                                   "row",
                                   "rowid",
                                   "sample",
                                   "sampleno",
                                   "samplenumber",
                                   "samplenum",
                                   "ijk",
                                   "ix",
                                   "iy",
                                   "iz",
                                   "i",
                                   "j",
                                   "k",
                                   "profile",
                                   "profileno",
                                   "line",
                                   "lineno",
                                   "station",
                                   "no",
                                   "num",
                                   "number",
                                   "seq",
                                   "sequence",
                                   "x",
                                   "y",
                                   "z",
                                   "lat",
                                   "latitude",
                                   "lon",
                                   "long",
                                   "longitude",
                                   "east",
                                   "easting",
                                   "north",
                                   "northing",
                                   "nx",
                                   "ny",
                                   "nz",
                                   "normalx",
                                   "normaly",
                                   "normalz",
                                   "xnormal",
                                   "ynormal",
                                   "znormal",
                                   "count",
                                   "n",
                                   "npoints",
                                   "numpoints",
                                   "samples",
                                   "nsamples",
                                   "returns",
                                   "numberofreturns",
                                   "returnnumber",
                                   "pointsourceid",
                                   nullptr};

// Lower case, blanks, underscores, hyphens and dots dropped.
std::string folded(const std::string &name) {
    std::string out;
    for (char c : name) {
        // Dropping these characters lets one list entry match many spellings: "Sample_No.",
        // "sample-no" and "SAMPLE NO" all fold to "sampleno". Only ASCII capitals are lowered, by
        // adding 32, so the result does not depend on the locale, and other bytes pass through
        // unchanged.
        if (c == ' ' || c == '\t' || c == '_' || c == '-' || c == '.') continue;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return out;
}

} // namespace

bool value_name_is_label(const std::string &name) {
    const std::string f = folded(name);
    // The length test keeps size() - 2 from wrapping on shorter names and leaves a bare "id" to
    // the list below.
    if (f.size() > 2 && f.compare(f.size() - 2, 2, "id") == 0) return true; // sampleid, bhid
    // The walk stops at the nullptr that closes the list, so that entry must stay last. A new
    // entry has to be in folded form ("sampleno", not "sample_no") or it can never match.
    for (const char *const *label = label_names; *label; label++)
        if (f == *label) return true;
    return false;
}

// Each column's type is settled by its first value that is not missing, so later rows are not
// looked at here. With "", "2.5", "abc" the column is numeric, and read_row_values meets "abc"
// later; with "BIF", "3" it is text, and the 3 is kept as text.
void split_value_columns(const csv_table &table, const std::vector<int> &columns,
                         value_columns *out) {
    *out = value_columns();
    const size_t rows = csv_data_rows(table);
    for (int column : columns) {
        const size_t c = static_cast<size_t>(column);
        // A column with no value at all keeps numeric true, so if it is not left out below it is
        // listed among the numeric ones.
        bool numeric = true, empty = true;
        text_sample first;
        for (size_t r = 0; r < rows && empty; r++) {
            const std::string_view field = csv_cell(table, r, c);
            if (csv_is_missing(field)) continue;
            double v;
            numeric = csv_parse_number(field, &v) || csv_is_huge_number(field);
            empty = false;
            first.text = std::string(field);
            csv_cell_position(table, static_cast<long>(r), c, &first.line, &first.column);
        }
        std::string name(csv_header_name(table, c));
        // A nameless column with nothing in it is the mark of trailing commas, no data.
        if (table.has_header && name.empty() && empty) continue;
        // The count is of the columns passed in, not of the whole table: column 3 alone is called
        // "value", while columns 3 and 4 become "column 4" and "column 5".
        if (!table.has_header)
            name = columns.size() == 1 ? "value" : "column " + std::to_string(c + 1);
        else if (name.empty())
            name = "column " + std::to_string(c + 1);
        // The vectors run in parallel: names[i] belongs to numeric[i], and text_names[i] and
        // text_firsts[i] to text[i]. Whatever adds to one of a group must add to the others.
        if (numeric) {
            out->numeric.push_back(column);
            out->names.push_back(name);
        } else {
            out->text_names.push_back(name);
            out->text.push_back(column);
            out->text_firsts.push_back(first);
        }
    }
}

bool read_row_values(const csv_table &table, const value_columns &columns, size_t row,
                     std::vector<double> *values, load_error *error) {
    // Values go in the order of columns.numeric, one for each, so the n-th value appended belongs
    // to names[n]. On failure those already appended for this row stay in *values.
    for (int column : columns.numeric) {
        double v;
        if (!csv_value(table, row, static_cast<size_t>(column), &v, error)) return false;
        values->push_back(v);
    }
    return true;
}

void read_row_texts(const csv_table &table, const value_columns &columns, size_t row,
                    std::vector<std::string> *texts) {
    for (int column : columns.text) {
        const std::string_view field = csv_cell(table, row, static_cast<size_t>(column));
        // A missing field still adds an entry, which keeps the texts in step with columns.text:
        // "BIF", missing, "wet" gives "BIF", "", "wet". The string built here owns its characters,
        // so it does not depend on the table's storage.
        texts->emplace_back(csv_is_missing(field) ? std::string_view() : csv_trimmed(field));
    }
}
