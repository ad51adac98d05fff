// Tables as one format of the registry.
#include "loaders/tables/table_loader.h"

load_kind table_load_kind(table_kind kind) {
    switch (kind) {
    case TABLE_COLLAR:
        return LOAD_COLLARS;
    case TABLE_SURVEY:
        return LOAD_SURVEYS;
    case TABLE_INTERVAL:
        return LOAD_INTERVALS;
    case TABLE_BLOCK:
        return LOAD_BLOCKS;
    default:
        return LOAD_POINTS;
    }
}

bool table_recognise(load_input *input, const table_options &options, load_kind *kind,
                     load_error *error) {
    table_kind found;
    if (!table_head_kind(input, options, &found, error)) return false;
    *kind = table_load_kind(found);
    return true;
}

// NOTE: each loader reads path again from its start; a file that cannot be read twice
// (a pipe) loses what recognising it read. Reading on from the input's bytes is the
// fix, and why recognising works on a load_input.
bool table_load(const std::string &path, load_kind kind, const table_options &options,
                load_output *out, load_error *error) {
    table_options t = options;
    switch (kind) {
    case LOAD_POINTS: {
        t.kind = TABLE_POINT;
        point_set points;
        if (!load_point_table(path.c_str(), t, &points, error)) return false;
        out->points.push_back(std::move(points));
        return true;
    }
    case LOAD_BLOCKS: {
        t.kind = TABLE_BLOCK;
        block_model model;
        if (!load_block_model(path.c_str(), t, &model, error)) return false;
        out->blocks.push_back(std::move(model));
        return true;
    }
    case LOAD_COLLARS:
        out->hole_files.collars.push_back(path);
        return true;
    case LOAD_SURVEYS:
        out->hole_files.surveys.push_back(path);
        return true;
    case LOAD_INTERVALS:
        out->hole_files.intervals.push_back(path);
        return true;
    default:
        return fail_load(error, path, 1, 1, "a table gives no mesh");
    }
}
