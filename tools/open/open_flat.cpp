// The loaded records turned into the builders' plain arrays.
#include "tools/open/open_flat.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Lays the loaded records out as flat arrays for the builders and grows one box around them in
// true coordinates. open_flatten drives it: meshes, then the faces and strings of drawings, then
// drillholes, block models and points. flatten_holes cuts each drillhole into strips, while block
// models and point sets try flatten_categories first and fall back on flatten_values. Meshes,
// cells and points keep pointers into the loaded data; strings, drillhole strips and the chosen
// values are copies. NaN stands for a missing value throughout.
constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();

// The points of three coordinates added to the box.
void extend(orv_box *box, const std::vector<double> &xyz) {
    // Testing k + 2 against the size skips an incomplete last triple and holds for an empty array,
    // where size() - 2 would wrap round to a huge number.
    for (size_t k = 0; k + 2 < xyz.size(); k += 3)
        orv_box_add(box, xyz[k], xyz[k + 1], xyz[k + 2]);
}

// One stretch of the hole as a strip of its path, bends and all, with its value.
void hole_piece(open_flat_holes *holes, const drill_hole &hole, double from, double to,
                double value) {
    // Written as a negated comparison so that a NaN depth is dropped too, along with empty and
    // reversed stretches.
    if (!(to > from)) return;
    std::vector<double> path;
    drill_path(hole, from, to, &path);
    holes->xyz.insert(holes->xyz.end(), path.begin(), path.begin() + (long)(path.size() / 3 * 3));
    // Each strip appends only its end, which is also the start of the next. This relies on the 0
    // that flatten_holes puts into starts before the first strip.
    holes->starts.push_back(holes->xyz.size() / 3);
    holes->strip_values.push_back(value);
}

// The interval table and column the holes are coloured by: the one named, else the
// first table with values, its first column.
void hole_value(const drillhole_set &set, const std::string &value, int *table, size_t *column) {
    // A name that find_drill_value does not find, such as that of a text column, falls through to
    // the default below. flatten_holes then overrides the table if a text column matches.
    if (!value.empty() && find_drill_value(set, value, table, column)) return;
    *table = -1;
    *column = 0;
    // The loop stops at the first table with a value column; table stays -1 when no table has one.
    for (size_t t = 0; t < set.tables.size() && *table < 0; t++)
        if (!set.tables[t].value_names.empty()) *table = (int)t;
}

// The texts as categories: their sorted names, and each row's index (NaN for none).
void as_categories(const std::vector<std::string> &texts, open_flat_cells *cells) {
    cells->category_names = texts;
    // Sorting and removing duplicates gives each distinct text one index and makes the binary
    // search below valid. For the texts ox, (empty), fr, ox the names become fr, ox and the values
    // 1, NaN, 0, 1.
    std::sort(cells->category_names.begin(), cells->category_names.end());
    cells->category_names.erase(
        std::unique(cells->category_names.begin(), cells->category_names.end()),
        cells->category_names.end());
    // An empty text sorts before all others and is there at most once after unique, so looking at
    // the first name is enough.
    if (!cells->category_names.empty() && cells->category_names[0].empty())
        cells->category_names.erase(cells->category_names.begin());
    cells->values.clear();
    for (const std::string &t : texts) {
        auto at = std::lower_bound(cells->category_names.begin(), cells->category_names.end(), t);
        // The empty text has no name left in the list, so its row gets NaN rather than an index.
        bool found = !t.empty() && at != cells->category_names.end() && *at == t;
        cells->values.push_back(found ? (double)(at - cells->category_names.begin()) : NO_VALUE);
    }
    cells->valued = true;
}

