// Building the groups' op lists from the loaded data laid out flat, and sending them.
#include "tools/open/open_scene.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>

#include "generic/protocol/op_codes.h"
#include "parent/orv_bands.h"
#include "parent/orv_build_cells.h"
#include "parent/orv_build_labels.h"
#include "parent/orv_build_legends.h"
#include "parent/orv_build_lines.h"
#include "parent/orv_build_mesh.h"
#include "parent/orv_build_splats.h"
#include "parent/orv_sender.h"
#include "tools/open/open_flat.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

const char *const group_names[GROUP_COUNT] = {"$wirefm$", "$drlhol$", "$mblock$",
                                              "$point$",  "$string$", "$axes$"};

// Eight distinct colours for files that bring none of their own.
const float file_colours[COLOUR_FILE_COUNT][3] = {
    {0.55f, 0.75f, 0.55f}, {0.85f, 0.65f, 0.35f}, {0.55f, 0.65f, 0.9f}, {0.85f, 0.5f, 0.6f},
    {0.8f, 0.8f, 0.45f},   {0.5f, 0.8f, 0.8f},    {0.7f, 0.55f, 0.85f}, {0.9f, 0.9f, 0.9f},
};

constexpr int HOLE_LINE_WIDTH = 3;
constexpr int POINT_PIXELS = 4;
// The mean width of a letter of the viewer's label font (Helvetica 12), in pixels.
constexpr double LABEL_CHAR_PIXELS = 7;

// A legend column's width with its texts, a row's height, and the gap below each
// legend of a column, in rows.
constexpr orv_legend_layout LEGEND_LAYOUT = {115, 15, 1.0, COLOUR_WHITE};

// The legends waiting for their place, in the order they are drawn, with their titles
// and, for categories and log ramps, a name and a colour per band.
struct legend_place {
    std::vector<orv_legend_item> legends;
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> names; // per legend; empty for value ranges
    std::vector<std::vector<int>> colours;       // per legend; empty for the ramp's
};

// How values become colours in one scene: the ramp's scale, and every category of the
// scene in one sorted list, so that a class has one colour in every group.
struct scene_colours {
    bool log = false;
    std::vector<std::string> classes;
    std::vector<double> cuts; // --bands: the user's cut-offs (empty: chosen from the values)
};

// The range a value ramp covers: from the 2nd to the 98th percentile of the finite
// values, so that a few outliers do not squeeze every other value into one band (they
// fall into the end bands).
bool value_range(const std::vector<double> &values, double *low, double *high) {
    std::vector<double> finite;
    for (double v : values)
        if (std::isfinite(v)) finite.push_back(v);
    if (finite.empty()) return false;
    // NOTE: the upper rank is rounded up, so that a few values keep their largest.
    size_t lo = (finite.size() - 1) * 2 / 100, hi = ((finite.size() - 1) * 98 + 99) / 100;
    std::nth_element(finite.begin(), finite.begin() + (long)lo, finite.end());
    *low = finite[lo];
    std::nth_element(finite.begin(), finite.begin() + (long)hi, finite.end());
    *high = finite[hi];
    return true;
}

// The value a ramp bands: the value, or on a log scale its logarithm (NaN at or below 0).
double scaled(double v, bool log) {
    return !log ? v : v > 0 ? std::log10(v) : NAN;
}

// A round ramp over the values' range on the table's ramp colours; false when no value
// is finite.
bool value_ramp(const std::vector<double> &values, bool log, orv_ramp *ramp) {
    double lo = 0, hi = 0;
    if (!log && !value_range(values, &lo, &hi)) return false;
    if (log) {
        std::vector<double> logs;
        for (double v : values)
            logs.push_back(scaled(v, true));
        if (!value_range(logs, &lo, &hi)) return false;
    }
    *ramp = orv_ramp_round(lo, hi, COLOUR_RAMP, RAMP_STEPS);
    return true;
}

