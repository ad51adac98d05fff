// Sorting the input files into kinds and loading them with the loaders.
#include "tools/open/open_data.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "loaders/tables/value_columns.h"

namespace {

// The format and kind of one file, as the registry sorts it (or as the option says).
bool sort_file(const open_options &options, const open_file &file, open_source *out,
               load_error *error) {
    out->path = file.path;
    load_choice choice;
    if (!load_recognise(file.path, file.kind, options.table, &choice, error)) {
        if (!choice.format && error)
            error->message += " (or name the kind with --collar, --points, ...)";
        return false;
    }
    out->format = choice.format;
    out->kind = choice.kind;
    return true;
}

// Refuses a --value that names none of a table's numeric value columns (any case), so
// nothing is cut or coloured by another column than the one asked for; a text column of
// that name is refused at its first text, which says why it is not numbers. A table
// without value columns has nothing to colour and passes.
bool check_value_column(const std::string &path, const std::vector<std::string> &names,
                        const std::vector<std::string> &text_names,
                        const std::vector<text_sample> &text_firsts, const std::string &value,
                        load_error *error) {
    if (value.empty()) return true;
    for (const std::string &name : names)
        if (strcasecmp(name.c_str(), value.c_str()) == 0) return true;
    for (size_t k = 0; k < text_names.size() && k < text_firsts.size(); k++)
        if (strcasecmp(text_names[k].c_str(), value.c_str()) == 0)
            return fail_load(error, path, text_firsts[k].line, text_firsts[k].column,
                             "--value " + value + ": column " + text_names[k] +
                                 " holds text, not numbers (its first value is \"" +
                                 text_firsts[k].text + "\")");
    if (names.empty()) return true;
    std::string list;
    for (const std::string &name : names)
        list += (list.empty() ? "" : ", ") + name;
    return fail_load(error, path, 1, 1,
                     "no value column \"" + value + "\" (value columns: " + list + ")");
}

// The value columns and the text columns, which colour by category.
std::vector<std::string> with_texts(const std::vector<std::string> &names,
                                    const std::vector<std::string> &texts) {
    std::vector<std::string> all = names;
    all.insert(all.end(), texts.begin(), texts.end());
    return all;
}

// Applies --value and --cutoff to a block model just loaded.
bool finish_blocks(const open_options &options, const std::string &path, block_model *model,
                   load_error *error) {
    if (!check_value_column(path, with_texts(model->value_names, model->text_names), {}, {},
                            options.value, error))
        return false;
    if (!model->note.empty())
        std::fprintf(stderr, "orvopen: %s: %s\n", path.c_str(), model->note.c_str());
    if (options.cutoff_set) {
        // NOTE: a text column colours by category but cannot be cut: said at its first text.
        if (!check_value_column(path, model->value_names, model->text_names, model->text_firsts,
                                options.value, error))
            return false;
        int column = open_value_column(model->value_names, options.value);
        if (column < 0)
            return fail_load(error, path, 1, 1,
                             "--cutoff needs a value column, and the table has none");
        size_t before = model->cells.size(), columns = model->value_names.size();
        double highest = NAN;
        for (size_t k = (size_t)column; k < model->values.size(); k += columns)
            if (!std::isnan(model->values[k]) && !(model->values[k] <= highest))
                highest = model->values[k];
        block_model_cutoff(model, (size_t)column, options.cutoff);
        // NOTE: said at once, so that a scene left empty is not mistaken for a slow paint.
        if (before > 0 && model->cells.empty()) {
            std::fprintf(stderr,
                         "orvopen: %s: --cutoff %g leaves none of its %zu cells (the highest %s "
                         "is %g)\n",
                         path.c_str(), options.cutoff, before,
                         model->value_names[(size_t)column].c_str(), highest);
        }
    }
    return true;
}

// Loads one file through the registry, appending what it gives to out, and applies the
// options to it: --up to a mesh, --value and --cutoff to a table, --value to a drawing's
// points, surfaces and strings. A drillhole table only
// adds its path; its set is read by load_holes.
bool load_source(const open_options &options, const open_source &source, load_output *out,
                 load_error *error) {
    load_choice choice;
    choice.format = source.format;
    choice.kind = source.kind;
    // NOTE: a file may give several records, of more than one kind (an OMF project's
    // elements), so the options go to every record the file added.
    const size_t meshes = out->meshes.size(), blocks = out->blocks.size(),
                 points = out->points.size(), drawings = out->drawings.size();
    if (!load_file(choice, source.path, options.table, out, error)) return false;
    for (size_t k = meshes; options.y_up && k < out->meshes.size(); k++)
        mesh_turn_y_up(&out->meshes[k]);
    for (size_t k = blocks; k < out->blocks.size(); k++)
        if (!finish_blocks(options, source.path, &out->blocks[k], error)) return false;
    for (size_t k = points; k < out->points.size(); k++)
        if (!check_value_column(source.path,
                                with_texts(out->points[k].value_names, out->points[k].text_names),
                                {}, {}, options.value, error))
            return false;
    for (size_t k = drawings; k < out->drawings.size(); k++) {
        const drawing &d = out->drawings[k];
        std::vector<std::string> names = d.points.value_names;
        for (const auto *more : {&d.face_value_names, &d.value_names})
            for (const std::string &name : *more)
                if (std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
        if (!check_value_column(source.path, names, {}, {}, options.value, error)) return false;
    }
    return true;
}

// Does the source's format give more than one record kind, so that its records cannot be
// told by their place among the sources (an OMF project)?
bool gives_several(const open_source &source) {
    const unsigned records = load_bit(LOAD_MESH) | load_bit(LOAD_POINTS) | load_bit(LOAD_BLOCKS);
    const unsigned gives = source.format ? source.format->gives & records : 0;
    return (gives & (gives - 1)) != 0;
}

bool load_holes(const open_options &options, const drillhole_files &files, drillhole_set *set,
                load_error *error) {
    if (files.collars.empty()) {
        if (files.surveys.empty() && files.intervals.empty()) return true;
        const std::string &first = files.surveys.empty() ? files.intervals[0] : files.surveys[0];
        return fail_load(error, first, 1, 1,
                         "a survey or interval table needs a collar table (hole id, x, y, z) "
                         "on the command line too");
    }
    table_options t = options.table;
    t.kind = TABLE_UNKNOWN;
    if (!load_drillholes(files, t, set, error)) return false;
    // NOTE: the sign is never guessed (up-holes are real), only pointed out.
    for (const std::string &path : set->rising_surveys)
        std::fprintf(stderr,
                     "orvopen: %s: every dip is above 0, so every hole rises from its collar; "
                     "if these holes go down, --dip-down-positive may be meant\n",
                     path.c_str());
    // NOTE: the holes are coloured by the first interval table that has the column, so
    // only a name that no interval table has is refused, at the first one with values.
    int table;
    size_t column;
    if (options.value.empty() || find_drill_value(*set, options.value, &table, &column))
        return true;
    std::vector<std::string> names;
    const interval_table *first = nullptr;
    for (const interval_table &it : set->tables) {
        if (!first && !it.value_names.empty()) first = &it;
        names.insert(names.end(), it.value_names.begin(), it.value_names.end());
        names.insert(names.end(), it.text_names.begin(), it.text_names.end());
    }
    if (!first) return true;
    if (check_value_column(first->file, names, {}, {}, options.value, error)) return true;
    *set = drillhole_set();
    return false;
}

// Position of path among the sources of a kind (its index in that kind's list), or -1.
int index_among(const open_data &data, const std::string &path, load_kind kind) {
    int n = 0;
    for (const open_source &s : data.sources) {
        if (s.kind != kind) continue;
        if (s.path == path) return n;
        n++;
    }
    return -1;
}

} // namespace

// The named column (any case), else the first that is a value worth colouring by; -1
// for none.
int open_value_column(const std::vector<std::string> &names, const std::string &value) {
    if (names.empty()) return -1;
    for (size_t k = 0; k < names.size(); k++)
        if (!value.empty() && strcasecmp(names[k].c_str(), value.c_str()) == 0) return (int)k;
    // NOTE: three or more nameless columns ("column 4", ...) of a header-less file are
    // most often a normal's parts (and colours after them): they colour nothing by
    // default. One or two are taken as values.
    size_t nameless = 0;
    for (const std::string &name : names)
        if (name.rfind("column ", 0) == 0) nameless++;
    for (size_t k = 0; k < names.size(); k++) {
        if (value_name_is_label(names[k])) continue;
        if (nameless >= 3 && names[k].rfind("column ", 0) == 0) continue;
        return (int)k;
    }
    return -1;
}

// Sorts every file, then loads each kind.
bool open_load(const open_options &options, open_data *data, load_error *error) {
    open_data loaded;
    for (const open_file &file : options.files) {
        open_source source;
        if (!sort_file(options, file, &source, error)) return false;
        loaded.sources.push_back(source);
    }
    load_output out;
    for (const open_source &s : loaded.sources)
        if (!load_source(options, s, &out, error)) return false;
    loaded.meshes = std::move(out.meshes);
    loaded.blocks = std::move(out.blocks);
    loaded.points = std::move(out.points);
    loaded.drawings = std::move(out.drawings);
    loaded.hole_files = std::move(out.hole_files);
    if (!load_holes(options, loaded.hole_files, &loaded.holes, error)) return false;
    if (!options.palette.empty() &&
        !open_load_palette(options.palette, &loaded.code_colours, error))
        return false;
    *data = std::move(loaded);
    return true;
}

// The one part the file gave, loaded into a copy first.
bool open_reload(const open_options &options, const std::string &path, open_data *data,
                 load_error *error) {
    for (const open_source &s : data->sources) {
        if (s.path != path) continue;
        if (gives_several(s)) {
            // Every file again: the set is replaced only when all of it loads.
            open_data again;
            if (!open_load(options, &again, error)) return false;
            *data = std::move(again);
            return true;
        }
        int index = index_among(*data, path, s.kind);
        // NOTE: a drillhole table reloads its whole set, by the paths already known.
        const bool own_record = s.kind == LOAD_MESH || s.kind == LOAD_BLOCKS ||
                                s.kind == LOAD_POINTS || s.kind == LOAD_DRAWING;
        load_output out;
        if (own_record && !load_source(options, s, &out, error)) return false;
        switch (s.kind) {
        case LOAD_MESH:
            data->meshes[(size_t)index] = std::move(out.meshes.back());
            return true;
        case LOAD_BLOCKS:
            data->blocks[(size_t)index] = std::move(out.blocks.back());
            return true;
        case LOAD_POINTS:
            data->points[(size_t)index] = std::move(out.points.back());
            return true;
        case LOAD_DRAWING:
            data->drawings[(size_t)index] = std::move(out.drawings.back());
            return true;
        default: {
            drillhole_set set;
            if (!load_holes(options, data->hole_files, &set, error)) return false;
            data->holes = std::move(set);
            return true;
        }
        }
    }
    return true;
}
