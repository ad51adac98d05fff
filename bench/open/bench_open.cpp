// How long orvopen takes to show a 1 000 000-triangle OBJ and a 100 000-cell block model,
// split into parse (the loaders), build (the op lists), send (until the viewer has taken
// it all in) and paint (the first frame with the data), against the viewer's own ingest
// of the same op stream: the session is recorded (-s) and the recording replayed (-r).
// Then the build and send as orvopen does them, at once (the largest group sent while it
// is built), against the same ingest.
// Prints figures; needs an X display or Xvfb. Usage: orv_bench_open [--orv PATH]
// [--triangles N] [--cells N] [--keep FOLDER].
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "picture/orv_picture.h"
#include "tools/open/open_run.h"
#include "tools/command_line.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Milliseconds since start.
double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

constexpr int WIDTH = 800, HEIGHT = 600;

// A terrain of about triangles triangles on a mine grid, written as OBJ.
std::string write_obj(const std::string &path, long triangles) {
    long side = (long)std::ceil(std::sqrt(triangles / 2.0));
    std::string text;
    text.reserve((size_t)side * side * 90);
    char line[128];
    for (long j = 0; j <= side; j++)
        for (long i = 0; i <= side; i++) {
            double x = 512000.0 + i * 1.5, y = 7000000.0 + j * 1.5;
            double z = 300 + 20 * std::sin(i * 0.01) * std::cos(j * 0.013);
            int n = std::snprintf(line, sizeof line, "v %.3f %.3f %.3f\n", x, y, z);
            text.append(line, (size_t)n);
        }
    long written = 0;
    for (long j = 0; j < side && written < triangles; j++)
        for (long i = 0; i < side && written < triangles; i++) {
            long a = j * (side + 1) + i + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
            int n = std::snprintf(line, sizeof line, "f %ld %ld %ld\n", a, b, c);
            text.append(line, (size_t)n);
            written++;
            if (written < triangles) {
                n = std::snprintf(line, sizeof line, "f %ld %ld %ld\n", a, c, d);
                text.append(line, (size_t)n);
                written++;
            }
        }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A block model of cells cells of 10 x 10 x 5 m with one grade column.
std::string write_blocks(const std::string &path, long cells) {
    long side = (long)std::ceil(std::cbrt(cells / 2.0));
    std::string text = "XC,YC,ZC,XINC,YINC,ZINC,AU\n";
    char line[160];
    long n = 0;
    for (long k = 0; n < cells; k++)
        for (long j = 0; j < 2 * side && n < cells; j++)
            for (long i = 0; i < side && n < cells; i++, n++) {
                double g = 2 + std::sin(i * 0.2) * std::cos(j * 0.15) + 0.05 * k;
                int len = std::snprintf(line, sizeof line, "%.2f,%.2f,%.2f,10,10,5,%.3f\n",
                                        512005.0 + 10 * i, 7000005.0 + 10 * j, 102.5 + 5 * k, g);
                text.append(line, (size_t)len);
            }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Size of a file, -1 when it is not there.
long long file_bytes(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// Every "Rendering Time = S" the viewer wrote (-t), in milliseconds.
std::vector<double> paints_ms(const std::string &log) {
    std::ifstream in(log);
    std::string line;
    std::vector<double> paints;
    double seconds;
    while (std::getline(in, line))
        if (std::sscanf(line.c_str(), "Rendering Time = %lf", &seconds) == 1)
            paints.push_back(seconds * 1000);
    return paints;
}

// The last "Rendering Time = S" the viewer wrote (-t), in milliseconds; -1 when none.
double last_paint_ms(const std::string &log) {
    std::ifstream in(log);
    std::string line;
    double seconds = -1;
    while (std::getline(in, line))
        if (std::sscanf(line.c_str(), "Rendering Time = %lf", &seconds) == 1) {
        }
    return seconds < 0 ? -1 : seconds * 1000;
}

// The figures of one scene.
struct figures {
    double parse, build, window, send, paint, turn, total;
    double streamed, streamed_paint;     // orvopen's own way: built and sent at once, then painted
    std::vector<double> streamed_paints; // every paint of that session
    double replay_window, replay_ingest, replay_paint, replay_total;
    long units;
};

// What orvopen sends before a streamed scene: background, light, camera.
int stream_head(orv_link *link, const open_scene *scene) {
    return orv_background(link, COLOUR_BLACK) &&
           orv_light(link, OPEN_LIGHT_AZIMUTH, OPEN_LIGHT_ELEVATION, OPEN_LIGHT_AMBIENT) &&
           orv_fill_send(link, &scene->view);
}

// The data built and sent as orvopen sends it (the largest group streamed while it is
// built), until the viewer holds it all; then its first paint.
bool measure_streamed(const std::string &viewer, const open_options &options, const open_data &data,
                      const std::string &folder, figures *f) {
    std::string log = folder + "/streamed.log";
    orv_picture_session *session =
        orv_picture_start(viewer.c_str(), nullptr, WIDTH, HEIGHT, log.c_str());
    if (!session) {
        std::fprintf(stderr, "orv_bench_open: %s\n", orv_picture_error());
        return false;
    }
    orv_link *link = orv_picture_link(session);
    open_widen_pipe(link);
    auto start = clock_type::now();
    open_scene scene;
    open_scene_init(&scene);
    view_frame frame;
    bool ok = open_scene_stream(link, options, data, &scene, stream_head) &&
              orv_query_view(link, &frame, 600000);
    f->streamed = ms_since(start);
    std::vector<unsigned char> rgb((size_t)WIDTH * HEIGHT * 3);
    int w, h;
    ok = ok && orv_picture_pixels(session, rgb.data(), (long)rgb.size(), &w, &h);
    f->streamed_paints = paints_ms(log);
    int status = orv_picture_end(session);
    open_scene_free(&scene);
    if (!ok || status != 0) {
        std::fprintf(stderr,
                     "orv_bench_open: the viewer failed on the streamed scene: %s "
                     "(status %d)\n",
                     orv_picture_error(), status);
        return false;
    }
    return true;
}

// orvopen's road for the files, recorded; then the recording replayed; then the data
// streamed as orvopen streams it.
bool measure(const std::string &viewer, const std::vector<std::string> &files,
             const std::string &folder, figures *f) {
    open_options options;
    options.width = WIDTH;
    options.height = HEIGHT;
    for (const std::string &path : files)
        options.files.push_back({path, TABLE_UNKNOWN});
    auto start = clock_type::now();
    open_data data;
    load_error error;
    if (!open_load(options, &data, &error)) {
        std::fprintf(stderr, "%s\n", format_load_error(error).c_str());
        return false;
    }
    f->parse = ms_since(start);
    start = clock_type::now();
    open_scene scene;
    open_scene_init(&scene);
    open_scene_build(options, data, 0, &scene);
    f->build = ms_since(start);
    f->units = 0;
    for (const orv_ops &ops : scene.ops)
        f->units += ops.count;

    std::string recording = folder + "/session.rec", log = folder + "/viewer.log";
    const char *args[] = {"-s", recording.c_str(), nullptr};
    start = clock_type::now();
    orv_picture_session *session =
        orv_picture_start(viewer.c_str(), args, WIDTH, HEIGHT, log.c_str());
    if (!session) {
        std::fprintf(stderr, "orv_bench_open: %s\n", orv_picture_error());
        return false;
    }
    f->window = ms_since(start);
    orv_link *link = orv_picture_link(session);
    open_widen_pipe(link);
    // NOTE: the objects stay hidden while they travel, so no paint compiles them half
    // way; the query's answer marks the moment the viewer holds them all.
    start = clock_type::now();
    bool ok = orv_palette_send(link, &scene.palette) != 0;
    for (int g = 0; g < GROUP_COUNT && ok; g++)
        if (scene.ops[g].count > 0)
            ok = orv_begin_object(link, open_group_name((open_group)g)) &&
                 orv_send_ops(link, &scene.ops[g]);
    view_frame frame;
    ok = ok && orv_query_view(link, &frame, 600000);
    f->send = ms_since(start);
    for (int g = 0; g < GROUP_COUNT && ok; g++)
        if (scene.ops[g].count > 0) ok = orv_show(link, open_group_name((open_group)g));
    ok = ok && orv_background(link, COLOUR_BLACK) &&
         orv_light(link, OPEN_LIGHT_AZIMUTH, OPEN_LIGHT_ELEVATION, OPEN_LIGHT_AMBIENT) &&
         orv_fit_sphere(link, scene.fit_min, scene.fit_max, options.azimuth, options.dip, 1,
                        ORV_DEFAULT_FOV, WIDTH, HEIGHT);
    std::vector<unsigned char> rgb((size_t)WIDTH * HEIGHT * 3);
    int w, h;
    // The first paint with the data compiles its display lists; -t gives its time.
    ok = ok && orv_picture_pixels(session, rgb.data(), (long)rgb.size(), &w, &h);
    f->paint = last_paint_ms(log);
    // A turn of the view: the display list is drawn again, not compiled.
    ok = ok && orv_azimuth(link, 0.3f) &&
         orv_picture_pixels(session, rgb.data(), (long)rgb.size(), &w, &h);
    f->turn = last_paint_ms(log);
    int status = orv_picture_end(session);
    open_scene_free(&scene);
    f->total = f->parse + f->build + f->window + f->send + f->paint;
    if (!ok || status != 0) {
        std::fprintf(stderr, "orv_bench_open: the viewer failed: %s (status %d)\n",
                     orv_picture_error(), status);
        return false;
    }

    std::string replay_log = folder + "/replay.log";
    start = clock_type::now();
    session =
        orv_picture_replay(viewer.c_str(), recording.c_str(), WIDTH, HEIGHT, replay_log.c_str());
    if (!session) {
        std::fprintf(stderr, "orv_bench_open: %s\n", orv_picture_error());
        return false;
    }
    f->replay_window = ms_since(start);
    ok = orv_picture_pixels(session, rgb.data(), (long)rgb.size(), &w, &h);
    orv_picture_timing times = orv_picture_times(session);
    f->replay_total = ms_since(start) - times.grab_ms;
    f->replay_paint = last_paint_ms(replay_log);
    f->replay_ingest = f->replay_total - f->replay_window - f->replay_paint;
    orv_picture_end(session);
    std::printf("  recording %.1f MB\n", file_bytes(recording) / 1e6);
    std::remove(recording.c_str());
    return ok && measure_streamed(viewer, options, data, folder, f);
}

// The figures of one scene, as lines of text.
void print(const char *what, const std::string &file, const figures &f) {
    std::printf("%s (%s, %.1f MB, %ld op units)\n", what, file.c_str(), file_bytes(file) / 1e6,
                f.units);
    std::printf("  orvopen   parse %8.0f ms  build %6.0f ms  send %6.0f ms  paint %6.0f ms"
                "  (window %4.0f ms)  first frame %6.0f ms  turn %5.0f ms\n",
                f.parse, f.build, f.send, f.paint, f.window, f.total, f.turn);
    std::printf("  replay    ingest %7.0f ms  paint %6.0f ms  (window %4.0f ms)  first frame "
                "%6.0f ms\n",
                f.replay_ingest, f.replay_paint, f.replay_window, f.replay_total);
    double ours = f.parse + f.build + f.send;
    std::printf("  parse+build+send %.0f ms vs the viewer's ingest %.0f ms: %.2f times; first "
                "frame %.2f times the replay's\n",
                ours, f.replay_ingest, ours / f.replay_ingest, f.total / f.replay_total);
    double streamed = f.parse + f.streamed;
    std::printf("  streamed  build and send %5.0f ms (until the viewer holds it all); "
                "parse+streamed %.0f ms vs the viewer's ingest: %.2f times\n",
                f.streamed, streamed, streamed / f.replay_ingest);
    std::string paints;
    for (double ms : f.streamed_paints)
        paints += (paints.empty() ? "" : ", ") + std::to_string((long)std::lround(ms));
    // NOTE: the query that times the send comes apart from the scene's last commands, so
    // the scene is painted before it and then once more for the picture.
    std::printf("            the viewer's paints in that session: %s ms\n", paints.c_str());
}

} // namespace

// Writes the two files, measures each, prints; 1 when a measurement failed.
int main(int argc, char **argv) {
    std::string viewer = tool_default_viewer(), keep;
    long triangles = 1000000, cells = 100000;
    enum { BENCH_ORV = 1, BENCH_TRIANGLES, BENCH_CELLS, BENCH_KEEP };
    command_line line;
    line.tool = "orv_bench_open";
    line.synopsis = "Usage: orv_bench_open [OPTION]...\n"
                    "Times orvopen on a large surface and block model against the viewer's "
                    "replay.\n";
    line.options = {
        {BENCH_ORV, "--orv", 0, OPTION_TEXT, "PATH", 0, 0, nullptr, "the viewer to use"},
        {BENCH_TRIANGLES, "--triangles", 0, OPTION_NUMBER, "N", 1, 1e9, "1000000",
         "triangles of the surface"},
        {BENCH_CELLS, "--cells", 0, OPTION_NUMBER, "N", 1, 1e9, "100000", "cells of the model"},
        {BENCH_KEEP, "--keep", 0, OPTION_TEXT, "FOLDER", 0, 0, nullptr,
         "write the files there and keep them"},
    };
    command_scan scan{argc, argv};
    command_item item;
    std::string why;
    for (command_step step; (step = command_line_next(&line, &scan, &item, &why)) != STEP_END;) {
        if (step == STEP_HELP || step == STEP_VERSION) return command_line_answer(&line, step);
        if (step == STEP_OPERAND) why = "no file is read: '" + std::string(item.text) + "'";
        if (step != STEP_OPTION) return command_line_refuse(&line, why);
        if (item.option->id == BENCH_ORV) viewer = item.text;
        if (item.option->id == BENCH_TRIANGLES) triangles = (long)item.number;
        if (item.option->id == BENCH_CELLS) cells = (long)item.number;
        if (item.option->id == BENCH_KEEP) keep = item.text;
    }
    char pattern[] = "/tmp/orv-bench-open-XXXXXX";
    std::string folder = keep.empty() ? std::string(mkdtemp(pattern)) : keep;
    std::string obj = write_obj(folder + "/terrain.obj", triangles);
    std::string blocks = write_blocks(folder + "/blocks.csv", cells);
    figures f{};
    int status = 0;
    if (measure(viewer, {obj}, folder, &f))
        print("surface", obj, f);
    else
        status = 1;
    if (measure(viewer, {blocks}, folder, &f))
        print("block model", blocks, f);
    else
        status = 1;
    if (keep.empty()) {
        std::remove(obj.c_str());
        std::remove(blocks.c_str());
        for (const char *name : {"/viewer.log", "/replay.log"})
            std::remove((folder + name).c_str());
        rmdir(folder.c_str());
    }
    return status;
}