// Bands of a table's values on the ramp colours: on a log scale round ones over the
// logarithms' range; else the user's cut-offs, or bands that spread the values
// (quantiles where they are skewed, one for a constant: orv_bands_choose). false when no
// value is finite.
bool table_ramp(const std::vector<double> &values, const scene_colours &sc, orv_ramp *ramp) {
    if (!sc.log && !sc.cuts.empty())
        return orv_bands_cuts(values.data(), values.size(), sc.cuts.data(), (int)sc.cuts.size(),
                              COLOUR_RAMP, RAMP_STEPS, ramp) != 0;
    if (!sc.log)
        return orv_bands_choose(values.data(), values.size(), COLOUR_RAMP, RAMP_STEPS, ramp) != 0;
    return value_ramp(values, true, ramp);
}

// Notes a legend for ramp; its place is set once every legend is known.
void add_legend(orv_ops *ops, const orv_ramp *ramp, const std::string &title, legend_place *place) {
    place->legends.push_back({ops, *ramp, nullptr});
    place->titles.push_back(title);
    place->names.emplace_back();
    place->colours.emplace_back();
}

// The colour of a class of the scene: one of the category colours, repeating past them.
int class_colour(const scene_colours &sc, const std::string &name) {
    auto at = std::lower_bound(sc.classes.begin(), sc.classes.end(), name);
    return COLOUR_CATEGORY + (int)((at - sc.classes.begin()) % CATEGORY_COLOURS);
}

// Most rows a legend of categories lists.
constexpr int LEGEND_CLASSES = 24;

// The colour of each item: its band of the value ramp or its class's colour; none
// without a value (none < 0: the ramp's lowest band), plain when nothing colours them.
// range holds the values the ramp spans. The legend is noted.
std::vector<int> colour_items(orv_ops *ops, const std::vector<double> &range,
                              const std::vector<double> &values,
                              const std::vector<std::string> &categories, bool valued, int plain,
                              int none, const std::string &title, const scene_colours &sc,
                              legend_place *place) {
    std::vector<int> colours;
    if (valued && !categories.empty()) {
        std::vector<int> slots;
        for (const std::string &name : categories)
            slots.push_back(class_colour(sc, name));
        for (double v : values)
            colours.push_back(std::isfinite(v) ? slots[(size_t)v] : none < 0 ? plain : none);
        // NOTE: the legend draws its highest band at the top; the names go in reversed,
        // so they read in order from the top down.
        int n = (int)std::min<size_t>(categories.size(), LEGEND_CLASSES);
        orv_ramp ramp = orv_ramp_make(0, n, COLOUR_CATEGORY, n);
        add_legend(ops, &ramp, title, place);
        for (int k = n - 1; k >= 0; k--) {
            place->names.back().push_back(categories[(size_t)k]);
            place->colours.back().push_back(slots[(size_t)k]);
        }
        return colours;
    }
    orv_ramp ramp{};
    if (!valued || !table_ramp(range, sc, &ramp)) {
        colours.assign(values.size(), plain);
        return colours;
    }
    for (double v : values)
        colours.push_back(std::isfinite(v) || none < 0 ? orv_ramp_index(&ramp, scaled(v, sc.log))
                                                       : none);
    add_legend(ops, &ramp, title, place);
    if (sc.log)
        for (int band = 0; band < ramp.steps; band++) {
            double lo, hi;
            orv_ramp_band_range(&ramp, band, &lo, &hi);
            char text[64];
            std::snprintf(text, sizeof text, "%.3g - %.3g", std::pow(10, lo), std::pow(10, hi));
            place->names.back().push_back(text);
        }
    return colours;
}

// The colour cube's colour nearest each vertex's own; empty without colours.
std::vector<int> cube_colours(const float *rgb, size_t count) {
    std::vector<int> out;
    for (size_t v = 0; rgb && v < count; v++)
        out.push_back(open_cube_colour(rgb[3 * v], rgb[3 * v + 1], rgb[3 * v + 2]));
    return out;
}

// A surface's colour per corner: the cube's nearest its own, or its band of the value
// --value names (the legend noted); empty for the file's one colour.
std::vector<int> surface_colours(orv_ops *legend_ops, const open_flat_mesh &mesh,
                                 legend_place *place) {
    std::vector<int> colours = cube_colours(mesh.rgb, mesh.vertex_count);
    orv_ramp ramp{};
    if (mesh.values) {
        std::vector<double> values(mesh.values, mesh.values + mesh.vertex_count);
        // NOTE: a drawing's property is banded on a linear ramp; --ramp log bands tables.
        if (value_ramp(values, false, &ramp)) {
            colours.clear();
            for (double v : values)
                colours.push_back(std::isfinite(v) ? orv_ramp_index(&ramp, v) : COLOUR_GREY);
            add_legend(legend_ops, &ramp, mesh.value_name + " surface", place);
        }
    }
    return colours;
}

