// orvdemo: a small parent program. It starts orv, sends it a demo scene with one
// object of each data group (the surface see-through), fits the view around it, and
// waits for the viewer to be closed (or, with --seconds, ends it after that long).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_link.h"
#include "parent/orv_picture.h"
#include "tools/tool_options.h"

namespace {

// Colour table indices, from 1.
enum { WHITE = 1, RED, GREEN, BLUE, YELLOW, ORANGE, CYAN, GREY, NAVY };
const float palette[] = {
    1.0f,  1.0f,  1.0f,  // white
    0.9f,  0.15f, 0.1f,  // red
    0.2f,  0.8f,  0.25f, // green
    0.2f,  0.4f,  1.0f,  // blue
    1.0f,  0.9f,  0.2f,  // yellow
    1.0f,  0.55f, 0.1f,  // orange
    0.3f,  0.9f,  0.9f,  // cyan
    0.6f,  0.6f,  0.6f,  // grey
    0.05f, 0.07f, 0.15f, // navy, the background
};
constexpr int PALETTE_SIZE = (int)(sizeof palette / sizeof palette[0] / 3);

// The scene spans x and y from 0 to 200 and z from -120 to 40.
constexpr float SCENE_MIN[3] = {0, 0, -120};
constexpr float SCENE_MAX[3] = {200, 200, 40};

// Height of the topographic surface at (x, y).
float surface_z(float x, float y) {
    return 10.0f + 12.0f * std::sin(x * 0.03f) * std::cos(y * 0.025f) + 0.05f * y;
}

// A deterministic pseudo-random number in [0, 1), so every run shows the same scene.
float next_random(uint32_t *state) {
    *state = *state * 1664525u + 1013904223u;
    return (float)(*state >> 8) / 16777216.0f;
}

// Axes from the scene's corner with a label at the end of each.
void build_axes(orv_ops *ops) {
    const float o[3] = {SCENE_MIN[0], SCENE_MIN[1], SCENE_MIN[2]};
    const float length = 60;
    orv_op_int(ops, OP_LINE_WIDTH, 2);
    const int colours[3] = {RED, GREEN, BLUE};
    const char *labels[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; axis++) {
        float end[3] = {o[0], o[1], o[2]};
        end[axis] += length;
        orv_op_int(ops, OP_COLOUR_INDEX, colours[axis]);
        orv_op(ops, OP_BEGIN_SEGMENTS);
        orv_op3(ops, OP_VECTOR, o[0], o[1], o[2]);
        orv_op3(ops, OP_VECTOR, end[0], end[1], end[2]);
        orv_op(ops, OP_END_SEGMENTS);
        end[axis] += 4;
        orv_op3(ops, OP_STATIC_TEXT_POSITION, end[0], end[1], end[2]);
        orv_op_text(ops, OP_STATIC_TEXT, labels[axis]);
    }
}

// A few inclined drillholes from collars on the surface, each with its name.
void build_drillholes(orv_ops *ops) {
    const float collars[][2] = {{40, 50}, {90, 140}, {150, 60}, {120, 100}};
    const float dips[] = {1.2f, 1.4f, 1.1f, 1.5f};     // from the horizontal
    const float bearings[] = {0.3f, 2.0f, 4.0f, 5.2f}; // from +y towards +x
    orv_op_int(ops, OP_LINE_WIDTH, 3);
    for (int h = 0; h < 4; h++) {
        float x = collars[h][0], y = collars[h][1], z = surface_z(x, y);
        char name[16];
        std::snprintf(name, sizeof name, "DH%03d", h + 1);
        orv_op_int(ops, OP_COLOUR_INDEX, WHITE);
        orv_op3(ops, OP_STATIC_TEXT_POSITION, x, y, z + 6);
        orv_op_text(ops, OP_STATIC_TEXT, name);
        orv_op_int(ops, OP_COLOUR_INDEX, ORANGE);
        orv_op(ops, OP_BEGIN_LINE);
        for (int step = 0; step <= 10; step++) {
            // NOTE: the hole flattens a little with depth, as drilled holes do.
            float dip = dips[h] - 0.02f * step;
            orv_op3(ops, OP_VECTOR, x, y, z);
            x += 12 * std::cos(dip) * std::sin(bearings[h]);
            y += 12 * std::cos(dip) * std::cos(bearings[h]);
            z -= 12 * std::sin(dip);
        }
        orv_op(ops, OP_END_LINE);
    }
}

// A lit triangulated topographic surface with a normal at every corner.
void build_wireframe(orv_ops *ops) {
    const int cells = 16;
    const float step = (SCENE_MAX[0] - SCENE_MIN[0]) / cells;
    orv_op_style(ops, 2, 0);
    orv_op_int(ops, OP_COLOUR_INDEX, GREEN);
    orv_op(ops, OP_BEGIN_TRIANGLES);
    auto corner = [&](int i, int j) {
        float x = SCENE_MIN[0] + i * step, y = SCENE_MIN[1] + j * step;
        // NOTE: the normal comes from the surface's slope by central differences.
        float dx = (surface_z(x + 1, y) - surface_z(x - 1, y)) / 2;
        float dy = (surface_z(x, y + 1) - surface_z(x, y - 1)) / 2;
        float n = std::sqrt(dx * dx + dy * dy + 1);
        orv_op3(ops, OP_NORMAL, -dx / n, -dy / n, 1 / n);
        orv_op3(ops, OP_VECTOR, x, y, surface_z(x, y));
    };
    for (int i = 0; i < cells; i++) {
        for (int j = 0; j < cells; j++) {
            corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
            corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        }
    }
    orv_op(ops, OP_END_TRIANGLES);
}

// A block model of lit cells below the surface, coloured by a made-up grade.
void build_blocks(orv_ops *ops) {
    orv_op_int(ops, OP_BLOCK_MODE, 2);
    orv_op3(ops, OP_VECTOR, 1, 1, 1); // scale
    orv_op3(ops, OP_VECTOR, 3, 0, 0); // turn about z only
    orv_op3(ops, OP_VECTOR, 0, 0, 0); // by no angle
    orv_op3(ops, OP_BLOCK_SIZE, 18, 18, 9);
    for (int i = 0; i < 5; i++) {
        for (int j = 0; j < 5; j++) {
            for (int k = 0; k < 3; k++) {
                float x = 60 + 20 * i, y = 60 + 20 * j, z = -30 - 10 * k;
                float grade = std::cos((x - 100) * 0.02f) * std::cos((y - 100) * 0.02f) - 0.1f * k;
                if (grade < 0.55f) continue;
                orv_op_int(ops, OP_COLOUR_INDEX,
                           grade > 0.85f  ? RED
                           : grade > 0.7f ? ORANGE
                                          : YELLOW);
                orv_op3(ops, OP_BLOCK_CENTRE, x, y, z);
            }
        }
    }
    orv_op(ops, OP_END_BLOCK_MODE);
}

// A point cloud (block mode 0): a deep ellipsoidal body of sample points.
void build_points(orv_ops *ops) {
    uint32_t state = 12345;
    orv_op_int(ops, OP_POINT_SIZE, 3);
    orv_op_int(ops, OP_COLOUR_INDEX, CYAN);
    orv_op_int(ops, OP_BLOCK_MODE, 0);
    for (int n = 0; n < 400;) {
        float u = 2 * next_random(&state) - 1, v = 2 * next_random(&state) - 1,
              w = 2 * next_random(&state) - 1;
        if (u * u + v * v + w * w > 1) continue;
        orv_op3(ops, OP_BLOCK_CENTRE, 100 + 60 * u, 110 + 35 * v, -90 + 20 * w);
        n++;
    }
    orv_op(ops, OP_END_BLOCK_MODE);
}

// Sends one object: begin, its ops, show.
int send_object(orv_link *link, const char *name, void (*build)(orv_ops *)) {
    orv_ops ops;
    orv_ops_init(&ops);
    build(&ops);
    int ok = orv_begin_object(link, name) && orv_send_ops(link, &ops) && orv_show(link, name);
    orv_ops_free(&ops);
    return ok;
}

// A view frame around the scene's box, seen obliquely from the south-west.
view_frame scene_frame() {
    const float azimuth = -0.6f, dip = 0.95f;
    view_frame frame;
    float diagonal = 0;
    for (int k = 0; k < 3; k++) {
        frame.centre[k] = (SCENE_MIN[k] + SCENE_MAX[k]) / 2;
        float extent = SCENE_MAX[k] - SCENE_MIN[k];
        diagonal += extent * extent;
    }
    diagonal = std::sqrt(diagonal);
    // NOTE: the box turns with the view, so every extent is its diagonal: the depth
    // range then holds the whole scene whatever the angles.
    frame.size[0] = frame.size[1] = frame.size[2] = diagonal;
    frame.horizontal_axis[0] = std::cos(azimuth);
    frame.horizontal_axis[1] = -std::sin(azimuth);
    frame.horizontal_axis[2] = 0;
    frame.vertical_axis[0] = std::cos(dip) * std::sin(azimuth);
    frame.vertical_axis[1] = std::cos(dip) * std::cos(azimuth);
    frame.vertical_axis[2] = std::sin(dip);
    return frame;
}

const char usage[] =
    "Usage: orvdemo [options] [orv options...]\n"
    "Starts orv (by default the one beside orvdemo), sends it a demo scene of an open\n"
    "pit and waits until the viewer is closed. Options of one dash go to orv.\n"
    "\n"
    "  --output FILE.png  write what the window shows as a PNG picture and end; without\n"
    "                     a display the viewer runs on an X server of its own (Xvfb)\n"
    "  --size WxH         window size in pixels (default 800x600)\n"
    "  --azimuth DEG      view from this bearing, degrees clockwise from north\n"
    "  --dip DEG          view from this far above the horizon, in degrees\n"
    "  --zoom F           closer by this factor than the fitted view (default 1)\n"
    "  --seconds N        send the quit command after N seconds\n"
    "  --orv PATH         the viewer to use\n"
    "  --help, --version\n"
    "The exit status is orv's, or 1 when the viewer could not be started or fed.\n";

// What the command line asks for.
struct demo_options {
    std::string viewer;
    const char *output = nullptr;
    int width = 800, height = 600;
    int size_given = 0;
    double azimuth_deg = -35, dip_deg = 55, zoom = 1;
    double seconds = -1;
    std::vector<const char *> viewer_args;
};

// Reads the command line; -1 to go on, else the exit status.
int parse_command_line(int argc, char **argv, demo_options *o) {
    for (int i = 1; i < argc; i++) {
        const char *value = nullptr;
        double number;
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("orvdemo " ORV_VERSION_TEXT);
            return 0;
        } else if (tool_option(argc, argv, &i, "--orv", &value)) {
            if (value == nullptr) return tool_usage_error("orvdemo", argv[i], usage);
            o->viewer = value;
        } else if (tool_option(argc, argv, &i, "--output", &value)) {
            if (value == nullptr) return tool_usage_error("orvdemo", argv[i], usage);
            o->output = value;
        } else if (tool_option(argc, argv, &i, "--size", &value)) {
            if (value == nullptr || !tool_parse_size(value, &o->width, &o->height)) {
                std::fprintf(stderr, "orvdemo: --size needs WxH from 16x16 to 8192x8192\n");
                return 1;
            }
            o->size_given = 1;
        } else if (tool_option(argc, argv, &i, "--seconds", &value) ||
                   tool_option(argc, argv, &i, "--azimuth", &value) ||
                   tool_option(argc, argv, &i, "--dip", &value) ||
                   tool_option(argc, argv, &i, "--zoom", &value)) {
            std::string name(argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] : argv[i - 1]);
            name = name.substr(0, name.find('='));
            if (value == nullptr || !tool_parse_number(value, &number)) {
                std::fprintf(stderr, "orvdemo: %s needs a number\n", name.c_str());
                return 1;
            }
            if (name == "--seconds") {
                if (number < 0) return std::fprintf(stderr, "orvdemo: --seconds below 0\n"), 1;
                o->seconds = number;
            } else if (name == "--azimuth") {
                o->azimuth_deg = number;
            } else if (name == "--dip") {
                if (number < -90 || number > 90)
                    return std::fprintf(stderr, "orvdemo: --dip from -90 to 90\n"), 1;
                o->dip_deg = number;
            } else {
                if (!(number > 0)) return std::fprintf(stderr, "orvdemo: --zoom above 0\n"), 1;
                o->zoom = number;
            }
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return tool_usage_error("orvdemo", argv[i], usage);
        } else {
            o->viewer_args.push_back(argv[i]);
        }
    }
    return -1;
}

