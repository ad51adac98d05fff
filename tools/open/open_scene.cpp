// Building the groups' op lists from the loaded data, and sending them.
#include "tools/open/open_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "generic/protocol/op_codes.h"

namespace {

const char *const group_names[GROUP_COUNT] = {"$wirefm$", "$drlhol$", "$mblock$", "$point$",
                                              "$axes$"};

// Eight distinct colours for files that bring none of their own.
const float file_colours[COLOUR_FILE_COUNT][3] = {
    {0.55f, 0.75f, 0.55f}, {0.85f, 0.65f, 0.35f}, {0.55f, 0.65f, 0.9f}, {0.85f, 0.5f, 0.6f},
    {0.8f, 0.8f, 0.45f},   {0.5f, 0.8f, 0.8f},    {0.7f, 0.55f, 0.85f}, {0.9f, 0.9f, 0.9f},
};

constexpr int HOLE_LINE_WIDTH = 3;
constexpr int POINT_PIXELS = 4;

// Pixels a legend column takes across the window with its texts, a row's height, and
// the gap between two legends of a column, in rows.
constexpr int LEGEND_COLUMN_PIXELS = 115;
constexpr int LEGEND_ROW_PIXELS = 15;
constexpr double LEGEND_GAP_ROWS = 1.0;

// A legend waiting for its place: the list it goes into, its ramp, its title.
struct pending_legend {
    orv_ops *ops;
    orv_ramp ramp;
    std::string title;
};

// The legends waiting for their place, in the order they are drawn.
struct legend_place {
    std::vector<pending_legend> legends;
};

// The local coordinates of a true point.
void local(const open_scene *scene, double x, double y, double z, float out[3]) {
    orv_origin_local(&scene->origin, x, y, z, out);
}

// A vector entry for a true point, sent relative to the origin.
void vector_op(orv_ops *ops, const open_scene *scene, const double *p) {
    float l[3];
    local(scene, p[0], p[1], p[2], l);
    orv_op3(ops, OP_VECTOR, l[0], l[1], l[2]);
}

// The range a value ramp covers: from the 2nd to the 98th percentile of the finite
// values in a column of a row-major table, so that a few outliers do not squeeze every
// other value into one band (they fall into the end bands).
bool value_range(const std::vector<double> &values, size_t width, size_t column, double *low,
                 double *high) {
    std::vector<double> finite;
    for (size_t k = column; width > 0 && k < values.size(); k += width)
        if (std::isfinite(values[k])) finite.push_back(values[k]);
    if (finite.empty()) return false;
    // NOTE: the upper rank is rounded up, so that a few values keep their largest.
    size_t lo = (finite.size() - 1) * 2 / 100, hi = ((finite.size() - 1) * 98 + 99) / 100;
    std::nth_element(finite.begin(), finite.begin() + (long)lo, finite.end());
    *low = finite[lo];
    std::nth_element(finite.begin(), finite.begin() + (long)hi, finite.end());
    *high = finite[hi];
    return true;
}

// Notes a legend for ramp; its place is set once every legend is known.
void add_legend(orv_ops *ops, const orv_ramp *ramp, const std::string &title, legend_place *place) {
    place->legends.push_back({ops, *ramp, title});
}

// Window rows a legend takes: its title, a row per band, and the gap below it.
double legend_rows(const pending_legend &legend) {
    return 1 + legend.ramp.steps + LEGEND_GAP_ROWS;
}

// Columns of legends, each filled from the window's top down to its bottom margin
// before the next begins; the column of each legend, and the number of columns.
int legend_columns(const legend_place &place, int height, std::vector<int> *column_of) {
    double room = height * ORV_FILL_SHARE / LEGEND_ROW_PIXELS, used = 0;
    int column = 0;
    column_of->clear();
    for (const pending_legend &l : place.legends) {
        if (used > 0 && used + legend_rows(l) > room) {
            column++;
            used = 0;
        }
        column_of->push_back(column);
        used += legend_rows(l);
    }
    return place.legends.empty() ? 0 : column + 1;
}

// The window rectangle of the legend columns at the window's top right corner.
void legend_rectangle(const legend_place &place, const std::vector<int> &column_of, int columns,
                      const orv_fill_view *view, double *x0, double *y0, double *x1, double *y1) {
    double tallest = 0, used = 0;
    for (size_t k = 0; k < place.legends.size(); k++) {
        if (k > 0 && column_of[k] != column_of[k - 1]) used = 0;
        used += legend_rows(place.legends[k]);
        tallest = std::fmax(tallest, used);
    }
    *x1 = view->width * (1 + ORV_FILL_SHARE) / 2;
    *x0 = *x1 - (double)columns * LEGEND_COLUMN_PIXELS;
    *y0 = view->height * (1 - ORV_FILL_SHARE) / 2;
    *y1 = *y0 + tallest * LEGEND_ROW_PIXELS;
}

// Every legend at its window place, in the plane of the window through the target.
void place_legends(const legend_place &place, const std::vector<int> &column_of,
                   const orv_fill_view *view, double x0, double y0) {
    double used = 0;
    for (size_t k = 0; k < place.legends.size(); k++) {
        const pending_legend &l = place.legends[k];
        if (k > 0 && column_of[k] != column_of[k - 1]) used = 0;
        double x = x0 + column_of[k] * LEGEND_COLUMN_PIXELS + 10;
        double y = y0 + (used + 1.5) * LEGEND_ROW_PIXELS;
        float anchor[3], below[3], step[3];
        orv_fill_point(view, x, y, anchor);
        orv_fill_point(view, x, y + LEGEND_ROW_PIXELS, below);
        for (int c = 0; c < 3; c++)
            step[c] = below[c] - anchor[c];
        orv_legend_ops(l.ops, &l.ramp, l.title.c_str(), anchor, step, COLOUR_WHITE);
        used += legend_rows(l);
    }
}

// One corner of a surface face: its colour when the file has colours, normal, vertex.
void mesh_corner(orv_ops *ops, const open_scene *scene, const mesh_data &mesh, uint32_t v) {
    if (!mesh.colours.empty()) {
        const float *c = &mesh.colours[3 * v];
        orv_op_int(ops, OP_COLOUR_INDEX, open_cube_colour(c[0], c[1], c[2]));
    }
    if (!mesh.normals.empty()) {
        const float *n = &mesh.normals[3 * v];
        orv_op3(ops, OP_NORMAL, n[0], n[1], n[2]);
    }
    vector_op(ops, scene, &mesh.xyz[3 * v]);
}

// A surface: its triangles in one run, each polygon on its own, lines and points.
void build_surface(orv_ops *ops, const open_scene *scene, const mesh_data &mesh, int colour) {
    orv_op_style(ops, 2, 0);
    orv_op_int(ops, OP_COLOUR_INDEX, colour);
    if (mesh.triangle_count > 0) {
        orv_op(ops, OP_BEGIN_TRIANGLES);
        for (size_t at = 0; at < mesh.faces.size(); at += 1 + mesh.faces[at])
            if (mesh.faces[at] == 3)
                for (uint32_t k = 1; k <= 3; k++)
                    mesh_corner(ops, scene, mesh, mesh.faces[at + k]);
        orv_op(ops, OP_END_TRIANGLES);
    }
    for (size_t at = 0; at < mesh.faces.size(); at += 1 + mesh.faces[at]) {
        if (mesh.faces[at] < 4) continue;
        orv_op(ops, OP_BEGIN_POLYGON);
        for (uint32_t k = 1; k <= mesh.faces[at]; k++)
            mesh_corner(ops, scene, mesh, mesh.faces[at + k]);
        orv_op(ops, OP_END_POLYGON);
    }
    if (mesh.line_count > 0) {
        orv_op(ops, OP_BEGIN_SEGMENTS);
        for (size_t at = 0; at < mesh.faces.size(); at += 1 + mesh.faces[at])
            if (mesh.faces[at] == 2)
                for (uint32_t k = 1; k <= 2; k++) {
                    uint32_t v = mesh.faces[at + k];
                    if (!mesh.colours.empty())
                        orv_op_int(ops, OP_COLOUR_INDEX,
                                   open_cube_colour(mesh.colours[3 * v], mesh.colours[3 * v + 1],
                                                    mesh.colours[3 * v + 2]));
                    vector_op(ops, scene, &mesh.xyz[3 * v]);
                }
        orv_op(ops, OP_END_SEGMENTS);
        orv_op_int(ops, OP_COLOUR_INDEX, colour);
    }
    if (mesh.point_count > 0 && !mesh.point_cloud) {
        orv_op_int(ops, OP_POINT_SIZE, POINT_PIXELS);
        orv_op_int(ops, OP_BLOCK_MODE, 0);
        for (size_t at = 0; at < mesh.faces.size(); at += 1 + mesh.faces[at])
            if (mesh.faces[at] == 1) {
                float l[3];
                const double *p = &mesh.xyz[3 * mesh.faces[at + 1]];
                local(scene, p[0], p[1], p[2], l);
                orv_op3(ops, OP_BLOCK_CENTRE, l[0], l[1], l[2]);
            }
        orv_op(ops, OP_END_BLOCK_MODE);
    }
}

// Points as screen-sized squares, each in its colour (per-point colours, a value ramp,
// or one colour).
void build_points(orv_ops *ops, const open_scene *scene, const std::vector<double> &xyz,
                  const std::vector<float> *rgb, const std::vector<double> *values, size_t width,
                  int column, const orv_ramp *ramp, int colour) {
    orv_op_int(ops, OP_POINT_SIZE, POINT_PIXELS);
    orv_op_int(ops, OP_COLOUR_INDEX, colour);
    orv_op_int(ops, OP_BLOCK_MODE, 0);
    int last = colour;
    for (size_t p = 0; 3 * p + 2 < xyz.size(); p++) {
        int c = colour;
        if (rgb && !rgb->empty())
            c = open_cube_colour((*rgb)[3 * p], (*rgb)[3 * p + 1], (*rgb)[3 * p + 2]);
        else if (ramp && column >= 0)
            c = orv_ramp_index(ramp, (*values)[p * width + (size_t)column]);
        if (c != last) orv_op_int(ops, OP_COLOUR_INDEX, c);
        last = c;
        float l[3];
        local(scene, xyz[3 * p], xyz[3 * p + 1], xyz[3 * p + 2], l);
        orv_op3(ops, OP_BLOCK_CENTRE, l[0], l[1], l[2]);
    }
    orv_op(ops, OP_END_BLOCK_MODE);
    orv_op_int(ops, OP_POINT_SIZE, 1);
}

// One stretch of a hole as a line in one colour, bends and all.
void hole_piece(orv_ops *ops, const open_scene *scene, const drill_hole &hole, double from,
                double to, int colour) {
    if (!(to > from)) return;
    std::vector<double> path;
    drill_path(hole, from, to, &path);
    if (path.size() < 6) return;
    orv_op_int(ops, OP_COLOUR_INDEX, colour);
    orv_op(ops, OP_BEGIN_LINE);
    for (size_t k = 0; k + 2 < path.size(); k += 3)
        vector_op(ops, scene, &path[k]);
    orv_op(ops, OP_END_LINE);
}

// Every hole: its name at the collar, then its stretches coloured by the value of the
// chosen interval table (grey where there is no interval or no value).
void build_holes(orv_ops *ops, const open_scene *scene, const open_options &options,
                 const drillhole_set &set, double lift, legend_place *place) {
    int table = -1;
    size_t column = 0;
    if (!options.value.empty() && find_drill_value(set, options.value, &table, &column)) {
    } else {
        table = -1;
        for (size_t t = 0; t < set.tables.size() && table < 0; t++)
            if (!set.tables[t].value_names.empty()) {
                table = (int)t;
                column = 0;
            }
    }
    orv_ramp ramp{};
    bool coloured = false;
    if (table >= 0) {
        const interval_table &it = set.tables[(size_t)table];
        double lo = 0, hi = 0;
        if (value_range(it.values, it.value_names.size(), column, &lo, &hi)) {
            ramp = orv_ramp_round(lo, hi, COLOUR_RAMP, RAMP_STEPS);
            coloured = true;
        }
    }
    orv_op_int(ops, OP_LINE_WIDTH, HOLE_LINE_WIDTH);
    for (const drill_hole &hole : set.holes) {
        float l[3];
        local(scene, hole.collar[0], hole.collar[1], hole.collar[2] + lift, l);
        orv_op_int(ops, OP_COLOUR_INDEX, COLOUR_WHITE);
        orv_op3(ops, OP_STATIC_TEXT_POSITION, l[0], l[1], l[2]);
        std::string name = hole.id.empty() ? std::string("?") : hole.id;
        if ((int)name.size() > ORV_TEXT_MAX) name.resize((size_t)ORV_TEXT_MAX);
        orv_op_text(ops, OP_STATIC_TEXT, name.c_str());
        if (!coloured) {
            hole_piece(ops, scene, hole, 0, hole.length, table >= 0 ? COLOUR_GREY : COLOUR_FILE);
            continue;
        }
        double at = 0;
        for (const drill_interval &interval : hole.intervals) {
            if (interval.table != table) continue;
            double from = std::fmax(interval.from, at);
            if (from > at) hole_piece(ops, scene, hole, at, from, COLOUR_GREY);
            double v = drill_value(set, interval, column);
            int colour = std::isfinite(v) ? orv_ramp_index(&ramp, v) : COLOUR_GREY;
            hole_piece(ops, scene, hole, from, interval.to, colour);
            at = std::fmax(at, interval.to);
        }
        if (hole.length > at) hole_piece(ops, scene, hole, at, hole.length, COLOUR_GREY);
    }
    orv_op_int(ops, OP_LINE_WIDTH, 1);
    if (coloured)
        add_legend(ops, &ramp, set.tables[(size_t)table].value_names[column] + " holes", place);
}

// The cells of a block model as lit boxes, coloured by value.
void build_blocks(orv_ops *ops, const open_scene *scene, const open_options &options,
                  const block_model &model, int colour, legend_place *place) {
    int column = open_value_column(model.value_names, options.value);
    size_t width = model.value_names.size();
    orv_ramp ramp{};
    double lo = 0, hi = 0;
    bool coloured = column >= 0 && value_range(model.values, width, (size_t)column, &lo, &hi);
    if (coloured) ramp = orv_ramp_round(lo, hi, COLOUR_RAMP, RAMP_STEPS);
    orv_op_style(ops, 2, 0);
    orv_op_int(ops, OP_COLOUR_INDEX, colour);
    orv_op_int(ops, OP_BLOCK_MODE, 2);
    orv_op3(ops, OP_VECTOR, 1, 1, 1); // scale
    orv_op3(ops, OP_VECTOR, 3, 0, 0); // turned about z only
    orv_op3(ops, OP_VECTOR, 0, 0, 0); // by no angle
    double size[3] = {-1, -1, -1};
    int last = colour;
    for (size_t c = 0; c < model.cells.size(); c++) {
        const block_cell &cell = model.cells[c];
        if (cell.dx != size[0] || cell.dy != size[1] || cell.dz != size[2]) {
            orv_op3(ops, OP_BLOCK_SIZE, (float)cell.dx, (float)cell.dy, (float)cell.dz);
            size[0] = cell.dx;
            size[1] = cell.dy;
            size[2] = cell.dz;
        }
        int want = colour;
        if (coloured) {
            double v = model.values[c * width + (size_t)column];
            want = std::isfinite(v) ? orv_ramp_index(&ramp, v) : COLOUR_GREY;
        }
        if (want != last) orv_op_int(ops, OP_COLOUR_INDEX, want);
        last = want;
        float l[3];
        local(scene, cell.x, cell.y, cell.z, l);
        orv_op3(ops, OP_BLOCK_CENTRE, l[0], l[1], l[2]);
    }
    orv_op(ops, OP_END_BLOCK_MODE);
    if (coloured) add_legend(ops, &ramp, model.value_names[(size_t)column] + " blocks", place);
}

// The true box of all the data.
orv_box data_box(const open_data &data) {
    orv_box box;
    orv_box_init(&box);
    for (const mesh_data &mesh : data.meshes)
        for (size_t k = 0; k + 2 < mesh.xyz.size(); k += 3)
            orv_box_add(&box, mesh.xyz[k], mesh.xyz[k + 1], mesh.xyz[k + 2]);
    for (const drill_hole &hole : data.holes.holes) {
        orv_box_add(&box, hole.collar[0], hole.collar[1], hole.collar[2]);
        std::vector<double> path;
        drill_path(hole, 0, hole.length, &path);
        for (size_t k = 0; k + 2 < path.size(); k += 3)
            orv_box_add(&box, path[k], path[k + 1], path[k + 2]);
    }
    for (const block_model &model : data.blocks)
        for (const block_cell &c : model.cells) {
            orv_box_add(&box, c.x - c.dx / 2, c.y - c.dy / 2, c.z - c.dz / 2);
            orv_box_add(&box, c.x + c.dx / 2, c.y + c.dy / 2, c.z + c.dz / 2);
        }
    for (const point_set &points : data.points)
        for (size_t k = 0; k + 2 < points.xyz.size(); k += 3)
            orv_box_add(&box, points.xyz[k], points.xyz[k + 1], points.xyz[k + 2]);
    return box;
}

} // namespace

