// Prints what one picture costs, stage by stage, for the demo scene and for a terrain of
// a million lit triangles, each on a private X server as orvdemo --output runs without a
// display: X server start, viewer start (until its window is mapped), scene (sending it
// and the view query's round trip), first paint after the last command, reading the
// window back, PNG encoding, and ending the viewer and the server. Each figure is the
// median of the runs. Then the same pictures made in memory by orvrender, driven through
// its pipes as a tool drives the viewer (no X server): start, scene, the rest (the last
// commands taken, the paint, the read-back, PNG encoding and the end), and the total
// against the window's; and the library called in this process on the scene's bytes.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "generic/offscreen/orv_render.h"
#include "picture/orv_memory_picture.h"
#include "picture/orv_picture.h"
#include "parent/orv_scene.h"
#include "tools/demo_scene.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Milliseconds since start.
double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// What the demo scene held when it was last sent.
demo_summary demo_held;

// Sends the demo scene.
int send_demo(orv_link *link, int width, int height) {
    demo_camera camera = demo_default_camera();
    return demo_send_scene(link, &camera, width, height, &demo_held);
}

// Cells per side of the big terrain; its rows stop after the one that passes a million
// triangles (707 rows of 708 cells: 1 001 112).
constexpr int BIG_SIDE = 708;

// A rolling terrain of BIG_SIDE x BIG_SIDE cells, two triangles each, built once.
const orv_ops *big_terrain() {
    static orv_ops ops;
    static int built = 0;
    if (built) return &ops;
    orv_ops_init(&ops);
    orv_op_style(&ops, 2, 0);
    orv_op_int(&ops, OP_COLOUR_INDEX, 1);
    orv_op(&ops, OP_BEGIN_TRIANGLES);
    auto z = [](int i, int j) {
        return (float)(20 * std::sin(i * 0.02) * std::cos(j * 0.017) +
                       5 * std::sin(i * 0.11 + j * 0.07));
    };
    int triangles = 0;
    for (int i = 0; i < BIG_SIDE && triangles < 1000000; i++) {
        for (int j = 0; j < BIG_SIDE; j++) {
            const int corners[6][2] = {{i, j}, {i + 1, j},     {i + 1, j + 1},
                                       {i, j}, {i + 1, j + 1}, {i, j + 1}};
            for (int t = 0; t < 2; t++) {
                const int *a = corners[3 * t], *b = corners[3 * t + 1], *c = corners[3 * t + 2];
                float u[3] = {(float)(b[0] - a[0]), (float)(b[1] - a[1]),
                              z(b[0], b[1]) - z(a[0], a[1])};
                float v[3] = {(float)(c[0] - a[0]), (float)(c[1] - a[1]),
                              z(c[0], c[1]) - z(a[0], a[1])};
                float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                              u[0] * v[1] - u[1] * v[0]};
                float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (n[2] < 0) length = -length;
                orv_op3(&ops, OP_NORMAL, n[0] / length, n[1] / length, n[2] / length);
                for (const int *p : {a, b, c})
                    orv_op3(&ops, OP_VECTOR, (float)p[0], (float)p[1], z(p[0], p[1]));
                triangles++;
            }
        }
    }
    orv_op(&ops, OP_END_TRIANGLES);
    std::fprintf(stderr, "big scene: %d triangles, %d op units (%.0f MB)\n", triangles, ops.count,
                 ops.count * 16.0 / 1e6);
    built = 1;
    return &ops;
}

// Sends the big terrain, fitted from the south-west.
int send_big(orv_link *link, int width, int height) {
    const float colours[] = {0.55f, 0.7f, 0.4f, 0.15f, 0.17f, 0.2f};
    const orv_ops *ops = big_terrain();
    const float lo[3] = {0, 0, -25}, hi[3] = {BIG_SIDE, BIG_SIDE, 25};
    return orv_colours(link, colours, 2) && orv_background(link, 2) &&
           orv_begin_object(link, "$wirefm$") && orv_send_ops(link, ops) &&
           orv_show(link, "$wirefm$") &&
           orv_fit_sphere(link, lo, hi, 0.5f, 0.8f, 1, ORV_DEFAULT_FOV, width, height);
}

// The window picture's median total of each scene reported, in order.
std::vector<double> window_totals;

struct run_figures {
    double server, viewer, scene, paint, grab, encode, end, total;
};

