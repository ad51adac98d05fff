// Building the groups' op lists from the loaded data, and sending them.
#include "tools/open/open_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "generic/protocol/op_codes.h"
#include "parent/orv_build_cells.h"
#include "parent/orv_build_labels.h"
#include "parent/orv_build_legends.h"
#include "parent/orv_build_lines.h"
#include "parent/orv_build_mesh.h"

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

// A legend column's width with its texts, a row's height, and the gap below each
// legend of a column, in rows.
constexpr orv_legend_layout LEGEND_LAYOUT = {115, 15, 1.0, COLOUR_WHITE};

// The legends waiting for their place, in the order they are drawn, with their titles.
struct legend_place {
    std::vector<orv_legend_item> legends;
    std::vector<std::string> titles;
};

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
    place->legends.push_back({ops, *ramp, nullptr});
    place->titles.push_back(title);
}

// The colour cube's index of each of the float colours (x 3).
std::vector<int> cube_colours(const std::vector<float> &rgb) {
    std::vector<int> out;
    for (size_t k = 0; k + 2 < rgb.size(); k += 3)
        out.push_back(open_cube_colour(rgb[k], rgb[k + 1], rgb[k + 2]));
    return out;
}

// A surface: its triangles in one run, each polygon on its own, lines and points.
void build_surface(orv_ops *ops, const open_scene *scene, const mesh_data &mesh, int colour) {
    std::vector<int> colours = cube_colours(mesh.colours);
    orv_mesh m = orv_mesh_none();
    m.xyz = mesh.xyz.data();
    m.vertex_count = mesh.xyz.size() / 3;
    m.normals = mesh.normals.empty() ? nullptr : mesh.normals.data();
    m.vertex_colours = colours.empty() ? nullptr : colours.data();
    m.faces = mesh.faces.data();
    m.face_words = mesh.faces.size();
    m.style = 2;
    m.colour = colour;
    m.point_pixels = POINT_PIXELS;
    orv_build_mesh(ops, &scene->origin, &m);
}

// Points as screen-sized squares, each in its colour (per-point colours, a value ramp,
// or one colour).
void build_points(orv_ops *ops, const open_scene *scene, const std::vector<double> &xyz,
                  const std::vector<float> *rgb, const std::vector<double> *values, size_t width,
                  int column, const orv_ramp *ramp, int colour) {
    std::vector<int> colours;
    for (size_t p = 0; 3 * p + 2 < xyz.size(); p++) {
        int c = colour;
        if (rgb && !rgb->empty())
            c = open_cube_colour((*rgb)[3 * p], (*rgb)[3 * p + 1], (*rgb)[3 * p + 2]);
        else if (ramp && column >= 0)
            c = orv_ramp_index(ramp, (*values)[p * width + (size_t)column]);
        colours.push_back(c);
    }
    orv_cells cells = orv_cells_none();
    cells.centres = xyz.data();
    cells.count = colours.size();
    cells.mode = 0;
    cells.colours = colours.data();
    cells.colour = colour;
    cells.point_pixels = POINT_PIXELS;
    cells.point_pixels_after = 1;
    orv_build_cells(ops, &scene->origin, &cells);
}

// The stretches of a hole, each a strip of its path in one colour, bends and all.
struct hole_strips {
    std::vector<double> xyz;
    std::vector<size_t> starts{0};
    std::vector<int> colours;
};

// One stretch of the hole from its path.
void hole_piece(hole_strips *strips, const drill_hole &hole, double from, double to, int colour) {
    if (!(to > from)) return;
    std::vector<double> path;
    drill_path(hole, from, to, &path);
    strips->xyz.insert(strips->xyz.end(), path.begin(), path.end() - (long)(path.size() % 3));
    strips->starts.push_back(strips->xyz.size() / 3);
    strips->colours.push_back(colour);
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
        orv_build_label(ops, &scene->origin, hole.collar[0], hole.collar[1], hole.collar[2] + lift,
                        hole.id.c_str(), COLOUR_WHITE);
        hole_strips strips;
        if (!coloured) {
            hole_piece(&strips, hole, 0, hole.length, table >= 0 ? COLOUR_GREY : COLOUR_FILE);
        } else {
            double at = 0;
            for (const drill_interval &interval : hole.intervals) {
                if (interval.table != table) continue;
                double from = std::fmax(interval.from, at);
                if (from > at) hole_piece(&strips, hole, at, from, COLOUR_GREY);
                double v = drill_value(set, interval, column);
                int colour = std::isfinite(v) ? orv_ramp_index(&ramp, v) : COLOUR_GREY;
                hole_piece(&strips, hole, from, interval.to, colour);
                at = std::fmax(at, interval.to);
            }
            if (hole.length > at) hole_piece(&strips, hole, at, hole.length, COLOUR_GREY);
        }
        orv_lines lines{strips.xyz.data(), strips.starts.data(), strips.colours.size(),
                        strips.colours.data(), ORV_LINE_STRIPS};
        orv_build_lines(ops, &scene->origin, &lines);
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
    std::vector<double> centres, sizes;
    std::vector<int> colours;
    for (size_t c = 0; c < model.cells.size(); c++) {
        const block_cell &cell = model.cells[c];
        centres.insert(centres.end(), {cell.x, cell.y, cell.z});
        sizes.insert(sizes.end(), {cell.dx, cell.dy, cell.dz});
        int want = colour;
        if (coloured) {
            double v = model.values[c * width + (size_t)column];
            want = std::isfinite(v) ? orv_ramp_index(&ramp, v) : COLOUR_GREY;
        }
        colours.push_back(want);
    }
    orv_op_style(ops, 2, 0);
    orv_cells cells = orv_cells_none();
    cells.centres = centres.data();
    cells.count = colours.size();
    cells.mode = 2;
    cells.frame = 1;
    cells.sizes = sizes.data();
    cells.colours = colours.data();
    cells.colour = colour;
    orv_build_cells(ops, &scene->origin, &cells);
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
    orv_origin_local(&scene->origin, box.min[0], box.min[1], box.min[2], lo);
    orv_origin_local(&scene->origin, box.max[0], box.max[1], box.max[2], hi);
    lo[0] -= 0.04f * (float)span;
    lo[1] -= 0.04f * (float)span;
    for (int k = 0; k < 3; k++) {
        scene->fit_min[k] = lo[k];
        scene->fit_max[k] = hi[k];
    }
    // NOTE: the legends take the window's top right corner when the fitted data leaves
    // it free there, and columns of their own beside the data when not.
    for (size_t k = 0; k < place.legends.size(); k++)
        place.legends[k].title = place.titles[k].c_str();
    orv_build_legends(place.legends.data(), (int)place.legends.size(), &LEGEND_LAYOUT, lo, hi,
                      options.azimuth, options.dip, options.zoom, ORV_DEFAULT_FOV, options.width,
                      options.height, &scene->view);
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