// The object name of the group.
const char *open_group_name(open_group group) {
    return group_names[group];
}

// No origin, an empty box, the colour table, empty lists.
void open_scene_init(open_scene *scene) {
    scene->origin = orv_origin{{0, 0, 0}};
    orv_box_init(&scene->data_box);
    for (int k = 0; k < 3; k++)
        scene->fit_min[k] = scene->fit_max[k] = 0;
    scene->view =
        orv_fill_compute(scene->fit_min, scene->fit_max, 0, 0, 1, ORV_DEFAULT_FOV, 0, 0, 0);
    open_palette(&scene->palette);
    for (orv_ops &ops : scene->ops)
        orv_ops_init(&ops);
}

// Releases the lists; the scene can be built again.
void open_scene_free(open_scene *scene) {
    for (orv_ops &ops : scene->ops)
        orv_ops_free(&ops);
}

// Black, white, grey, the file colours, the ramp, the cube.
void open_palette(orv_palette *palette) {
    orv_palette_init(palette);
    orv_palette_add(palette, 0, 0, 0);
    orv_palette_add(palette, 1, 1, 1);
    orv_palette_add(palette, 0.5f, 0.5f, 0.5f);
    for (const auto &c : file_colours)
        orv_palette_add(palette, c[0], c[1], c[2]);
    orv_palette_add_ramp(palette, RAMP_STEPS);
    for (int r = 0; r < 3; r++)
        for (int g = 0; g < 3; g++)
            for (int b = 0; b < 3; b++)
                orv_palette_add(palette, r * 0.5f, g * 0.5f, b * 0.5f);
}