// One picture from start to end; false when any stage failed.
bool one_run(int (*send)(orv_link *, int, int), int width, int height, const char *png,
             run_figures *out) {
    auto start = clock_type::now();
    orv_picture_session *session = orv_picture_start(ORV_BINARY, nullptr, width, height, nullptr);
    if (session == nullptr) {
        std::fprintf(stderr, "bench: %s\n", orv_picture_error());
        return false;
    }
    auto sending = clock_type::now();
    int sent = send(orv_picture_link(session), width, height);
    double send_ms = ms_since(sending);
    int taken = sent && orv_picture_take(session, png);
    if (!taken) std::fprintf(stderr, "bench: %s\n", orv_picture_error());
    orv_picture_timing t = orv_picture_times(session);
    auto ending = clock_type::now();
    orv_picture_end(session);
    out->end = ms_since(ending);
    out->total = ms_since(start);
    out->server = t.server_ms;
    out->viewer = t.viewer_ms;
    out->scene = send_ms + t.settle_ms;
    out->paint = t.paint_ms;
    out->grab = t.grab_ms;
    out->encode = t.encode_ms;
    return taken;
}

struct memory_figures {
    double start, scene, finish, total;
};

// One picture in memory from start to end, as orvdemo --output and orvopen --output make
// it without a display (orvrender in the viewer's place, the output rules of the tools);
// false when any stage failed.
bool one_memory_run(int (*send)(orv_link *, int, int), int width, int height, const char *png,
                    memory_figures *out) {
    auto start = clock_type::now();
    orv_memory_picture *picture = orv_memory_picture_start(ORVRENDER_BINARY, png, width, height);
    if (picture == nullptr) {
        std::fprintf(stderr, "bench: %s\n", orv_picture_error());
        return false;
    }
    out->start = ms_since(start);
    auto sending = clock_type::now();
    int sent = send(orv_memory_picture_link(picture), width, height);
    out->scene = ms_since(sending);
    auto finishing = clock_type::now();
    int written = orv_memory_picture_finish(picture, sent);
    out->finish = ms_since(finishing);
    out->total = ms_since(start);
    if (!written) std::fprintf(stderr, "bench: %s\n", orv_picture_error());
    return sent && written;
}

// The middle value (the upper middle of an even count).
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs a scene runs times and prints the medians, one line.
bool report(const char *name, int (*send)(orv_link *, int, int), int width, int height, int runs) {
    char png[] = "/tmp/orv-bench-picture.XXXXXX.png";
    int fd = mkstemps(png, 4);
    if (fd >= 0) close(fd);
    std::vector<run_figures> all;
    for (int r = 0; r < runs; r++) {
        run_figures f;
        if (!one_run(send, width, height, png, &f)) {
            unlink(png);
            return false;
        }
        all.push_back(f);
    }
    auto pick = [&](double run_figures::*field) {
        std::vector<double> values;
        for (const run_figures &f : all)
            values.push_back(f.*field);
        return median(values);
    };
    double server = pick(&run_figures::server), viewer = pick(&run_figures::viewer),
           scene = pick(&run_figures::scene), paint = pick(&run_figures::paint),
           grab = pick(&run_figures::grab), encode = pick(&run_figures::encode),
           end = pick(&run_figures::end), total = pick(&run_figures::total);
    std::printf("%-22s %8.1f %8.1f %9.1f %8.1f %7.1f %8.1f %7.1f %8.1f %9.0f%%\n", name, server,
                viewer, scene, paint, grab, encode, end, total,
                100 * (server + grab + encode) / total);
    unlink(png);
    window_totals.push_back(total);
    return true;
}

// Runs a scene in memory runs times and prints the medians against the window's total.
bool report_memory(const char *name, int (*send)(orv_link *, int, int), int width, int height,
                   int runs, double window_total) {
    char png[] = "/tmp/orv-bench-memory.XXXXXX.png";
    int fd = mkstemps(png, 4);
    if (fd >= 0) close(fd);
    std::vector<memory_figures> all;
    for (int r = 0; r < runs; r++) {
        memory_figures f;
        if (!one_memory_run(send, width, height, png, &f)) {
            unlink(png);
            return false;
        }
        all.push_back(f);
    }
    auto pick = [&](double memory_figures::*field) {
        std::vector<double> values;
        for (const memory_figures &f : all)
            values.push_back(f.*field);
        return median(values);
    };
    double total = pick(&memory_figures::total);
    std::printf("%-22s %8.1f %8.1f %8.1f %8.1f %8.1f %9.2f\n", name, pick(&memory_figures::start),
                pick(&memory_figures::scene), pick(&memory_figures::finish), total, window_total,
                total / window_total);
    unlink(png);
    return true;
}

