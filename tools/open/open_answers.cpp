// Identify, measure, section, cutoff and colour column, answered from the viewer's
// clicks and keys; the labels drawn as the object "$answer".
#include "tools/open/open_answers.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "generic/protocol/op_codes.h"
#include "parent/orv_build_labels.h"
#include "parent/orv_build_lines.h"

namespace {

constexpr int MARKER_PIXELS = 7;
constexpr int ROW_PIXELS = 14;        // a label line's height
constexpr size_t LABEL_CHARS = 44;    // a label line's length at most
constexpr double TOWARD_EYE = 0.3;    // labels stand this share of the way to the eye
constexpr int KEY_COLUMN_PIXELS = 36; // the help's descriptions stand this far right

// The colour of the labels and markers: yellow of the colour cube, apart from every
// ramp colour and the white texts.
int label_colour() {
    return open_cube_colour(1, 1, 0);
}

// The camera as the view answer tells it, for putting labels beside points.
struct camera {
    double centre[3], h[3], u[3], t[3]; // target; across, up, toward the eye
    double size[2];                     // the view's extent at the target's depth
    double distance;                    // eye to target
    double nearest;                     // the near plane's distance from the eye
    int width, height;
};

camera camera_of(const view_frame &f, const open_answers *a) {
    camera c;
    for (int k = 0; k < 3; k++) {
        c.centre[k] = f.centre[k];
        c.h[k] = f.horizontal_axis[k];
        c.u[k] = f.vertical_axis[k];
    }
    c.t[0] = c.h[1] * c.u[2] - c.h[2] * c.u[1];
    c.t[1] = c.h[2] * c.u[0] - c.h[0] * c.u[2];
    c.t[2] = c.h[0] * c.u[1] - c.h[1] * c.u[0];
    c.size[0] = f.size[0];
    c.size[1] = f.size[1];
    c.distance = std::fmin(f.size[0], f.size[1]) / (2 * std::tan(ORV_DEFAULT_FOV / 2));
    c.nearest = -a->scene->view.near_z;
    c.width = a->options.width;
    c.height = a->options.height;
    return c;
}

// A local point that the camera shows dx, dy pixels (right, down) off where it shows p,
// moved toward the eye so that the face p lies on does not hide what is drawn there.
void beside(const camera &c, const double p[3], double dx, double dy, double out[3]) {
    double q[3] = {p[0] - c.centre[0], p[1] - c.centre[1], p[2] - c.centre[2]};
    double x = q[0] * c.h[0] + q[1] * c.h[1] + q[2] * c.h[2];
    double y = q[0] * c.u[0] + q[1] * c.u[1] + q[2] * c.u[2];
    double z = q[0] * c.t[0] + q[1] * c.t[1] + q[2] * c.t[2];
    if (!(c.distance - z > 0)) z = 0;
    double per_pixel = c.size[0] / c.width * (c.distance - z) / c.distance;
    x += dx * per_pixel;
    y -= dy * per_pixel;
    // NOTE: never nearer the eye than the near plane (with a margin), which would cut it.
    double z2 = std::fmin(z + TOWARD_EYE * (c.distance - z), c.distance - 1.2 * c.nearest);
    z2 = std::fmax(z2, z);
    double k = (c.distance - z2) / (c.distance - z);
    for (int i = 0; i < 3; i++)
        out[i] = c.centre[i] + c.h[i] * x * k + c.u[i] * y * k + c.t[i] * z2;
}

// The local point shown at window pixel (px, py), in front of the data.
void on_screen(const camera &c, double px, double py, double out[3]) {
    double x = (px - c.width / 2.0) * c.size[0] / c.width;
    double y = (c.height / 2.0 - py) * c.size[1] / c.height;
    double p[3];
    for (int i = 0; i < 3; i++)
        p[i] = c.centre[i] + c.h[i] * x + c.u[i] * y;
    beside(c, p, 0, 0, out);
}

const orv_origin no_origin = {{0, 0, 0}};

void local_of(const open_answers *a, const double p[3], double out[3]) {
    for (int k = 0; k < 3; k++)
        out[k] = p[k] - a->scene->origin.offset[k];
}

// A square marker at a local point.
void marker(orv_ops *ops, const double p[3]) {
    orv_op_int(ops, OP_COLOUR_INDEX, label_colour());
    orv_op_int(ops, OP_POINT_SIZE, MARKER_PIXELS);
    orv_op_int(ops, OP_BLOCK_MODE, 0);
    orv_op3(ops, OP_BLOCK_CENTRE, (float)p[0], (float)p[1], (float)p[2]);
    orv_op(ops, OP_END_BLOCK_MODE);
    orv_op_int(ops, OP_POINT_SIZE, 1);
}

// Lines of text, the first at (px, py) pixels off the local point p, each below the last.
void text_beside(orv_ops *ops, const camera &c, const double p[3], double px, double py,
                 const std::string &text, int colour) {
    size_t start = 0;
    int row = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        double at[3];
        beside(c, p, px, py + row++ * ROW_PIXELS, at);
        if (!line.empty())
            orv_build_label(ops, &no_origin, at[0], at[1], at[2], line.c_str(), colour);
        start = end + 1;
    }
}