// Each channel to the nearest of 0, 0.5 and 1.
int open_cube_colour(float red, float green, float blue) {
    auto level = [](float v) { return v < 0.25f ? 0 : v < 0.75f ? 1 : 2; };
    return COLOUR_CUBE + 9 * level(red) + 3 * level(green) + level(blue);
}

// Origin, then each group, then the fit box with the legends.
void open_scene_build(const open_options &options, const open_data &data, int keep_origin,
                      open_scene *scene) {
    for (orv_ops &ops : scene->ops)
        orv_ops_free(&ops);
    scene->data_box = data_box(data);
    if (!keep_origin) scene->origin = orv_origin_choose(&scene->data_box);
    const orv_box &box = scene->data_box;
    if (box.empty) return;
    double span = 0;
    for (int k = 0; k < 3; k++)
        span = std::fmax(span, box.max[k] - box.min[k]);
    if (!(span > 0)) span = 1;

    legend_place place;

    int file_colour = 0;
    for (const mesh_data &mesh : data.meshes) {
        int colour = COLOUR_FILE + file_colour++ % COLOUR_FILE_COUNT;
        if (mesh.point_cloud)
            build_points(&scene->ops[GROUP_POINT], scene, mesh.xyz, &mesh.colours, nullptr, 0, -1,
                         nullptr, colour);
        else
            build_surface(&scene->ops[GROUP_WIREFM], scene, mesh, colour);
    }
    if (!data.holes.holes.empty())
        build_holes(&scene->ops[GROUP_DRLHOL], scene, options, data.holes, span * 0.015, &place);
    for (const block_model &model : data.blocks)
        build_blocks(&scene->ops[GROUP_MBLOCK], scene, options, model,
                     COLOUR_FILE + file_colour++ % COLOUR_FILE_COUNT, &place);
    for (const point_set &points : data.points) {
        int colour = COLOUR_FILE + file_colour++ % COLOUR_FILE_COUNT;
        int column = open_value_column(points.value_names, options.value);
        size_t width = points.value_names.size();
        double lo = 0, hi = 0;
        orv_ramp ramp{};
        bool coloured = column >= 0 && value_range(points.values, width, (size_t)column, &lo, &hi);
        if (coloured) ramp = orv_ramp_round(lo, hi, COLOUR_RAMP, RAMP_STEPS);
        build_points(&scene->ops[GROUP_POINT], scene, points.xyz, nullptr, &points.values, width,
                     coloured ? column : -1, coloured ? &ramp : nullptr, colour);
        if (coloured)
            add_legend(&scene->ops[GROUP_POINT], &ramp,
                       points.value_names[(size_t)column] + " points", &place);
    }
    orv_axes_ops(&scene->ops[GROUP_AXES], &scene->origin, &box, COLOUR_WHITE);

    // NOTE: the fitted box holds the data and the axes' tick labels, which stand off
    // the low x and y sides by twice the tick length (2% of the largest side each).
    float lo[3], hi[3];
    local(scene, box.min[0], box.min[1], box.min[2], lo);
    local(scene, box.max[0], box.max[1], box.max[2], hi);
    lo[0] -= 0.04f * (float)span;
    lo[1] -= 0.04f * (float)span;
    for (int k = 0; k < 3; k++) {
        scene->fit_min[k] = lo[k];
        scene->fit_max[k] = hi[k];
    }
    // NOTE: the legends take the window's top right corner when the fitted data leaves
    // it free there, and columns of their own beside the data when not.
    std::vector<int> column_of;
    int columns = legend_columns(place, options.height, &column_of);
    scene->view = orv_fill_compute(lo, hi, options.azimuth, options.dip, options.zoom,
                                   ORV_DEFAULT_FOV, options.width, options.height, 0);
    if (columns == 0) return;
    double x0, y0, x1, y1;
    legend_rectangle(place, column_of, columns, &scene->view, &x0, &y0, &x1, &y1);
    if (!orv_fill_clear(&scene->view, lo, hi, x0, y0, x1, y1)) {
        scene->view =
            orv_fill_compute(lo, hi, options.azimuth, options.dip, options.zoom, ORV_DEFAULT_FOV,
                             options.width, options.height, columns * LEGEND_COLUMN_PIXELS);
        legend_rectangle(place, column_of, columns, &scene->view, &x0, &y0, &x1, &y1);
    }
    place_legends(place, column_of, &scene->view, x0, y0);
}

// Units and count alike.
int open_group_same(const open_scene *a, const open_scene *b, open_group group) {
    const orv_ops &x = a->ops[group], &y = b->ops[group];
    return x.count == y.count &&
           (x.count == 0 || std::memcmp(x.units, y.units, (size_t)x.count * 16) == 0);
}

// Colour table, then each group (each changed one, after a delete, on a reload).
int open_scene_send(orv_link *link, const open_scene *scene, const open_scene *previous) {
    if (!orv_palette_send(link, &scene->palette)) return 0;
    for (int g = 0; g < GROUP_COUNT; g++) {
        const char *name = group_names[g];
        if (previous) {
            if (open_group_same(scene, previous, (open_group)g)) continue;
            if (!orv_delete(link, name)) return 0;
        }
        if (scene->ops[g].count == 0) continue;
        if (!orv_begin_object(link, name) || !orv_send_ops(link, &scene->ops[g]) ||
            !orv_show(link, name))
            return 0;
    }
    return 1;
}
