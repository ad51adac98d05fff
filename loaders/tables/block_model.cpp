// Block models: centres, sizes and values per row, and the cutoff filter.
#include "loaders/tables/block_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "loaders/tables/value_columns.h"

namespace {

// The spacing of one axis's centres: the least step between distinct centres, when every
// step is a whole multiple of it (cells may be missing from the lattice). 0 when the
// axis has one centre only, -1 when the steps are not multiples of one spacing; *where
// then names two centres that break it.
double axis_spacing(std::vector<double> centres, std::string *where) {
    std::sort(centres.begin(), centres.end());
    const double scale = std::max(std::fabs(centres.front()), std::fabs(centres.back()));
    const double same = 1e-9 * std::max(scale, 1.0);
    std::vector<double> distinct;
    for (double c : centres)
        if (distinct.empty() || c - distinct.back() > same) distinct.push_back(c);
    if (distinct.size() < 2) return 0;
    double step = distinct[1] - distinct[0];
    for (size_t k = 2; k < distinct.size(); k++)
        step = std::min(step, distinct[k] - distinct[k - 1]);
    for (size_t k = 1; k < distinct.size(); k++) {
        const double ratio = (distinct[k] - distinct[k - 1]) / step;
        if (std::fabs(ratio - std::round(ratio)) > 1e-4 * std::max(ratio, 1.0)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "%.10g and %.10g are %.10g apart, the least step %.10g", distinct[k - 1],
                          distinct[k], distinct[k] - distinct[k - 1], step);
            *where = text;
            return -1;
        }
    }
    return step;
}

// Cell sizes from the spacing of the centres on each axis. An axis of one layer takes
// the least spacing of the others. False when an axis is irregular or no axis has two
// layers; *why then says so.
bool lattice_sizes(const csv_table &table, const table_columns &columns, size_t rows,
                   double size[3], std::string *why, load_error *error) {
    static const char axis_names[] = "xyz";
    for (int axis = 0; axis < 3; axis++) {
        std::vector<double> centres(rows);
        for (size_t r = 0; r < rows; r++)
            if (!csv_number(table, r, static_cast<size_t>(columns.column[ROLE_X + axis]),
                            &centres[r], error))
                return false;
        std::string where;
        size[axis] = axis_spacing(centres, &where);
        if (size[axis] < 0) {
            *why = std::string("the ") + axis_names[axis] +
                   " centres are not on a regular lattice (" + where + ")";
            return false;
        }
    }
    double least = 0;
    for (int axis = 0; axis < 3; axis++)
        if (size[axis] > 0 && (least == 0 || size[axis] < least)) least = size[axis];
    if (least == 0) return false;
    for (int axis = 0; axis < 3; axis++)
        if (size[axis] == 0) size[axis] = least;
    return true;
}

// Refuses a cell that repeats an earlier one (the same centre and sizes), at the later
// row's centre: a model exported twice, or a million rows of one cell, would draw one box
// a million times over and say nothing of the fault.
bool refuse_repeated_cells(const csv_table &table, const table_columns &columns,
                           const std::vector<block_cell> &cells, load_error *error) {
    // NOTE: cells are sorted by a hash of their six numbers (cheap for tens of millions),
    // and only equal hashes are compared in full.
    auto same = [&](size_t a, size_t b) {
        const block_cell &p = cells[a], &q = cells[b];
        return p.x == q.x && p.y == q.y && p.z == q.z && p.dx == q.dx && p.dy == q.dy &&
               p.dz == q.dz;
    };
    std::vector<std::pair<uint64_t, size_t>> order(cells.size());
    for (size_t k = 0; k < cells.size(); k++) {
        const double *v = &cells[k].x;
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < 6; i++) {
            uint64_t bits;
            std::memcpy(&bits, v + i, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
            h ^= h >> 29;
        }
        order[k] = {h, k};
    }
    std::sort(order.begin(), order.end());
    size_t first = 0, again = 0;
    bool found = false;
    for (size_t k = 1; k < order.size(); k++) {
        if (order[k].first != order[k - 1].first) continue;
        // The run of equal hashes, in row order (the pairs sort by row within a hash): the
        // first row equal to a distinct cell seen before it in the run.
        size_t start = k - 1, end = k;
        while (end + 1 < order.size() && order[end + 1].first == order[k].first)
            end++;
        std::vector<size_t> distinct;
        for (size_t i = start; i <= end; i++) {
            const size_t row = order[i].second;
            auto seen = std::find_if(distinct.begin(), distinct.end(),
                                     [&](size_t d) { return same(d, row); });
            if (seen == distinct.end()) {
                distinct.push_back(row);
            } else {
                if (!found || row < again) {
                    first = *seen;
                    again = row;
                    found = true;
                }
                break;
            }
        }
        k = end;
    }
    if (!found) return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "this cell repeats the cell of line %u (the same centre and sizes): a block "
                  "model holds each cell once",
                  table.rows[first + 1].line);
    return csv_cell_error(table, static_cast<long>(again),
                          static_cast<size_t>(columns.column[ROLE_X]), text, error);
}

} // namespace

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
    double size[3] = {options.block_size[0], options.block_size[1], options.block_size[2]};
    block_model out;
    if (!size_columns && !given) {
        // Cell centres of a regular lattice tell their own sizes.
        std::string why;
        load_error number_error;
        if (!lattice_sizes(table, columns, rows, size, &why, &number_error)) {
            if (!number_error.message.empty()) {
                if (error) *error = number_error;
                return false;
            }
            return fail_load(error, path, header_line, 1,
                             "no block sizes: no size columns (xinc, dx, size_x and the like) and "
                             "no size given for all cells" +
                                 (why.empty() ? std::string() : ", and " + why));
        }
        char note[200];
        std::snprintf(note, sizeof note,
                      "no size columns: cells sized %.10g x %.10g x %.10g from the spacing of "
                      "their centres",
                      size[0], size[1], size[2]);
        out.note = note;
    }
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
                v[3 + axis] = size[axis];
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
    if (!refuse_repeated_cells(table, columns, out.cells, error)) return false;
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
