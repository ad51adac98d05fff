// Point sets: x, y, z and optional values per row, from CSV or whitespace XYZ files.
#include "loaders/tables/point_table.h"

#include "loaders/tables/value_columns.h"

// Reads the file as a point table, splits the columns left over from x, y, z into numeric and text
// ones, then appends one row at a time to a local set. That set is moved to *points only after the
// last row, so a fault midway leaves *points as cleared here.
bool load_point_table(const char *path, const table_options &options, point_set *points,
                      load_error *error) {
    *points = point_set();
    csv_table table;
    table_columns columns;
    if (!read_table_as(path, TABLE_POINT, options, &table, &columns, error)) return false;
    const size_t rows = csv_data_rows(table);
    if (rows == 0)
        return fail_load(error, path, static_cast<int>(table.rows[0].line), 1,
                         "point table has no rows below its header");
    point_set out;
    out.file = path;
    value_columns values;
    split_value_columns(table, columns.values, &values);
    out.value_names = values.names;
    out.text_names = values.text_names;
    out.text_firsts = values.text_firsts;
    out.xyz.reserve(rows * 3);
    out.values.reserve(rows * values.numeric.size());
    for (size_t r = 0; r < rows; r++) {
        for (int axis = 0; axis < 3; axis++) {
            // Only z can lack a column here, as recognise_table insists on x and y and excuses z
            // only when fixed_z_set: a row 10, 20 with fixed_z 5 is stored as 10, 20, 5.
            double v = options.fixed_z;
            if (columns.column[ROLE_X + axis] < 0) { // z of a table of x and y only
                out.xyz.push_back(v);
                continue;
            }
            if (!csv_number(table, r, static_cast<size_t>(columns.column[ROLE_X + axis]), &v,
                            error))
                return false;
            out.xyz.push_back(v);
        }
        // Values go in row by row, in step with xyz, so with 2 numeric columns point 3 has its
        // values at indices 6 and 7.
        if (!read_row_values(table, values, r, &out.values, error)) return false;
        read_row_texts(table, values, r, &out.texts);
    }
    *points = std::move(out);
    return true;
}