// A line of text at the window's left edge, column pixels in, below any already there.
void text_corner(orv_ops *ops, const camera &c, int row, int column, const std::string &line) {
    double at[3];
    on_screen(c, 8 + column, 16 + row * ROW_PIXELS, at);
    if (!line.empty())
        orv_build_label(ops, &no_origin, at[0], at[1], at[2], line.c_str(), COLOUR_WHITE);
}

const char *section_name(int section) {
    switch (section) {
    case ACTION_SECTION_EAST:
        return "east";
    case ACTION_SECTION_NORTH:
        return "north";
    case ACTION_SECTION_PLAN:
        return "elevation";
    default:
        return "along the view";
    }
}

std::string section_line(const open_answers *a) {
    char text[160];
    std::snprintf(text, sizeof text, "section %s %.3f width %.3f", section_name(a->section),
                  a->through, a->width);
    return text;
}

// The index in model of the column the blocks are coloured (and cut) by.
int block_column(const open_answers *a, const block_model &model) {
    return open_value_column(model.value_names, a->options.value);
}

std::string cutoff_line(const open_answers *a) {
    size_t kept = 0, all = 0;
    std::string name;
    for (size_t m = 0; m < a->full_blocks.size(); m++) {
        all += a->full_blocks[m].cells.size();
        kept += a->data->blocks[m].cells.size();
        int column = block_column(a, a->full_blocks[m]);
        if (name.empty() && column >= 0) name = a->full_blocks[m].value_names[(size_t)column];
    }
    char text[160];
    if (a->cutoff_set)
        std::snprintf(text, sizeof text, "cutoff %s >= %g: %zu of %zu cells", name.c_str(),
                      a->cutoff, kept, all);
    else
        std::snprintf(text, sizeof text, "cutoff none: %zu of %zu cells", kept, all);
    return text;
}

// A picked hole whose name was left out on the fitted view (it would cover another's)
// shows it at its collar as the names kept there are drawn, until the pick clears.
void left_out_name(orv_ops *ops, const open_answers *a) {
    if (a->pick.kind != PICK_INTERVAL && a->pick.kind != PICK_HOLE) return;
    const std::vector<size_t> &out = a->scene->names_left_out;
    if (std::find(out.begin(), out.end(), a->pick.item) == out.end()) return;
    const drill_hole &hole = a->data->holes.holes[a->pick.item];
    orv_build_label(ops, &a->scene->origin, hole.collar[0], hole.collar[1],
                    hole.collar[2] + a->scene->name_lift, hole.id.c_str(), COLOUR_WHITE);
}