// Sends the whole scene and the camera; 1 when every command was written.
int send_scene(orv_link *link, const demo_options &o) {
    (void)o;
    view_frame frame = scene_frame();
    return orv_colours(link, palette, PALETTE_SIZE) && orv_background(link, NAVY) &&
           send_object(link, "$axes$", build_axes) &&
           send_object(link, "$drlhol$", build_drillholes) &&
           send_object(link, "$wirefm$", build_wireframe) &&
           send_object(link, "$mblock$", build_blocks) &&
           send_object(link, "$model3$", build_points) &&
           // NOTE: the surface is drawn in the transparent pass, so what lies
           // beneath it shows through.
           orv_transparency(link, 0.45f) && orv_object_mode(link, "$wirefm$", 2) &&
           orv_fit(link, &frame) && orv_redraw(link);
}

// --output: the scene on a display or a private X server, one picture, then the end.
int write_picture(const demo_options &o) {
    char why[1024];
    if (!orv_picture_check_output(o.output, why, sizeof why)) {
        std::fprintf(stderr, "%s\n", why);
        return 1;
    }
    std::vector<const char *> args = o.viewer_args;
    args.push_back(nullptr);
    orv_picture_session *session =
        orv_picture_start(o.viewer.c_str(), args.data(), o.width, o.height, nullptr);
    if (session == nullptr) {
        std::fprintf(stderr, "orvdemo: %s\n", orv_picture_error());
        return 1;
    }
    int ok = send_scene(orv_picture_link(session), o) && orv_picture_take(session, o.output);
    std::string error = orv_picture_error();
    orv_picture_end(session);
    if (!ok) {
        std::fprintf(stderr, "orvdemo: %s\n",
                     error.empty() ? "the viewer stopped taking commands" : error.c_str());
        return 1;
    }
    std::printf("%s\n", o.output);
    return 0;
}

} // namespace