// Every hole's name, collar and stretches: per interval of the table (grey gaps between)
// when the column has a value, else the whole hole in one.
void flatten_holes(const drillhole_set &set, const std::string &value, bool categories,
                   open_flat_holes *holes, orv_box *box) {
    int table = -1;
    size_t column = 0;
    hole_value(set, value, &table, &column);
    // A text column named by value colours by category; so does the numeric one with
    // categories set.
    std::vector<std::string> texts;
    // Tables are searched in order and the first text column that matches ends both loops, because
    // texts is then no longer empty. A text column wins over a numeric one of the same name.
    for (size_t t = 0; t < set.tables.size() && !value.empty() && texts.empty(); t++) {
        const interval_table &it = set.tables[t];
        for (size_t k = 0; k < it.text_names.size() && texts.empty(); k++) {
            if (strcasecmp(it.text_names[k].c_str(), value.c_str()) != 0) continue;
            table = (int)t;
            holes->value_name = it.text_names[k];
            // The texts are row-major: with two text columns and k = 1 this reads entries 1, 3, 5
            // and so on, one per row.
            for (size_t r = k; r < it.texts.size(); r += it.text_names.size())
                texts.push_back(it.texts[r]);
            // A matched column without rows still has to leave texts non-empty, or the search
            // would go on and the numeric branch below would run.
            if (texts.empty()) texts.push_back("");
        }
    }
    holes->has_table = table >= 0;
    if (holes->has_table && texts.empty()) {
        const interval_table &it = set.tables[(size_t)table];
        size_t width = it.value_names.size();
        holes->value_name = it.value_names[column];
        char text[32];
        // Takes one entry per row of the table, finite or not, so that an interval's row number
        // indexes the column directly.
        for (size_t k = column; width > 0 && k < it.values.size(); k += width) {
            holes->column.push_back(it.values[k]);
            // One finite value is enough to cut the holes by interval; a column of nothing but NaN
            // leaves each hole as a single strip.
            if (std::isfinite(it.values[k])) holes->valued = true;
            if (!categories) continue;
            // NOTE: written only for categories: formatting every value is a twentieth
            // of the load of a large drillhole set.
            std::snprintf(text, sizeof text, "%g", it.values[k]);
            // %g keeps six significant digits, so values that agree to that precision share a
            // category. The codes are then sorted as text: 10 comes before 2.
            texts.push_back(std::isfinite(it.values[k]) ? text : "");
        }
    }
    if (!texts.empty()) {
        open_flat_cells classes;
        as_categories(texts, &classes);
        holes->category_names = classes.category_names;
        // The indexes replace any numeric values gathered above. There is still one per row, so
        // lookups by interval row keep working.
        holes->column = classes.values;
        holes->valued = !classes.category_names.empty();
    }
    // The start of strip 0, needed before any call to hole_piece.
    holes->starts.push_back(0);
    for (const drill_hole &hole : set.holes) {
        holes->names.push_back(hole.id);
        holes->collars.insert(holes->collars.end(),
                              {hole.collar[0], hole.collar[1], hole.collar[2]});
        // Hole h owns strips first_strip[h] to first_strip[h + 1] - 1. The range is empty for a
        // hole of no length, since hole_piece then adds nothing.
        holes->first_strip.push_back(holes->strip_values.size());
        orv_box_add(box, hole.collar[0], hole.collar[1], hole.collar[2]);
        std::vector<double> path;
        drill_path(hole, 0, hole.length, &path);
        // The box takes in the whole path, whatever strips are cut from it.
        extend(box, path);
        if (!holes->valued) {
            hole_piece(holes, hole, 0, hole.length, NO_VALUE);
            continue;
        }
        // The depth covered so far. In a hole 50 long with intervals 10 to 20 and 20 to 30, the
        // strips are 0 to 10 without a value, the two intervals, then 30 to 50 without a value.
        double at = 0;
        for (const drill_interval &interval : hole.intervals) {
            if (interval.table != table) continue;
            // Where intervals overlap, the earlier one in the list keeps the shared part: after 0
            // to 10, an interval 5 to 15 gives only 10 to 15, and one of 3 to 8 gives nothing.
            double from = std::fmax(interval.from, at);
            if (from > at) hole_piece(holes, hole, at, from, NO_VALUE);
            hole_piece(holes, hole, from, interval.to, holes->column[interval.row]);
            // fmax keeps the depth from moving back after a nested interval, and ignores a NaN
            // end.
            at = std::fmax(at, interval.to);
        }
        if (hole.length > at) hole_piece(holes, hole, at, hole.length, NO_VALUE);
    }
    holes->first_strip.push_back(holes->strip_values.size());
}