// The bytes a parent writes for the scene, caught by a child that only stores them.
std::string stream_bytes(int (*send)(orv_link *, int, int), int width, int height) {
    char path[] = "/tmp/orv-bench-stream.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    std::string script = std::string("exec cat > '") + path + "'";
    const char *args[] = {"-c", script.c_str(), nullptr};
    orv_link *link = orv_spawn("/bin/sh", args, nullptr);
    if (link == nullptr) return "";
    send(link, width, height);
    orv_close_input(link);
    orv_wait(link, 60000, nullptr);
    orv_free(link);
    std::string bytes;
    if (FILE *in = std::fopen(path, "rb")) {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            bytes.append(chunk, n);
        std::fclose(in);
    }
    unlink(path);
    return bytes;
}

// The library in this process on the scene's bytes: the first picture, then the median
// of runs more (the EGL display is then set up already).
bool report_in_process(const char *name, int (*send)(orv_link *, int, int), int width, int height,
                       int runs, double window_total) {
    std::string bytes = stream_bytes(send, width, height);
    char png[] = "/tmp/orv-bench-library.XXXXXX.png";
    int fd = mkstemps(png, 4);
    if (fd >= 0) close(fd);
    double first = 0;
    std::vector<double> later;
    for (int r = 0; r <= runs; r++) {
        auto start = clock_type::now();
        if (!orv_render_stream(bytes.data(), (long)bytes.size(), width, height, png)) {
            std::fprintf(stderr, "bench: %s\n", orv_render_error());
            unlink(png);
            return false;
        }
        (r == 0 ? first : later.emplace_back()) = ms_since(start);
    }
    double typical = median(later);
    std::printf("%-22s %8.1f %8.1f %8.1f %9.2f\n", name, first, typical, window_total,
                typical / window_total);
    unlink(png);
    return true;
}

} // namespace

// Usage: orv_bench_picture [--runs N] [--size WxH]
int main(int argc, char **argv) {
    int runs = 5, width = 800, height = 600;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 2;
        } else {
            std::fprintf(stderr, "Usage: orv_bench_picture [--runs N] [--size WxH]\n");
            return 2;
        }
    }
    // NOTE: a private server every time, as on a machine without a display.
    unsetenv("DISPLAY");
    big_terrain();
    std::printf("picture %dx%d, median of %d runs, milliseconds\n", width, height, runs);
    std::printf("%-22s %8s %8s %9s %8s %7s %8s %7s %8s %10s\n", "scene", "server", "viewer",
                "scene", "paint", "grab", "encode", "end", "total", "overhead");
    bool ok = report("demo (open pit)", send_demo, width, height, runs) &&
              report("1 000 000 triangles", send_big, width, height, runs);
    std::printf("overhead = (server start + grab + PNG encoding) / total\n");
    if (ok) {
        std::printf("\nin memory (as the tools without a display: orvrender through its pipes, no "
                    "X server), milliseconds\n");
        std::printf("%-22s %8s %8s %8s %8s %8s %9s\n", "scene", "start", "scene", "finish", "total",
                    "window", "ratio");
        ok = report_memory("demo (open pit)", send_demo, width, height, runs, window_totals[0]) &&
             report_memory("1 000 000 triangles", send_big, width, height, runs, window_totals[1]);
        std::printf("finish = last commands, paint, read-back, PNG and exit; ratio = total / "
                    "window total\n");
    }
    if (ok) {
        std::printf("\nin the process (orv_render_stream on the scene's bytes), milliseconds\n");
        std::printf("%-22s %8s %8s %8s %9s\n", "scene", "first", "later", "window", "ratio");
        ok = report_in_process("demo (open pit)", send_demo, width, height, runs,
                               window_totals[0]) &&
             report_in_process("1 000 000 triangles", send_big, width, height, runs,
                               window_totals[1]);
        std::printf("first = the process's first picture (EGL set up), later = median of the "
                    "rest; ratio = later / window total\n");
    }
    std::printf("demo scene: %d topography and %d pit triangles, %d block cells, %d drillholes "
                "of %d intervals\n",
                demo_held.topography_triangles, demo_held.pit_triangles, demo_held.block_cells,
                demo_held.drillholes, demo_held.intervals);
    return ok ? 0 : 1;
}