// A surface: its triangles in one run, each polygon on its own, lines and points, each
// corner in its colour when the file has colours.
void build_surface(orv_ops *ops, const orv_origin *origin, const open_flat_mesh &mesh, int colour,
                   const std::vector<int> &colours) {
    orv_mesh m = orv_mesh_none();
    m.xyz = mesh.xyz;
    m.vertex_count = mesh.vertex_count;
    m.normals = mesh.normals;
    m.vertex_colours = colours.empty() ? nullptr : colours.data();
    m.faces = mesh.faces;
    m.face_words = mesh.face_words;
    m.style = 2;
    m.colour = colour;
    m.point_pixels = POINT_PIXELS;
    orv_build_mesh(ops, origin, &m);
}

// Points as screen-sized squares, each in its colour index.
void build_points(orv_ops *ops, const orv_origin *origin, const double *xyz,
                  const std::vector<int> &colours, int colour) {
    orv_cells cells = orv_cells_none();
    cells.centres = xyz;
    cells.count = colours.size();
    cells.mode = 0;
    cells.colours = colours.data();
    cells.colour = colour;
    cells.point_pixels = POINT_PIXELS;
    cells.point_pixels_after = 1;
    orv_build_cells(ops, origin, &cells);
}

// The ramp of the value --value names of a drawing's strings, the legend noted; false
// when they are not coloured by value.
bool strings_ramp(orv_ops *legend_ops, const open_flat_strings &strings, legend_place *place,
                  orv_ramp *ramp) {
    if (strings.values.empty() || !value_ramp(strings.values, false, ramp)) return false;
    add_legend(legend_ops, ramp, strings.value_name + " strings", place);
    return true;
}

// Strings as polylines, each in the cube colour nearest its own, else in colour; by the
// value ramp (strings_ramp) when there is one.
void build_strings(orv_ops *ops, const orv_origin *origin, const open_flat_strings &strings,
                   int colour, const orv_ramp *ramp) {
    if (ramp) {
        // Coloured by value: each segment on its own, by the mean of its two ends (grey
        // where either has none).
        std::vector<double> xyz;
        std::vector<size_t> starts{0};
        std::vector<int> colours;
        for (size_t k = 0; k + 1 < strings.starts.size(); k++)
            for (size_t v = strings.starts[k]; v + 1 < strings.starts[k + 1]; v++) {
                xyz.insert(xyz.end(), &strings.xyz[3 * v], &strings.xyz[3 * v] + 6);
                starts.push_back(xyz.size() / 3);
                double mean = (strings.values[v] + strings.values[v + 1]) / 2;
                colours.push_back(std::isfinite(mean) ? orv_ramp_index(ramp, mean) : COLOUR_GREY);
            }
        orv_lines lines{xyz.data(), starts.data(), colours.size(), colours.data(),
                        ORV_LINE_SEGMENTS};
        orv_build_lines(ops, origin, &lines);
        return;
    }
    std::vector<int> colours;
    for (size_t k = 0; k + 2 < strings.rgb.size(); k += 3)
        colours.push_back(strings.rgb[k] < 0 ? colour
                                             : open_cube_colour(strings.rgb[k], strings.rgb[k + 1],
                                                                strings.rgb[k + 2]));
    orv_lines lines{strings.xyz.data(), strings.starts.data(), colours.size(), colours.data(),
                    ORV_LINE_STRIPS};
    orv_build_lines(ops, origin, &lines);
}

// The holes' colour per stretch, by their values (grey where there is no interval or no
// value), the legend noted.
std::vector<int> hole_colours(orv_ops *legend_ops, const open_flat_holes &holes,
                              const scene_colours &sc, legend_place *place) {
    return colour_items(legend_ops, holes.column, holes.strip_values, holes.category_names,
                        holes.valued, holes.has_table ? COLOUR_GREY : COLOUR_FILE, COLOUR_GREY,
                        holes.value_name + " holes", sc, place);
}

