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

// The orv beside this program.
std::string default_viewer() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "orv";
    self[n] = 0;
    std::string path(self);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "orv" : path.substr(0, slash + 1) + "orv";
}

const char usage[] = "Usage: orvdemo [--orv PATH] [--seconds N] [orv options...]\n"
                     "Starts orv (by default the one beside orvdemo), sends it a demo scene\n"
                     "and waits until the viewer is closed; with --seconds it sends the quit\n"
                     "command after N seconds. Other options go to orv. The exit status is\n"
                     "orv's.\n";

} // namespace

// Runs the demo; the viewer's exit status, or 1 when it could not be started or fed.
int main(int argc, char **argv) {
    std::string viewer = default_viewer();
    double seconds = -1;
    std::vector<const char *> viewer_args;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--orv") == 0 && i + 1 < argc) {
            viewer = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char *end;
            seconds = std::strtod(argv[++i], &end);
            if (*end != 0 || !(seconds >= 0)) {
                std::fprintf(stderr, "orvdemo: --seconds needs a number of seconds\n%s", usage);
                return 1;
            }
        } else {
            viewer_args.push_back(argv[i]);
        }
    }
    viewer_args.push_back(nullptr);
    orv_link *link = orv_spawn(viewer.c_str(), viewer_args.data(), nullptr);
    if (link == nullptr) {
        std::fprintf(stderr, "orvdemo: cannot start %s\n", viewer.c_str());
        return 1;
    }
    view_frame frame = scene_frame();
    int sent = orv_colours(link, palette, PALETTE_SIZE) && orv_background(link, NAVY) &&
               send_object(link, "$axes$", build_axes) &&
               send_object(link, "$drlhol$", build_drillholes) &&
               send_object(link, "$wirefm$", build_wireframe) &&
               send_object(link, "$mblock$", build_blocks) &&
               send_object(link, "$model3$", build_points) &&
               // NOTE: the surface is drawn in the transparent pass, so what lies
               // beneath it shows through.
               orv_transparency(link, 0.45f) && orv_object_mode(link, "$wirefm$", 2) &&
               orv_fit(link, &frame) && orv_redraw(link);
    if (!sent) std::fprintf(stderr, "orvdemo: the viewer stopped taking commands\n");
    int status = 1;
    if (seconds < 0) {
        orv_wait(link, -1, &status);
    } else if (!orv_wait(link, (int)(seconds * 1000), &status)) {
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