// The labels' object, made again from the state and sent whole after the old one goes.
int send_overlay(open_answers *a) {
    orv_ops ops;
    orv_ops_init(&ops);
    view_frame f;
    bool any = a->picked || a->measure_points > 0 || a->section >= 0 || a->help;
    if (any && orv_query_view(a->link, &f, 5000)) {
        camera c = camera_of(f, a);
        double p[3];
        if (a->picked) {
            local_of(a, a->pick.at, p);
            marker(&ops, p);
            text_beside(&ops, c, p, 10, -4, open_pick_label(a->pick_text, LABEL_CHARS),
                        label_colour());
            left_out_name(&ops, a);
        }
        if (a->measure_points > 0) {
            double q[3];
            local_of(a, a->measure[0], p);
            marker(&ops, p);
            if (a->measure_points == 2) {
                local_of(a, a->measure[1], q);
                marker(&ops, q);
                size_t starts[2] = {0, 2};
                int colours[1] = {label_colour()};
                orv_lines line{&a->measure[0][0], starts, 1, colours, ORV_LINE_STRIPS};
                orv_op_int(&ops, OP_LINE_WIDTH, 2);
                orv_build_lines(&ops, &a->scene->origin, &line);
                orv_op_int(&ops, OP_LINE_WIDTH, 1);
                open_measure m = open_measure_between(a->measure[0], a->measure[1]);
                char text[200];
                std::snprintf(text, sizeof text,
                              "distance %.2f\nhorizontal %.2f\nbearing %.1f plunge %.1f",
                              m.distance, m.horizontal, m.bearing, m.plunge);
                double mid[3] = {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
                text_beside(&ops, c, mid, 10, -4, text, label_colour());
            }
        }
        int row = 0;
        if (a->section >= 0) text_corner(&ops, c, row++, 0, section_line(a));
        if (a->help) {
            text_corner(&ops, c, row++, 0, "keys:");
            for (int k = 0; k < open_key_count(); k++, row++) {
                text_corner(&ops, c, row, 0, open_key_shown(k));
                text_corner(&ops, c, row, KEY_COLUMN_PIXELS, open_key_what(k));
            }
        }
    }
    int ok = 1;
    if (a->overlay_sent) ok &= orv_delete(a->link, OPEN_ANSWER_OBJECT);
    a->overlay_sent = false;
    if (ops.count > 0) {
        ok &= orv_begin_object(a->link, OPEN_ANSWER_OBJECT) && orv_send_ops(a->link, &ops) &&
              orv_show(a->link, OPEN_ANSWER_OBJECT);
        a->overlay_sent = true;
    }
    orv_ops_free(&ops);
    return ok && orv_redraw(a->link);
}

void say(open_answers *a, const std::string &line) {
    std::fprintf(a->out, "%s\n", line.c_str());
    std::fflush(a->out);
}

// The scene built again from the data as it is now and the groups that changed sent;
// the camera stays.
int rebuild(open_answers *a) {
    open_scene next;
    open_scene_init(&next);
    next.origin = a->scene->origin;
    open_scene_build(a->options, *a->data, 1, &next);
    // NOTE: the legends stay where the first view put them.
    next.view = a->scene->view;
    int ok = open_scene_send(a->link, &next, a->scene) && orv_redraw(a->link);
    open_scene_free(a->scene);
    *a->scene = next;
    return ok;
}

// The block models cut again at the cutoff from their full copies.
void apply_cutoff(open_answers *a) {
    for (size_t m = 0; m < a->full_blocks.size(); m++) {
        block_model model = a->full_blocks[m];
        int column = block_column(a, model);
        if (a->cutoff_set && column >= 0) block_model_cutoff(&model, (size_t)column, a->cutoff);
        a->data->blocks[m] = std::move(model);
    }
}

// The column's values of every full block model.
std::vector<double> block_values(const open_answers *a) {
    std::vector<double> values;
    for (const block_model &model : a->full_blocks) {
        int column = block_column(a, model);
        if (column < 0) continue;
        size_t width = model.value_names.size();
        for (size_t k = (size_t)column; k < model.values.size(); k += width)
            values.push_back(model.values[k]);
    }
    return values;
}

// The smallest finite value of values, or NaN.
double lowest(const std::vector<double> &values) {
    double low = NAN;
    for (double v : values)
        if (std::isfinite(v) && !(v >= low)) low = v;
    return low;
}

int step_cutoff(open_answers *a, int direction) {
    std::vector<double> values = block_values(a);
    double low = lowest(values);
    if (!std::isfinite(low)) return 1;
    if (a->cutoff_step <= 0) a->cutoff_step = open_cutoff_step(values);
    double step = a->cutoff_step;
    if (direction > 0) {
        double base = a->cutoff_set ? a->cutoff : std::floor(low / step) * step;
        a->cutoff = base + step;
        a->cutoff_set = true;
    } else if (a->cutoff_set) {
        a->cutoff -= step;
        if (a->cutoff <= low) a->cutoff_set = false;
    }
    apply_cutoff(a);
    int ok = rebuild(a);
    say(a, cutoff_line(a));
    return ok;
}

int next_column(open_answers *a) {
    if (a->columns.empty()) return 1;
    size_t next = 0;
    for (size_t k = 0; k < a->columns.size(); k++)
        if (strcasecmp(a->columns[k].c_str(), a->options.value.c_str()) == 0)
            next = (k + 1) % a->columns.size();
    a->options.value = a->columns[next];
    // NOTE: the cutoff belongs to the column it was set on.
    a->cutoff_set = false;
    a->cutoff_step = 0;
    apply_cutoff(a);
    int ok = rebuild(a);
    say(a, "colour " + a->options.value);
    return ok;
}

// The centre of the data, true coordinates.
void data_centre(const open_answers *a, double out[3]) {
    for (int k = 0; k < 3; k++)
        out[k] = (a->scene->data_box.min[k] + a->scene->data_box.max[k]) / 2;
}

// The size of the first block along the unit normal, or a twentieth of the data's.
double block_step(const open_answers *a, const double n[3]) {
    for (const block_model &model : a->full_blocks)
        if (!model.cells.empty()) {
            const block_cell &c = model.cells[0];
            return std::fabs(n[0]) * c.dx + std::fabs(n[1]) * c.dy + std::fabs(n[2]) * c.dz;
        }
    double span = 0;
    for (int k = 0; k < 3; k++)
        span += std::fabs(n[k]) * (a->scene->data_box.max[k] - a->scene->data_box.min[k]);
    return span > 0 ? span / 20 : 1;
}

int send_section(open_answers *a) {
    if (a->section < 0) return orv_clip_planes(a->link, nullptr, 0) && send_overlay(a);
    double planes[2][4];
    open_slab_planes(a->normal, a->through, a->width, &a->scene->origin, planes);
    int ok = orv_clip_planes(a->link, planes, 2);
    say(a, section_line(a));
    return ok && send_overlay(a);
}

int put_section(open_answers *a, int action) {
    double n[3] = {0, 0, 0};
    switch (action) {
    case ACTION_SECTION_EAST:
        n[0] = 1;
        break;
    case ACTION_SECTION_NORTH:
        n[1] = 1;
        break;
    case ACTION_SECTION_PLAN:
        n[2] = 1;
        break;
    default: {
        view_frame f;
        if (!orv_query_view(a->link, &f, 5000)) return 0;
        camera c = camera_of(f, a);
        for (int k = 0; k < 3; k++)
            n[k] = c.t[k];
        break;
    }
    }
    double at[3];
    if (a->have_last)
        std::memcpy(at, a->last, sizeof at);
    else
        data_centre(a, at);
    a->section = action;
    std::memcpy(a->normal, n, sizeof n);
    a->through = n[0] * at[0] + n[1] * at[1] + n[2] * at[2];
    a->step = block_step(a, n);
    a->width = a->step;
    return send_section(a);
}

int on_key(open_answers *a, const key_event &key) {
    open_action action = open_key_action(key.key);
    switch (action) {
    case ACTION_NONE:
        return 1;
    case ACTION_CLEAR:
        a->picked = false;
        a->measure_points = 0;
        return send_overlay(a);
    case ACTION_MEASURE_MODE:
        a->measure_mode = !a->measure_mode;
        a->measure_points = 0;
        say(a, a->measure_mode ? "measure on" : "measure off");
        return send_overlay(a);
    case ACTION_SECTION_EAST:
    case ACTION_SECTION_NORTH:
    case ACTION_SECTION_PLAN:
    case ACTION_SECTION_VIEW:
        return put_section(a, action);
    case ACTION_SECTION_FORWARD:
    case ACTION_SECTION_BACK:
        if (a->section < 0) return 1;
        a->through += action == ACTION_SECTION_FORWARD ? a->step : -a->step;
        return send_section(a);
    case ACTION_SECTION_WIDER:
    case ACTION_SECTION_NARROWER:
        if (a->section < 0) return 1;
        a->width = action == ACTION_SECTION_WIDER ? a->width + a->step
                                                  : std::fmax(a->step, a->width - a->step);
        return send_section(a);
    case ACTION_SECTION_OFF:
        if (a->section < 0) return 1;
        a->section = -1;
        say(a, "section off");
        return send_section(a);
    case ACTION_CUTOFF_UP:
        return step_cutoff(a, 1);
    case ACTION_CUTOFF_DOWN:
        return step_cutoff(a, -1);
    case ACTION_NEXT_COLUMN:
        return next_column(a);
    case ACTION_CATEGORIES:
        a->options.categories = !a->options.categories;
        say(a, a->options.categories ? "colour by category" : "colour continuous");
        return rebuild(a);
    case ACTION_HELP:
        a->help = !a->help;
        return send_overlay(a);
    }
    return 1;
}

// Is the object one whose data the pick can look up?
bool data_group(const char *name) {
    return std::strcmp(name, "$mblock$") == 0 || std::strcmp(name, "$drlhol$") == 0 ||
           std::strcmp(name, "$point$") == 0 || std::strcmp(name, "$wirefm$") == 0;
}

int on_click(open_answers *a, const click_event &click) {
    double at[3];
    for (int k = 0; k < 3; k++)
        at[k] = orv_origin_true(&a->scene->origin, k, click.world[k]);
    bool hit = click.hit && data_group(click.name);
    if (hit && (a->measure_mode || (click.modifiers & EVENT_SHIFT))) {
        int slot = a->measure_points == 1 ? 1 : 0;
        std::memcpy(a->measure[slot], at, sizeof at);
        a->measure_points = slot + 1;
        if (slot == 1) say(a, open_measure_line(a->measure[0], a->measure[1]));
        return send_overlay(a);
    }
    open_pick pick;
    if (!hit || !open_pick_find(*a->data, click.name, at, &pick)) {
        // A click on nothing (or on a label) clears what was shown.
        if (!a->picked && a->measure_points == 0) return 1;
        a->picked = false;
        a->measure_points = 0;
        return send_overlay(a);
    }
    a->picked = true;
    a->pick = pick;
    a->pick_text = open_pick_line(*a->data, pick);
    a->have_last = true;
    std::memcpy(a->last, at, sizeof at);
    if (pick.kind == PICK_BLOCK) {
        // NOTE: a section through a picked cell holds that cell whole: its centre.
        const block_cell &c = a->data->blocks[pick.set].cells[pick.item];
        a->last[0] = c.x, a->last[1] = c.y, a->last[2] = c.z;
    }
    say(a, a->pick_text);
    return send_overlay(a);
}

// Each column name once (any case), in the order the data has them.
void add_columns(std::vector<std::string> *columns, const std::vector<std::string> &names) {
    for (const std::string &name : names) {
        bool seen = false;
        for (const std::string &have : *columns)
            seen = seen || strcasecmp(have.c_str(), name.c_str()) == 0;
        if (!seen) columns->push_back(name);
    }
}

// The block models as their files have them, before any cutoff.
void read_full_blocks(open_answers *a) {
    a->full_blocks = a->data->blocks;
    if (!a->options.cutoff_set) return;
    // NOTE: the models were cut as they were loaded; they are read again whole so that
    // the cutoff can go down as well as up.
    open_options whole = a->options;
    whole.cutoff_set = false;
    open_data again;
    again.sources = a->data->sources;
    again.blocks.resize(a->data->blocks.size());
    for (const open_source &s : a->data->sources) {
        if (s.kind != LOAD_BLOCKS) continue;
        load_error error;
        if (!open_reload(whole, s.path, &again, &error)) return;
    }
    a->full_blocks = std::move(again.blocks);
}

} // namespace