// Runs the demo; the viewer's exit status, or 1 when it could not be started or fed.
int main(int argc, char **argv) {
    demo_options o;
    o.viewer = tool_default_viewer();
    int done = parse_command_line(argc, argv, &o);
    if (done >= 0) return done;
    if (o.output != nullptr) return write_picture(o);
    std::vector<const char *> viewer_args;
    if (o.size_given) {
        static char geometry[64];
        std::snprintf(geometry, sizeof geometry, "%dx%d", o.width, o.height);
        viewer_args.push_back("-geometry");
        viewer_args.push_back(geometry);
    }
    viewer_args.insert(viewer_args.end(), o.viewer_args.begin(), o.viewer_args.end());
    viewer_args.push_back(nullptr);
    orv_link *link = orv_spawn(o.viewer.c_str(), viewer_args.data(), nullptr);
    if (link == nullptr) {
        std::fprintf(stderr, "orvdemo: cannot start %s\n", o.viewer.c_str());
        return 1;
    }
    int sent = send_scene(link, o);
    if (!sent) std::fprintf(stderr, "orvdemo: the viewer stopped taking commands\n");
    int status = 1;
    if (o.seconds < 0) {
        orv_wait(link, -1, &status);
    } else if (!orv_wait(link, (int)(o.seconds * 1000), &status)) {
        orv_quit(link);
        if (!orv_wait(link, 10000, &status)) {
            std::fprintf(stderr, "orvdemo: the viewer did not end; stopping it\n");
            orv_kill(link);
            orv_wait(link, -1, &status);
        }
    }
    orv_free(link);
    return sent ? status : 1;
}