// The column named value (or the first) of a row-major table of width columns.
void flatten_values(const std::vector<std::string> &names, const std::vector<double> &values,
                    size_t rows, const std::string &value, open_flat_cells *cells) {
    // With no usable column the cells stay unvalued and their values empty, so readers must check
    // valued first. Otherwise values must hold rows times width entries.
    int column = open_value_column(names, value);
    if (column < 0) return;
    size_t width = names.size();
    cells->valued = true;
    cells->value_name = names[(size_t)column];
    for (size_t r = 0; r < rows; r++)
        cells->values.push_back(values[r * width + (size_t)column]);
}

// A text column named value colours by category; so does the numeric column with
// categories set, its values read as codes. False when neither applies.
bool flatten_categories(const std::vector<std::string> &names, const std::vector<double> &values,
                        const std::vector<std::string> &text_names,
                        const std::vector<std::string> &texts, size_t rows,
                        const std::string &value, bool categories, open_flat_cells *cells) {
    std::vector<std::string> column;
    for (size_t k = 0; k < text_names.size() && !value.empty(); k++) {
        // Text columns are tried before the categories flag is looked at, so naming one gives
        // categories even with the flag off.
        if (strcasecmp(text_names[k].c_str(), value.c_str()) != 0) continue;
        for (size_t r = 0; r < rows; r++)
            column.push_back(texts[r * text_names.size() + k]);
        cells->value_name = text_names[k];
        as_categories(column, cells);
        return true;
    }
    int numeric = open_value_column(names, value);
    // Returning false leaves cells untouched, which lets the caller go on to flatten_values with
    // the same record.
    if (!categories || numeric < 0) return false;
    char text[32];
    for (size_t r = 0; r < rows; r++) {
        double v = values[r * names.size() + (size_t)numeric];
        std::snprintf(text, sizeof text, "%g", v);
        column.push_back(std::isfinite(v) ? text : "");
    }
    cells->value_name = names[(size_t)numeric];
    as_categories(column, cells);
    return true;
}

} // namespace

