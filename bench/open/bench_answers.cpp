// What orvopen's answers cost on large data, through the real code with a real viewer:
// a cutoff step on a 1 000 000-cell block model (the models cut again, the scene built,
// the block group re-sent, until the frame that shows the new shell is painted), and a
// pick's answer on a 1 000 000-triangle surface (the lookup, the label built and sent,
// until the frame that shows it). The events are made here, as the viewer would write
// them, so the figures are the parent's part and the viewer's; the viewer's own pick
// pass is measured by the events benchmark. Prints figures; needs an X display or Xvfb.
// Usage: orv_bench_answers [--orv PATH] [--cells N] [--triangles N] [--steps N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "picture/orv_picture.h"
#include "tools/command_line.h"
#include "tools/open/open_answers.h"
#include "tools/open/open_run.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

constexpr int WIDTH = 800, HEIGHT = 600;

// A block model of cells cells of 10 x 10 x 5 m with one grade column.
void write_blocks(const std::string &path, long cells) {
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
}

// A terrain of about triangles triangles as OBJ.
void write_obj(const std::string &path, long triangles) {
    long side = (long)std::ceil(std::sqrt(triangles / 2.0));
    std::string text;
    char line[128];
    for (long j = 0; j <= side; j++)
        for (long i = 0; i <= side; i++) {
            double z = 300 + 20 * std::sin(i * 0.01) * std::cos(j * 0.013);
            int n = std::snprintf(line, sizeof line, "v %.3f %.3f %.3f\n", 512000.0 + i * 1.5,
                                  7000000.0 + j * 1.5, z);
            text.append(line, (size_t)n);
        }
    for (long j = 0; j < side; j++)
        for (long i = 0; i < side; i++) {
            long a = j * (side + 1) + i + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
            int n = std::snprintf(line, sizeof line, "f %ld %ld %ld\nf %ld %ld %ld\n", a, b, c, a,
                                  c, d);
            text.append(line, (size_t)n);
        }
    std::ofstream(path, std::ios::binary) << text;
}

// One viewer on the file's scene, answering; the first frame painted.
struct bench_run {
    open_options options;
    open_data data;
    open_scene scene;
    orv_picture_session *session = nullptr;
    open_answers answers;
    FILE *quiet = nullptr;
    std::vector<unsigned char> rgb;
};

bool start(const std::string &viewer, const std::string &file, bench_run *run) {
    run->options.width = WIDTH;
    run->options.height = HEIGHT;
    run->options.files.push_back({file, TABLE_UNKNOWN});
    load_error error;
    if (!open_load(run->options, &run->data, &error)) {
        std::fprintf(stderr, "%s\n", format_load_error(error).c_str());
        return false;
    }
    open_scene_init(&run->scene);
    open_scene_build(run->options, run->data, 0, &run->scene);
    const char *args[] = {nullptr};
    run->session = orv_picture_start(viewer.c_str(), args, WIDTH, HEIGHT, nullptr);
    if (!run->session) {
        std::fprintf(stderr, "orv_bench_answers: %s\n", orv_picture_error());
        return false;
    }
    orv_link *link = orv_picture_link(run->session);
    open_widen_pipe(link);
    run->quiet = std::fopen("/dev/null", "w");
    run->rgb.resize((size_t)WIDTH * HEIGHT * 3);
    int w, h;
    return open_show(link, &run->scene) &&
           open_answers_start(&run->answers, link, run->options, &run->data, &run->scene,
                              run->quiet) &&
           orv_picture_pixels(run->session, run->rgb.data(), (long)run->rgb.size(), &w, &h);
}

// Answers the event and waits for the frame after it: the parent's part and the whole,
// the window's read-back left out.
bool answer(bench_run *run, const orv_event &event, double *parent_ms, double *shown_ms) {
    auto start = clock_type::now();
    if (!open_answers_event(&run->answers, event)) return false;
    *parent_ms = ms_since(start);
    int w, h;
    if (!orv_picture_pixels(run->session, run->rgb.data(), (long)run->rgb.size(), &w, &h))
        return false;
    *shown_ms = ms_since(start) - orv_picture_times(run->session).grab_ms;
    return true;
}

