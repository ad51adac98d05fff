// Block models: centres, sizes and values per row, and the cutoff filter.
#include "loaders/tables/block_model.h"

#include <cctype>

#include "loaders/tables/value_columns.h"

bool load_block_model(const char *path, const table_options &options, block_model *model,
                      load_error *error) {
    *model = block_model();
    csv_table table;
    table_columns columns;
    if (!read_table_as(path, TABLE_BLOCK, options, &table, &columns, error)) return false;
    const int header_line = static_cast<int>(table.rows[0].line);
    const size_t rows = csv_data_rows(table);
    if (rows == 0)
        return fail_load(error, path, header_line, 1, "block table has no rows below its header");
    const bool size_columns = columns.column[ROLE_SIZE_X] >= 0;
    const bool given =
        options.block_size[0] > 0 && options.block_size[1] > 0 && options.block_size[2] > 0;
    if (!size_columns && !given)
        return fail_load(error, path, header_line, 1,
                         "no block sizes: no size columns (xinc, dx, size_x and the like) and no "
                         "size given for all cells");
    block_model out;
    out.file = path;
    value_columns values;
    split_value_columns(table, columns.values, &values);
    out.value_names = values.names;
    out.text_names = values.text_names;
    out.text_firsts = values.text_firsts;
    out.cells.reserve(rows);
    out.values.reserve(rows * values.numeric.size());
    for (size_t r = 0; r < rows; r++) {
        double v[6];
        for (int axis = 0; axis < 3; axis++) {
            if (!csv_number(table, r, static_cast<size_t>(columns.column[ROLE_X + axis]), &v[axis],
                            error))
                return false;
            if (!size_columns) {
                v[3 + axis] = options.block_size[axis];
                continue;
            }
            const size_t c = static_cast<size_t>(columns.column[ROLE_SIZE_X + axis]);
            if (!csv_number(table, r, c, &v[3 + axis], error)) return false;
            if (!(v[3 + axis] > 0))
                return csv_cell_error(
                    table, static_cast<long>(r), c,
                    "block size " + std::string(csv_cell(table, r, c)) + " is not above 0", error);
        }
        out.cells.push_back(block_cell{v[0], v[1], v[2], v[3], v[4], v[5]});
        if (!read_row_values(table, values, r, &out.values, error)) return false;
        read_row_texts(table, values, r, &out.texts);
    }
    *model = std::move(out);
    return true;
}

int find_block_value(const block_model &model, const std::string &name) {
    for (size_t i = 0; i < model.value_names.size(); i++) {
        const std::string &have = model.value_names[i];
        bool same = have.size() == name.size();
        for (size_t k = 0; same && k < name.size(); k++)
            same = tolower(static_cast<unsigned char>(have[k])) ==
                   tolower(static_cast<unsigned char>(name[k]));
        if (same) return static_cast<int>(i);
    }
    return -1;
}

void block_model_cutoff(block_model *model, size_t column, double cutoff) {
    const size_t width = model->value_names.size();
    const size_t text_width = model->text_names.size();
    if (column >= width) return;
    size_t kept = 0;
    for (size_t i = 0; i < model->cells.size(); i++) {
        // NaN fails the comparison, so missing values are dropped too.
        if (!(model->values[i * width + column] >= cutoff)) continue;
        model->cells[kept] = model->cells[i];
        for (size_t k = 0; k < width; k++)
            model->values[kept * width + k] = model->values[i * width + k];
        for (size_t k = 0; kept != i && k < text_width; k++)
            model->texts[kept * text_width + k] = std::move(model->texts[i * text_width + k]);
        kept++;
    }
    model->cells.resize(kept);
    model->values.resize(kept * width);
    model->texts.resize(kept * text_width);
}