// Meshes, holes, blocks and points, each kind in the order it was loaded.
void open_flatten(const open_data &data, const std::string &value, open_flat *flat,
                  bool categories) {
    *flat = open_flat();
    // The box has to be set up before the first extend adds to it.
    orv_box_init(&flat->box);
    for (const mesh_data &mesh : data.meshes) {
        open_flat_mesh m;
        m.xyz = mesh.xyz.data();
        m.vertex_count = mesh.xyz.size() / 3;
        // An empty array becomes nullptr, the sign to the builders that the file gave no normals;
        // colours are treated alike.
        m.normals = mesh.normals.empty() ? nullptr : mesh.normals.data();
        m.rgb = mesh.colours.empty() ? nullptr : mesh.colours.data();
        m.faces = mesh.faces.data();
        m.face_words = mesh.faces.size();
        m.point_cloud = mesh.point_cloud != 0;
        flat->meshes.push_back(m);
        extend(&flat->box, mesh.xyz);
    }
    for (const drawing &d : data.drawings) {
        if (d.faces.face_count == 0) continue;
        const mesh_data &mesh = d.faces;
        open_flat_mesh m;
        m.xyz = mesh.xyz.data();
        m.vertex_count = mesh.xyz.size() / 3;
        m.normals = mesh.normals.empty() ? nullptr : mesh.normals.data();
        m.rgb = mesh.colours.empty() ? nullptr : mesh.colours.data();
        m.faces = mesh.faces.data();
        m.face_words = mesh.faces.size();
        m.point_cloud = false;
        // NOTE: a surface's values colour it only when --value names one of them; by
        // default it keeps the colour its file gives it.
        const size_t width = d.face_value_names.size();
        for (size_t k = 0; k < width && !value.empty(); k++)
            if (strcasecmp(d.face_value_names[k].c_str(), value.c_str()) == 0) {
                std::vector<double> column;
                for (size_t v = k; v < d.face_values.size(); v += width)
                    column.push_back(d.face_values[v]);
                // Filled in step with valued_meshes: a match adds one column here and, through its
                // non-empty value_name, one mesh index below. Entry k of one list therefore
                // belongs to entry k of the other.
                flat->face_values.push_back(std::move(column));
                m.value_name = d.face_value_names[k];
                break;
            }
        flat->meshes.push_back(m);
        if (!m.value_name.empty()) flat->valued_meshes.push_back(flat->meshes.size() - 1);
        extend(&flat->box, mesh.xyz);
    }
    // The pointers are taken only now, when face_values has stopped growing and its columns stay
    // where they are.
    for (size_t k = 0; k < flat->valued_meshes.size(); k++)
        flat->meshes[flat->valued_meshes[k]].values = flat->face_values[k].data();
    for (const drawing &d : data.drawings) {
        if (d.string_group.empty()) continue;
        open_flat_strings strings;
        strings.xyz = d.xyz;
        strings.starts = d.starts;
        for (size_t k = 0; k < d.string_group.size(); k++) {
            // Preset to -1, the mark of a string without a colour.
            float rgb[3] = {-1, -1, -1};
            drawing_string_colour(d, k, rgb);
            strings.rgb.insert(strings.rgb.end(), rgb, rgb + 3);
        }
        const size_t width = d.value_names.size();
        // As for faces, an empty value picks no column, so strings are valued only by name.
        for (size_t k = 0; k < width && !value.empty(); k++)
            if (strcasecmp(d.value_names[k].c_str(), value.c_str()) == 0) {
                strings.value_name = d.value_names[k];
                for (size_t v = k; v < d.values.size(); v += width)
                    strings.values.push_back(d.values[v]);
                break;
            }
        flat->strings.push_back(std::move(strings));
        extend(&flat->box, d.xyz);
    }
    flat->has_holes = !data.holes.holes.empty();
    if (flat->has_holes) flatten_holes(data.holes, value, categories, &flat->holes, &flat->box);
    for (const block_model &model : data.blocks) {
        open_flat_cells cells;
        // NOTE: a cell record is its centre and then its sizes, six doubles in a row.
        static_assert(sizeof(block_cell) == 6 * sizeof(double), "a cell is six doubles");
        // Taking the address of cells[0] is not allowed on an empty model, so both pointers then
        // stay nullptr with a count of 0.
        if (!model.cells.empty()) {
            cells.centres = &model.cells[0].x;
            cells.sizes = &model.cells[0].dx;
        }
        cells.count = model.cells.size();
        cells.stride = 6;
        for (const block_cell &c : model.cells) {
            // Two opposite corners cover the cell; its centre alone would leave half a cell
            // outside. A centre of 10 with a size of 4 spans 8 to 12.
            orv_box_add(&flat->box, c.x - c.dx / 2, c.y - c.dy / 2, c.z - c.dz / 2);
            orv_box_add(&flat->box, c.x + c.dx / 2, c.y + c.dy / 2, c.z + c.dz / 2);
        }
        if (!flatten_categories(model.value_names, model.values, model.text_names, model.texts,
                                model.cells.size(), value, categories, &cells))
            flatten_values(model.value_names, model.values, model.cells.size(), value, &cells);
        flat->blocks.push_back(std::move(cells));
    }
    for (const point_set &points : data.points) {
        open_flat_cells cells;
        cells.centres = points.xyz.data();
        // The stride keeps its default of 3 here, as the coordinates are packed triples.
        cells.count = points.xyz.size() / 3;
        if (!flatten_categories(points.value_names, points.values, points.text_names, points.texts,
                                points.xyz.size() / 3, value, categories, &cells))
            flatten_values(points.value_names, points.values, points.xyz.size() / 3, value, &cells);
        flat->points.push_back(std::move(cells));
        extend(&flat->box, points.xyz);
    }
    for (const drawing &d : data.drawings) {
        const point_set &points = d.points;
        // Points of drawings follow the point sets in the same list.
        if (points.xyz.empty()) continue;
        open_flat_cells cells;
        cells.centres = points.xyz.data();
        cells.count = points.xyz.size() / 3;
        flatten_values(points.value_names, points.values, points.xyz.size() / 3, value, &cells);
        flat->points.push_back(std::move(cells));
        extend(&flat->box, points.xyz);
    }
}