void finish(bench_run *run) {
    if (run->session) orv_picture_end(run->session);
    open_scene_free(&run->scene);
    if (run->quiet) std::fclose(run->quiet);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    std::string viewer = tool_default_viewer();
    long cells = 1000000, triangles = 1000000, steps = 3;
    enum { BENCH_ORV = 1, BENCH_CELLS, BENCH_TRIANGLES, BENCH_STEPS };
    command_line line;
    line.tool = "orv_bench_answers";
    line.synopsis = "Usage: orv_bench_answers [OPTION]...\n"
                    "Times orvopen's cutoff step and pick answer on large data.\n";
    line.options = {
        {BENCH_ORV, "--orv", 0, OPTION_TEXT, "PATH", 0, 0, nullptr, "the viewer to use"},
        {BENCH_CELLS, "--cells", 0, OPTION_NUMBER, "N", 1, 1e9, "1000000", "cells of the model"},
        {BENCH_TRIANGLES, "--triangles", 0, OPTION_NUMBER, "N", 2, 1e9, "1000000",
         "triangles of the surface"},
        {BENCH_STEPS, "--steps", 0, OPTION_NUMBER, "N", 1, 100, "3", "steps (and picks) timed"},
    };
    command_scan scan{argc, argv};
    command_item item;
    std::string why;
    for (command_step step; (step = command_line_next(&line, &scan, &item, &why)) != STEP_END;) {
        if (step == STEP_HELP || step == STEP_VERSION) return command_line_answer(&line, step);
        if (step == STEP_OPERAND) why = "no file is read: '" + std::string(item.text) + "'";
        if (step != STEP_OPTION) return command_line_refuse(&line, why);
        if (item.option->id == BENCH_ORV) viewer = item.text;
        if (item.option->id == BENCH_CELLS) cells = (long)item.number;
        if (item.option->id == BENCH_TRIANGLES) triangles = (long)item.number;
        if (item.option->id == BENCH_STEPS) steps = (long)item.number;
    }
    char pattern[] = "/tmp/orv-bench-answers-XXXXXX";
    std::string folder = mkdtemp(pattern);
    int status = 0;

    std::string blocks = folder + "/blocks.csv";
    write_blocks(blocks, cells);
    bench_run model;
    if (start(viewer, blocks, &model)) {
        std::vector<double> parent, shown;
        orv_event event{};
        event.code = EVENT_KEY;
        for (long k = 0; k < 2 * steps && status == 0; k++) {
            // Up, down, up, down: the shell shrinks and grows back.
            event.key.key = k % 2 == 0 ? '=' : '-';
            double p, s;
            if (!answer(&model, event, &p, &s)) status = 1;
            parent.push_back(p);
            shown.push_back(s);
        }
        std::printf("cutoff step on %ld cells: cut, build and send %.0f ms, the new shell "
                    "painted %.0f ms after the key (median of %zu steps)\n",
                    cells, median(parent), median(shown), shown.size());
    } else {
        status = 1;
    }
    finish(&model);
    std::remove(blocks.c_str());

    std::string surface = folder + "/terrain.obj";
    write_obj(surface, triangles);
    bench_run terrain;
    if (status == 0 && start(viewer, surface, &terrain)) {
        std::vector<double> parent, shown, lookup;
        const mesh_data &mesh = terrain.data.meshes[0];
        orv_event event{};
        event.code = EVENT_CLICK;
        event.click.hit = 1;
        std::snprintf(event.click.name, sizeof event.click.name, "$wirefm$");
        for (long k = 0; k < steps && status == 0; k++) {
            size_t v = (size_t)(mesh.xyz.size() / 3 * (k + 1) / (steps + 1));
            for (int i = 0; i < 3; i++)
                event.click.world[i] = mesh.xyz[3 * v + i] - terrain.scene.origin.offset[i];
            // The lookup alone, as the answer makes it.
            double at[3];
            for (int i = 0; i < 3; i++)
                at[i] = orv_origin_true(&terrain.scene.origin, i, event.click.world[i]);
            auto t0 = clock_type::now();
            open_pick pick;
            open_pick_find(terrain.data, event.click.name, at, &pick);
            lookup.push_back(ms_since(t0));
            double p, s;
            if (!answer(&terrain, event, &p, &s)) status = 1;
            parent.push_back(p);
            shown.push_back(s);
        }
        std::printf("pick answer on %zu triangles: lookup %.1f ms; lookup, view query, label "
                    "built and sent %.1f ms; the label painted %.0f ms after the click (median "
                    "of %zu picks)\n",
                    terrain.data.meshes[0].faces.size() / 4, median(lookup), median(parent),
                    median(shown), shown.size());
    } else {
        status = 1;
    }
    finish(&terrain);
    std::remove(surface.c_str());
    rmdir(folder.c_str());
    return status;
}