// Every hole: its name above the collar, then its stretches in their colours.
void build_holes(orv_ops *ops, const orv_origin *origin, const open_flat_holes &holes, double lift,
                 double metres_per_pixel, orv_line_kind kind, bool after_smooth,
                 const std::vector<int> &colours, std::vector<size_t> *left_out) {
    // NOTE: a colour that changes inside a run of segments is a colour per point, which
    // smooth shading left on by the surfaces before would interpolate and round a shade
    // off the colour a whole strip is drawn in; flat shading draws each segment in its
    // own colour exactly. The surfaces' shading is put back after for what follows.
    bool runs = kind == ORV_LINE_SEGMENTS;
    if (runs) orv_op_style(ops, 1, 0);
    // NOTE: names that would cover one another on the fitted view are left out, the
    // first holes' kept; a name's width is its letters' at the scale the fit gives.
    std::vector<double> widths;
    for (const std::string &name : holes.names)
        widths.push_back((double)(name.size() + 1) * LABEL_CHAR_PIXELS * metres_per_pixel);
    std::vector<char> keep(holes.names.size(), 1);
    orv_labels_apart(holes.collars.data(), widths.data(), holes.names.size(), keep.data());
    // NOTE: those left out are shown on a pick of their hole.
    for (size_t h = 0; h < keep.size(); h++)
        if (!keep[h]) left_out->push_back(h);
    orv_op_int(ops, OP_LINE_WIDTH, HOLE_LINE_WIDTH);
    for (size_t h = 0; h < holes.names.size(); h++) {
        const double *collar = &holes.collars[3 * h];
        if (keep[h])
            orv_build_label(ops, origin, collar[0], collar[1], collar[2] + lift,
                            holes.names[h].c_str(), COLOUR_WHITE);
        size_t first = holes.first_strip[h];
        orv_lines lines{holes.xyz.data(), holes.starts.data() + first,
                        holes.first_strip[h + 1] - first, colours.data() + first, kind};
        // NOTE: one run of segments a hole (its points twice at each bend) where a strip
        // per stretch is one draw each.
        orv_build_lines(ops, origin, &lines);
    }
    orv_op_int(ops, OP_LINE_WIDTH, 1);
    if (runs && after_smooth) orv_op_style(ops, 2, 0);
}

// A block model's colour per cell, by value (grey where it has none), the legend noted.
std::vector<int> block_colours(orv_ops *legend_ops, const open_flat_cells &model, int colour,
                               const scene_colours &sc, legend_place *place) {
    return colour_items(legend_ops, model.values, model.values, model.category_names, model.valued,
                        colour, COLOUR_GREY, model.value_name + " blocks", sc, place);
}

// The cells of a block model as lit boxes in their colours.
void build_blocks(orv_ops *ops, const orv_origin *origin, const open_flat_cells &model, int colour,
                  const std::vector<int> &colours) {
    orv_op_style(ops, 2, 0);
    orv_cells cells = orv_cells_none();
    cells.centres = model.centres;
    cells.count = colours.size();
    cells.mode = 2;
    cells.frame = 1;
    cells.sizes = model.sizes;
    cells.stride = model.stride;
    cells.colours = colours.data();
    cells.colour = colour;
    orv_build_cells(ops, origin, &cells);
}