double open_cutoff_step(const std::vector<double> &values) {
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (double v : values)
        if (std::isfinite(v)) low = std::fmin(low, v), high = std::fmax(high, v);
    if (!(high > low)) return 1;
    double raw = (high - low) / 10;
    double power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * power >= raw * (1 - 1e-9)) return m * power;
    return 10 * power;
}

void open_slab_planes(const double normal[3], double through, double width,
                      const orv_origin *origin, double planes[2][4]) {
    // NOTE: through is along the normal in true coordinates; the planes are in the
    // local ones the ops were sent in.
    double shift = 0;
    for (int k = 0; k < 3; k++)
        shift += normal[k] * origin->offset[k];
    double local = through - shift;
    for (int k = 0; k < 3; k++) {
        planes[0][k] = normal[k];
        planes[1][k] = -normal[k];
    }
    planes[0][3] = -(local - width / 2);
    planes[1][3] = local + width / 2;
}

int open_answers_start(open_answers *answers, orv_link *link, const open_options &options,
                       open_data *data, open_scene *scene, FILE *out) {
    open_answers &a = *answers;
    a = open_answers();
    a.link = link;
    a.options = options;
    a.data = data;
    a.scene = scene;
    a.out = out;
    a.cutoff_set = options.cutoff_set;
    a.cutoff = options.cutoff;
    read_full_blocks(&a);
    for (const interval_table &t : data->holes.tables) {
        add_columns(&a.columns, t.value_names);
        add_columns(&a.columns, t.text_names);
    }
    for (const block_model &m : a.full_blocks) {
        add_columns(&a.columns, m.value_names);
        add_columns(&a.columns, m.text_names);
    }
    for (const point_set &p : data->points) {
        add_columns(&a.columns, p.value_names);
        add_columns(&a.columns, p.text_names);
    }
    return orv_events(link, EVENTS_ALL);
}

int open_answers_event(open_answers *answers, const orv_event &event) {
    if (event.code == EVENT_CLICK) return on_click(answers, event.click);
    if (event.code == EVENT_KEY) return on_key(answers, event.key);
    return 1;
}

int open_answers_reloaded(open_answers *answers) {
    read_full_blocks(answers);
    answers->cutoff_step = 0;
    apply_cutoff(answers);
    answers->picked = false;
    answers->measure_points = 0;
    return rebuild(answers) && send_overlay(answers);
}
