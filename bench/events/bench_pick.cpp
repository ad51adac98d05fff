// Prints how long a click takes to come back as an event, from the X server taking the
// button's release to the parent holding the event with its world point and object:
// on a terrain of a million lit triangles and on one small square, in a window of the
// viewer on a private X server (Mesa's software renderer). The difference between the
// two is the pick pass over the million triangles. Each figure is over the clicks:
// median, least and most.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_scene.h"
// NOTE: the test helpers bring GoogleTest, which must come before Xlib defines None.
#include "tests/support/viewer_process.h"

#include "tests/support/private_x_server.h"
#include "tests/support/x11_probe.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int WIDTH = 800, HEIGHT = 600;

// Cells per side of the terrain; its rows stop after the one that passes a million
// triangles (707 rows of 708 cells: 1 001 112).
constexpr int SIDE = 708;

// A rolling terrain of SIDE x SIDE cells, two flat-shaded triangles each.
void terrain(orv_ops *ops, int *triangles) {
    orv_op_int(ops, OP_COLOUR_INDEX, 1);
    orv_op(ops, OP_BEGIN_TRIANGLES);
    auto z = [](int i, int j) {
        return (float)(20 * std::sin(i * 0.02) * std::cos(j * 0.017) +
                       5 * std::sin(i * 0.11 + j * 0.07));
    };
    *triangles = 0;
    for (int i = 0; i < SIDE && *triangles < 1000000; i++)
        for (int j = 0; j < SIDE; j++) {
            const int corners[6][2] = {{i, j}, {i + 1, j},     {i + 1, j + 1},
                                       {i, j}, {i + 1, j + 1}, {i, j + 1}};
            for (int t = 0; t < 2; t++) {
                const int *a = corners[3 * t], *b = corners[3 * t + 1], *c = corners[3 * t + 2];
                orv_op3(ops, OP_NORMAL, 0, 0, 1);
                for (const int *p : {a, b, c})
                    orv_op3(ops, OP_VECTOR, (float)p[0], (float)p[1], z(p[0], p[1]));
                ++*triangles;
            }
        }
    orv_op(ops, OP_END_TRIANGLES);
}

// One square the size of the terrain, for the cost of a click without the pick's work.
void square(orv_ops *ops, int *triangles) {
    orv_op_int(ops, OP_COLOUR_INDEX, 1);
    orv_op(ops, OP_BEGIN_POLYGON);
    orv_op3(ops, OP_NORMAL, 0, 0, 1);
    const float corners[4][2] = {{0, 0}, {SIDE, 0}, {SIDE, SIDE}, {0, SIDE}};
    for (const auto &c : corners)
        orv_op3(ops, OP_VECTOR, c[0], c[1], 0);
    orv_op(ops, OP_END_POLYGON);
    *triangles = 2;
}

struct figures {
    double median, least, most;
    int hits, clicks;
};

figures summary(std::vector<double> values, int hits) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {0, 0, 0, hits, 0};
    return {values[values.size() / 2], values.front(), values.back(), hits, (int)values.size()};
}

// Starts a viewer, sends the scene fitted from the south-west, waits for its first
// paint, then clicks clicks times over the window's middle and times each event.
bool measure(const char *name, void (*build)(orv_ops *, int *), int clicks, figures *out,
             int *triangles) {
    const std::string title = std::string("bench-pick-") + name;
    viewer_run run =
        start_viewer({"-t", "-geometry",
                      std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) + "+0+0", "-b", title});
    viewer_guard guard{&run};
    Display *display = x_program_display();
    x_window_info window;
    if (!display || !x_find_window(display, title, 20000, &window)) {
        std::fprintf(stderr, "bench: no window for %s\n", name);
        return false;
    }
    orv_ops ops;
    orv_ops_init(&ops);
    build(&ops, triangles);
    const float colours[] = {0.55f, 0.7f, 0.4f};
    const float lo[3] = {0, 0, -25}, hi[3] = {SIDE, SIDE, 25};
    orv_events(run.link, EVENTS_CLICKS);
    orv_colours(run.link, colours, 1);
    orv_begin_object(run.link, "$wirefm$");
    orv_send_ops(run.link, &ops);
    orv_show(run.link, "$wirefm$");
    orv_ops_free(&ops);
    orv_fit_sphere(run.link, lo, hi, 0.5f, 0.8f, 1, ORV_DEFAULT_FOV, WIDTH, HEIGHT);
    // NOTE: the answer comes once every command before it has been carried out; the
    // paint asked for after it is then the whole scene's, display list compiled.
    view_frame frame;
    if (!orv_query_view(run.link, &frame, 120000)) {
        std::fprintf(stderr, "bench: %s: no view answer\n", name);
        return false;
    }
    int paints = count_of(read_file(run.log_path), "Rendering Time");
    orv_redraw(run.link);
    if (!wait_for_log(run, "Rendering Time", paints + 1, 120000)) {
        std::fprintf(stderr, "bench: %s was not painted\n", name);
        return false;
    }
    std::vector<double> ms;
    int hits = 0;
    for (int i = 0; i < clicks; i++) {
        int x = WIDTH / 2 - 100 + (i * 37) % 200, y = HEIGHT / 2 - 60 + (i * 23) % 120;
        x_move(display, window, x, y);
        x_sync(display);
        x_button(display, 1, true);
        x_button(display, 1, false);
        x_sync(display);
        auto released = clock_type::now();
        orv_event event;
        if (orv_next_event(run.link, &event, 60000) != 1 || event.code != EVENT_CLICK) {
            std::fprintf(stderr, "bench: no event for click %d on %s\n", i, name);
            return false;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(clock_type::now() - released).count());
        hits += event.click.hit;
    }
    *out = summary(ms, hits);
    return quit_viewer(&run) == 0;
}

} // namespace

int main(int argc, char **argv) {
    int clicks = argc > 1 ? std::atoi(argv[1]) : 21;
    if (clicks < 1) {
        std::fprintf(stderr, "usage: orv_bench_pick [CLICKS]\n");
        return 2;
    }
    if (!ensure_private_x_server()) {
        std::fprintf(stderr, "bench: no X server\n");
        return 1;
    }
    std::printf("click to event, %dx%d window, %d clicks each (ms)\n", WIDTH, HEIGHT, clicks);
    std::printf("%-10s %10s %8s %8s %8s %6s\n", "scene", "triangles", "median", "min", "max",
                "hits");
    struct scene {
        const char *name;
        void (*build)(orv_ops *, int *);
    };
    const scene scenes[] = {{"square", square}, {"terrain", terrain}};
    for (const scene &s : scenes) {
        figures f;
        int triangles = 0;
        if (!measure(s.name, s.build, clicks, &f, &triangles)) return 1;
        std::printf("%-10s %10d %8.1f %8.1f %8.1f %3d/%-3d\n", s.name, triangles, f.median, f.least,
                    f.most, f.hits, f.clicks);
        std::fflush(stdout);
    }
    return 0;
}