// Every class of the scene's categories, sorted, and the colour table's ramp and
// category colours for the options: the ramp chosen, and a palette file's colour for
// each class it names (any case).
void set_colours(const open_options &options, const open_data &data, const open_flat &flat,
                 scene_colours *sc, orv_palette *palette) {
    auto add = [&](const std::vector<std::string> &names) {
        sc->classes.insert(sc->classes.end(), names.begin(), names.end());
    };
    add(flat.holes.category_names);
    for (const open_flat_cells &c : flat.blocks)
        add(c.category_names);
    for (const open_flat_cells &c : flat.points)
        add(c.category_names);
    std::sort(sc->classes.begin(), sc->classes.end());
    sc->classes.erase(std::unique(sc->classes.begin(), sc->classes.end()), sc->classes.end());
    for (int k = 0; k < RAMP_STEPS; k++)
        open_ramp_rgb(options.ramp.name, (double)k / (RAMP_STEPS - 1),
                      &palette->rgb[3 * (COLOUR_RAMP - 1 + k)]);
    for (int k = 0; k < CATEGORY_COLOURS; k++)
        open_category_rgb(k, &palette->rgb[3 * (COLOUR_CATEGORY - 1 + k)]);
    // NOTE: past the category colours classes share them; the file's colour goes to
    // the first class of a colour that it names.
    std::vector<bool> given(CATEGORY_COLOURS, false);
    for (size_t k = 0; k < sc->classes.size(); k++) {
        size_t slot = k % CATEGORY_COLOURS;
        for (const open_code_colour &c : data.code_colours) {
            if (given[slot] || strcasecmp(c.code.c_str(), sc->classes[k].c_str()) != 0) continue;
            for (int i = 0; i < 3; i++)
                palette->rgb[3 * (COLOUR_CATEGORY - 1 + slot) + i] = c.rgb[i];
            given[slot] = true;
        }
    }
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
    scene->hole_lines = ORV_LINE_SEGMENTS;
    scene->names_left_out.clear();
    scene->name_lift = 0;
    for (int g = 0; g < GROUP_COUNT; g++) {
        orv_ops_init(&scene->ops[g]);
        scene->units[g] = 0;
        scene->digest[g] = 0;
    }
}

// Releases the lists; the scene can be built again.
void open_scene_free(open_scene *scene) {
    for (orv_ops &ops : scene->ops)
        orv_ops_free(&ops);
    scene->names_left_out.clear();
}

// Black, white, grey, the file colours, the even ramp, the cube, the category colours.
void open_palette(orv_palette *palette) {
    orv_palette_init(palette);
    orv_palette_add(palette, 0, 0, 0);
    orv_palette_add(palette, 1, 1, 1);
    orv_palette_add(palette, 0.5f, 0.5f, 0.5f);
    for (const auto &c : file_colours)
        orv_palette_add(palette, c[0], c[1], c[2]);
    for (int k = 0; k < RAMP_STEPS; k++) {
        float rgb[3];
        open_ramp_rgb(RAMP_EVEN, (double)k / (RAMP_STEPS - 1), rgb);
        orv_palette_add(palette, rgb[0], rgb[1], rgb[2]);
    }
    // NOTE: the cube's black is a dark grey, so that data coloured black (most of a
    // lidar sample can be 0, 0, 0) does not vanish into the black background.
    for (int r = 0; r < 3; r++)
        for (int g = 0; g < 3; g++)
            for (int b = 0; b < 3; b++)
                if (r + g + b == 0)
                    orv_palette_add(palette, 0.35f, 0.35f, 0.35f);
                else
                    orv_palette_add(palette, r * 0.5f, g * 0.5f, b * 0.5f);
    for (int k = 0; k < CATEGORY_COLOURS; k++) {
        float rgb[3];
        open_category_rgb(k, rgb);
        orv_palette_add(palette, rgb[0], rgb[1], rgb[2]);
    }
}

// Each channel to the nearest of 0, 0.5 and 1.
int open_cube_colour(float red, float green, float blue) {
    auto level = [](float v) { return v < 0.25f ? 0 : v < 0.75f ? 1 : 2; };
    return COLOUR_CUBE + 9 * level(red) + 3 * level(green) + level(blue);
}

