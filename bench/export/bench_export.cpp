// Prints what writing a scene costs: the demo and a terrain of a million lit triangles,
// sent on a capture link and written as GLB and as a page (the stream played into the
// viewer's logic, the op streams walked, the file encoded and written), with the file's
// size and the process's peak resident memory. Each time is the median of the runs.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/orv_export.h"
#include "generic/protocol/op_codes.h"
#include "tools/demo_scene.h"

namespace {

using clock_type = std::chrono::steady_clock;

int send_demo(orv_link *link) {
    demo_camera camera = demo_default_camera();
    return demo_send_scene(link, &camera, 800, 600, nullptr);
}

// A 708 x 708 height grid: 999 698 triangles, one colour per triangle row band.
int send_terrain(orv_link *link) {
    const int n = 708;
    float rgb[] = {0.2f, 0.6f, 0.3f, 0.7f, 0.6f, 0.4f};
    orv_colours(link, rgb, 2);
    orv_begin_object(link, "$wirefm$");
    orv_ops ops;
    orv_ops_init(&ops);
    auto z = [](int i, int j) { return 5.0f * std::sin(i * 0.05f) * std::cos(j * 0.07f); };
    orv_op(&ops, OP_BEGIN_TRIANGLES);
    for (int j = 0; j + 1 < n; j++) {
        orv_op_int(&ops, OP_COLOUR_INDEX, 1 + j % 2);
        for (int i = 0; i + 1 < n; i++) {
            const int corner[6][2] = {{i, j}, {i + 1, j},     {i + 1, j + 1},
                                      {i, j}, {i + 1, j + 1}, {i, j + 1}};
            orv_op3(&ops, OP_NORMAL, 0, 0, 1);
            for (const auto &c : corner)
                orv_op3(&ops, OP_VECTOR, (float)c[0], (float)c[1], z(c[0], c[1]));
        }
    }
    orv_op(&ops, OP_END_TRIANGLES);
    int ok = orv_send_ops(link, &ops) && orv_show(link, "$wirefm$");
    orv_ops_free(&ops);
    return ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void measure(const char *name, int (*send)(orv_link *), const std::string &folder, int rounds) {
    orv_link *link = orv_export_capture();
    if (!link || !send(link)) {
        std::fprintf(stderr, "bench_export: %s: the scene was not kept\n", name);
        std::exit(1);
    }
    for (const char *suffix : {".glb", ".html"}) {
        std::string path = folder + "/" + name + suffix;
        std::vector<double> ms;
        for (int r = 0; r < rounds; r++) {
            orv_export_options options = orv_export_defaults();
            auto start = clock_type::now();
            if (!orv_export_captured(link, path.c_str(), &options)) {
                std::fprintf(stderr, "bench_export: %s\n", orv_export_error());
                std::exit(1);
            }
            ms.push_back(
                std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
        }
        struct stat info;
        stat(path.c_str(), &info);
        std::printf("%-8s %-5s %10.1f ms %10.1f MB\n", name, suffix + 1, median(ms),
                    info.st_size / 1e6);
        unlink(path.c_str());
    }
    orv_free(link);
}

} // namespace

int main(int argc, char **argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1) rounds = 1;
    char folder[] = "/tmp/orv-bench-export-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::printf("scene    file     median time         size   (%d rounds)\n", rounds);
    measure("demo", send_demo, folder, rounds);
    measure("terrain", send_terrain, folder, rounds);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory %.0f MB\n", usage.ru_maxrss / 1024.0);
    rmdir(folder);
    return 0;
}
