// What orvopen's answers cost on large data, through the real code with a real viewer:
// a cutoff step on a 1 000 000-cell block model (the models cut again, the scene built,
// the block group re-sent, until the frame that shows the new shell is painted), and a
// pick's answer on a 1 000 000-triangle surface, from a real click sent to the X server
// to the paint that shows its label: the viewer's pick and its event, orvopen's lookup
// and answer, and the viewer's paint after it, each timed apart. With a viewer that
// draws the overlay the label is drawn over the kept frame; with one that does not
// (--orv naming an older viewer) it is the labels' object and a paint of everything.
// Prints figures; needs an X display or Xvfb.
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
// NOTE: the test helpers bring GoogleTest, which must come before Xlib defines None.
#include "tests/support/viewer_process.h"

#include "tests/support/private_x_server.h"
#include "tests/support/x11_probe.h"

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

// The paint lines (-t) in the viewer's log so far, and the time of the last one.
int paints_in(const std::string &log, double *last_ms) {
    std::string text = read_file(log);
    const std::string marker = "Rendering Time = ";
    int n = 0;
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        n++;
        if (last_ms) *last_ms = 1000 * std::atof(text.c_str() + at + marker.size());
    }
    return n;
}

// Waits until the log holds more than paints paint lines: true when it does in time.
bool wait_paint(const std::string &log, int paints, int timeout_ms, double *paint_ms) {
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (clock_type::now() < end) {
        if (paints_in(log, paint_ms) > paints) return true;
        usleep(500);
    }
    return false;
}

// Real clicks on the terrain in the viewer's window, each answered as orvopen answers
// it, timed from the release sent to the X server to the paint that shows the label.
bool pick_answers(const std::string &viewer, const std::string &file, const std::string &log,
                  long clicks) {
    if (!ensure_private_x_server()) {
        std::fprintf(stderr, "orv_bench_answers: no X server for the clicks\n");
        return false;
    }
    Display *display = x_program_display();
    bench_run run;
    run.options.width = WIDTH;
    run.options.height = HEIGHT;
    run.options.files.push_back({file, TABLE_UNKNOWN});
    load_error error;
    if (!display || !open_load(run.options, &run.data, &error)) {
        std::fprintf(stderr, "orv_bench_answers: %s\n", format_load_error(error).c_str());
        return false;
    }
    open_scene_init(&run.scene);
    open_scene_build(run.options, run.data, 0, &run.scene);
    const std::string geometry = std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) + "+0+0";
    const char *args[] = {"-t", "-geometry", geometry.c_str(), "-b", "bench-answers", nullptr};
    orv_link *link = orv_spawn(viewer.c_str(), args, log.c_str());
    x_window_info window;
    if (!link || !x_find_window(display, "bench-answers", 20000, &window)) {
        std::fprintf(stderr, "orv_bench_answers: no window of %s\n", viewer.c_str());
        if (link) orv_free(link);
        return false;
    }
    open_widen_pipe(link);
    run.quiet = std::fopen("/dev/null", "w");
    view_frame frame;
    bool ok =
        open_show(link, &run.scene) &&
        open_answers_start(&run.answers, link, run.options, &run.data, &run.scene, run.quiet) &&
        orv_query_view(link, &frame, 120000);
    // NOTE: the first paint compiles the scene; the clicks come once it is on the screen.
    ok = ok && orv_redraw(link) && wait_paint(log, 0, 120000, nullptr);
    std::vector<double> to_event, lookup, answered, painted, paint, whole;
    int hits = 0;
    for (long k = 0; ok && k < clicks; k++) {
        usleep(200000);
        int x = WIDTH / 2 - 120 + (int)(k * 53) % 240, y = HEIGHT / 2 - 60 + (int)(k * 29) % 120;
        x_move(display, window, x, y);
        x_sync(display);
        x_button(display, 1, true);
        x_button(display, 1, false);
        x_sync(display);
        auto released = clock_type::now();
        orv_event event{};
        do {
            ok = orv_next_event(link, &event, 60000) == 1;
        } while (ok && event.code != EVENT_CLICK);
        if (!ok) break;
        to_event.push_back(ms_since(released));
        hits += event.click.hit;
        int paints = paints_in(log, nullptr);
        auto t1 = clock_type::now();
        ok = open_answers_event(&run.answers, event);
        answered.push_back(ms_since(t1));
        auto t2 = clock_type::now();
        double paint_ms = 0;
        ok = ok && wait_paint(log, paints, 60000, &paint_ms);
        painted.push_back(ms_since(t2));
        paint.push_back(paint_ms);
        whole.push_back(ms_since(released));
        // The lookup alone, as the answer made it, off the clock of the whole.
        double at[3];
        for (int i = 0; i < 3; i++)
            at[i] = orv_origin_true(&run.scene.origin, i, event.click.world[i]);
        auto t0 = clock_type::now();
        open_pick pick;
        open_pick_find(run.data, event.click.name, at, &pick);
        lookup.push_back(ms_since(t0));
    }
    if (ok)
        std::printf("pick answer on %zu triangles, %s (%s; median of %zu real clicks, %d on "
                    "the surface):\n"
                    "  click to its event (the pick pass, the event written and read) %.1f ms\n"
                    "  lookup %.1f ms; orvopen's whole answer (lookup%s, label sent) %.1f ms\n"
                    "  sent to painted %.1f ms (the paint itself %.0f ms by the viewer's clock)\n"
                    "  click to the label painted %.1f ms\n",
                    run.data.meshes[0].faces.size() / 4,
                    orv_overlay_ready(link) ? "the viewer's overlay over the kept frame"
                                            : "the labels' object and a full paint",
                    viewer.c_str(), whole.size(), hits, median(to_event), median(lookup),
                    orv_overlay_ready(link) ? "" : ", view query", median(answered),
                    median(painted), median(paint), median(whole));
    else
        std::fprintf(stderr, "orv_bench_answers: a click was not answered in time\n");
    orv_quit(link);
    int end_status;
    orv_wait(link, 5000, &end_status);
    orv_free(link);
    open_scene_free(&run.scene);
    std::fclose(run.quiet);
    return ok;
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
    if (status == 0 && !pick_answers(viewer, surface, folder + "/viewer.log", steps)) status = 1;
    std::remove(surface.c_str());
    std::remove((folder + "/viewer.log").c_str());
    rmdir(folder.c_str());
    return status;
}