namespace {

// Where a group's ops go as they are built: to the viewer (the object begun before the
// first of them) and into the group's digest.
struct group_sink {
    orv_link *link;     // nullptr while the scene is only kept
    const char *name;   // the group's object
    int begun;          // the object has been begun on the link
    int ok;             // every command was written
    long long units;    // units handed on so far
    XXH3_state_t *hash; // of those units
    orv_sender *sender; // writes the messages on a thread of its own once begun; nullptr
                        // before, or when no thread could be had (sent here then)
};

// A streaming list's whole messages: sent (after the object's begin) and hashed.
int sink_flush(void *context, const orv_ops *messages) {
    group_sink *sink = (group_sink *)context;
    XXH3_64bits_update(sink->hash, messages->units, (size_t)messages->count * OP_UNIT_BYTES);
    sink->units += messages->count;
    if (!sink->link || !sink->ok) return sink->ok;
    if (!sink->begun) {
        sink->begun = 1;
        if (!orv_begin_object(sink->link, sink->name)) return sink->ok = 0;
        // NOTE: from here the pipe is written while the next messages are built.
        sink->sender = orv_sender_start(sink->link);
    }
    int sent =
        sink->sender ? orv_sender_ops(sink->sender, messages) : orv_send_ops(sink->link, messages);
    if (!sent) sink->ok = 0;
    return sink->ok;
}

// Waits for the sink's writing thread to write all it was given and ends it.
void sink_finish(group_sink *sink) {
    if (!sink->sender) return;
    if (!orv_sender_finish(sink->sender)) sink->ok = 0;
    sink->sender = nullptr;
}

// The whole list's digest and length, as a streaming list's sink reckons them.
void held_digest(const orv_ops *ops, long long *units, uint64_t *digest) {
    *units = ops->count;
    *digest = XXH3_64bits(ops->units, (size_t)ops->count * OP_UNIT_BYTES);
}

// Origin, then what colours each group and its legends, then the fit box and the
// legends' places, then each group in turn. With link, every group goes to the viewer as
// it is built (head first, then the colour table) and its ops are not kept.
int build_scene(const open_options &options, const open_data &data, int keep_origin,
                open_scene *scene, orv_link *link, int (*head)(orv_link *, const open_scene *)) {
    for (orv_ops &ops : scene->ops)
        orv_ops_free(&ops);
    for (int g = 0; g < GROUP_COUNT; g++) {
        scene->units[g] = 0;
        scene->digest[g] = 0;
    }
    scene->names_left_out.clear();
    // NOTE: the loaded records are laid out flat first; from here on the scene only
    // goes on to the builders.
    open_flat flat;
    open_flatten(data, options.value, &flat, options.categories);
    scene->data_box = flat.box;
    if (!keep_origin) scene->origin = orv_origin_choose(&scene->data_box);
    const orv_box &box = scene->data_box;
    if (box.empty) return 1;
    double span = 0;
    for (int k = 0; k < 3; k++)
        span = std::fmax(span, box.max[k] - box.min[k]);
    if (!(span > 0)) span = 1;
    const orv_origin *origin = &scene->origin;

    legend_place place;
    scene_colours sc;
    sc.log = options.ramp.log;
    sc.cuts = options.bands;
    set_colours(options, data, flat, &sc, &scene->palette);

    // NOTE: each group's legends are built into a list of their own once the view is
    // known, and follow the group's own ops; what each group draws is built later, in
    // the order the groups are sent, from the colours worked out here.
    orv_ops legends[GROUP_COUNT];
    for (orv_ops &ops : legends)
        orv_ops_init(&ops);
    std::vector<std::function<void(orv_ops *)>> builds[GROUP_COUNT];
    size_t weight[GROUP_COUNT] = {}; // about how many entries each group will have
    int file_colour = 0;
    bool surfaces = false;
    for (const open_flat_mesh &mesh : flat.meshes) {
        int colour = COLOUR_FILE + file_colour++ % COLOUR_FILE_COUNT;
        if (!mesh.point_cloud) {
            std::vector<int> colours = surface_colours(&legends[GROUP_WIREFM], mesh, &place);
            weight[GROUP_WIREFM] += mesh.face_words + 1;
            builds[GROUP_WIREFM].push_back(
                [&, &mesh = mesh, colour, colours = std::move(colours)](orv_ops *ops) {
                    build_surface(ops, origin, mesh, colour, colours);
                });
            surfaces = true;
            continue;
        }
        weight[GROUP_POINT] += mesh.vertex_count + 1;
        builds[GROUP_POINT].push_back([&, &mesh = mesh, colour](orv_ops *ops) {
            std::vector<int> colours = cube_colours(mesh.rgb, mesh.vertex_count);
            if (colours.empty()) colours.assign(mesh.vertex_count, colour);
            if (mesh.normals) {
                // NOTE: the viewer lights no points: a cloud with normals is sent as lit
                // splats, each about as wide as the cloud's spacing were it spread evenly
                // over a surface the size of the data's box.
                orv_splats splats{mesh.xyz,
                                  mesh.normals,
                                  mesh.vertex_count,
                                  colours.data(),
                                  colour,
                                  0.8 * span /
                                      std::sqrt((double)std::max<size_t>(mesh.vertex_count, 1))};
                orv_build_splats(ops, origin, &splats);
                return;
            }
            build_points(ops, origin, mesh.xyz, colours, colour);
        });
    }
    scene->name_lift = span * 0.015;
    if (flat.has_holes) {
        std::vector<int> colours = hole_colours(&legends[GROUP_DRLHOL], flat.holes, sc, &place);
        weight[GROUP_DRLHOL] += flat.holes.xyz.size() + 1;
        double metres_per_pixel = span / (ORV_FILL_SHARE * std::min(options.width, options.height));
        builds[GROUP_DRLHOL].push_back(
            [&, metres_per_pixel, colours = std::move(colours)](orv_ops *ops) {
                // NOTE: the surfaces' group always has ops when it has a surface.
                build_holes(ops, origin, flat.holes, scene->name_lift, metres_per_pixel,
                            scene->hole_lines, surfaces, colours, &scene->names_left_out);
            });
    }
    for (const open_flat_cells &model : flat.blocks) {
        int colour = COLOUR_FILE + file_colour++ % COLOUR_FILE_COUNT;
        std::vector<int> colours = block_colours(&legends[GROUP_MBLOCK], model, colour, sc, &place);
        weight[GROUP_MBLOCK] += model.count + 1;
        builds[GROUP_MBLOCK].push_back(
            [&, &model = model, colour, colours = std::move(colours)](orv_ops *ops) {
                build_blocks(ops, origin, model, colour, colours);
            });
    }
    for (const open_flat_cells &points : flat.points) {
        int colour = COLOUR_FILE + file_colour++ % COLOUR_FILE_COUNT;
        std::vector<int> colours =
            colour_items(&legends[GROUP_POINT], points.values, points.values, points.category_names,
                         points.valued, colour, -1, points.value_name + " points", sc, &place);
        weight[GROUP_POINT] += points.count + 1;
        builds[GROUP_POINT].push_back(
            [&, &points = points, colour, colours = std::move(colours)](orv_ops *ops) {
                build_points(ops, origin, points.centres, colours, colour);
            });
    }
    for (const open_flat_strings &strings : flat.strings) {
        int colour = COLOUR_FILE + file_colour++ % COLOUR_FILE_COUNT;
        orv_ramp ramp{};
        bool valued = strings_ramp(&legends[GROUP_STRING], strings, &place, &ramp);
        weight[GROUP_STRING] += strings.xyz.size() + 1;
        builds[GROUP_STRING].push_back([&, &strings = strings, colour, valued, ramp](orv_ops *ops) {
            build_strings(ops, origin, strings, colour, valued ? &ramp : nullptr);
        });
    }
    weight[GROUP_AXES] = 1;
    builds[GROUP_AXES].push_back([&](orv_ops *ops) {
        orv_axes_facing_ops(ops, &scene->origin, &box, COLOUR_WHITE, options.azimuth);
    });

    // NOTE: the fitted box holds the data and the axes' tick labels, which stand off
    // the x and y sides toward the eye by twice the tick length (2% of the largest side
    // each).
    float lo[3], hi[3];
    orv_origin_local(&scene->origin, box.min[0], box.min[1], box.min[2], lo);
    orv_origin_local(&scene->origin, box.max[0], box.max[1], box.max[2], hi);
    const float standoff = 0.04f * (float)span;
    if (-std::sin(options.azimuth) > 0)
        hi[0] += standoff;
    else
        lo[0] -= standoff;
    if (-std::cos(options.azimuth) > 0)
        hi[1] += standoff;
    else
        lo[1] -= standoff;
    for (int k = 0; k < 3; k++) {
        scene->fit_min[k] = lo[k];
        scene->fit_max[k] = hi[k];
    }
    // NOTE: the legends take the window's top right corner when the fitted data leaves
    // it free there, and columns of their own beside the data when not.
    std::vector<std::vector<const char *>> names(place.legends.size());
    for (size_t k = 0; k < place.legends.size(); k++) {
        place.legends[k].title = place.titles[k].c_str();
        for (const std::string &name : place.names[k])
            names[k].push_back(name.c_str());
        if (!names[k].empty()) place.legends[k].names = names[k].data();
        if (!place.colours[k].empty()) place.legends[k].colours = place.colours[k].data();
    }
    orv_build_legends(place.legends.data(), (int)place.legends.size(), &LEGEND_LAYOUT, lo, hi,
                      options.azimuth, options.dip, options.zoom, ORV_DEFAULT_FOV, options.width,
                      options.height, &scene->view);

    int ok = !link || (head(link, scene) && orv_palette_send(link, &scene->palette));
    // NOTE: only the largest group goes out as it is built. The groups before it are
    // built and sent first; those after it are built and kept, and its last chunk and
    // show wait for them, so that from its show to the redraw every command is written
    // at once. The viewer paints whenever it finds its input empty after a show: a pause
    // there (the next group being built) would cost a whole paint of the large group
    // before the real one.
    int streamed = -1;
    for (int g = 0; g < GROUP_COUNT && link; g++)
        if (!builds[g].empty() && (streamed < 0 || weight[g] > weight[streamed])) streamed = g;
    XXH3_state_t *hash = XXH3_createState();
    XXH3_64bits_reset(hash);
    group_sink sink{ok ? link : nullptr, nullptr, 0, 1, 0, hash, nullptr};
    // Sends a kept group whole, and lets its list go.
    auto send_kept = [&](int g) {
        orv_ops *ops = &scene->ops[g];
        if (ok && ops->count > 0)
            ok = orv_begin_object(link, group_names[g]) && orv_send_ops(link, ops) &&
                 orv_show(link, group_names[g]);
        orv_ops_free(ops);
    };
    for (int g = 0; g < GROUP_COUNT; g++) {
        orv_ops *ops = &scene->ops[g];
        if (g == streamed) {
            sink.link = ok ? link : nullptr;
            sink.name = group_names[g];
            orv_ops_stream(ops, sink_flush, &sink);
        }
        for (const auto &build : builds[g])
            build(ops);
        builds[g].clear();
        orv_ops_append(ops, &legends[g]);
        orv_ops_free(&legends[g]);
        if (g != streamed) held_digest(ops, &scene->units[g], &scene->digest[g]);
        if (link && g < streamed) send_kept(g);
    }
    if (streamed >= 0) {
        orv_ops_flush(&scene->ops[streamed]);
        sink_finish(&sink);
        orv_ops_free(&scene->ops[streamed]);
        scene->units[streamed] = sink.units;
        scene->digest[streamed] = XXH3_64bits_digest(hash);
        if (ok && sink.begun && sink.ok && !orv_show(link, sink.name)) sink.ok = 0;
        ok = ok && sink.ok;
        for (int g = streamed + 1; g < GROUP_COUNT; g++)
            send_kept(g);
    }
    XXH3_freeState(hash);
    return ok;
}

} // namespace

void open_scene_build(const open_options &options, const open_data &data, int keep_origin,
                      open_scene *scene) {
    build_scene(options, data, keep_origin, scene, nullptr, nullptr);
}

int open_scene_stream(orv_link *link, const open_options &options, const open_data &data,
                      open_scene *scene, int (*head)(orv_link *, const open_scene *)) {
    return build_scene(options, data, 0, scene, link, head);
}

// Length and digest alike, and the units themselves where both lists are kept.
int open_group_same(const open_scene *a, const open_scene *b, open_group group) {
    const orv_ops &x = a->ops[group], &y = b->ops[group];
    if (a->units[group] != b->units[group]) return 0;
    if (x.count == a->units[group] && y.count == b->units[group])
        return x.count == 0 || std::memcmp(x.units, y.units, (size_t)x.count * 16) == 0;
    return a->digest[group] == b->digest[group];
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

int open_scene_drawable(const open_options &options, const open_data &data) {
    open_flat flat;
    open_flatten(data, options.value, &flat, options.categories);
    return !flat.box.empty;
}

int open_scene_empty(const open_scene *scene) {
    for (long long units : scene->units)
        if (units > 0) return 0;
    return 1;
}
