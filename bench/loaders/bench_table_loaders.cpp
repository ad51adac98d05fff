// Loading speed of the table loaders: writes tables of a million rows (points as CSV
// and as whitespace XYZ, a block model, a drillhole database with a million interval
// rows) to a temporary folder, loads each a few times and prints the best time and
// rows per second; then, each in a process of its own, the time and the peak of
// resident memory above the process's start of a junk table refused at its second
// row, a point table read whole, and a mesh of mine-grid coordinates. Figures only;
// nothing is asserted.
//   orv_bench_loaders [--rows N] [--repeat N]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "loaders/meshes/mesh_import.h"
#include "loaders/tables/block_model.h"
#include "loaders/tables/drillholes.h"
#include "loaders/tables/point_table.h"

namespace {

// Writes rows produced by line(i, buffer) under a header; returns the file's size.
long write_table(const std::string &path, const char *header, long rows,
                 const std::function<int(long, char *, size_t)> &line) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        exit(1);
    }
    if (header) fputs(header, f);
    char buffer[256];
    for (long i = 0; i < rows; i++)
        fwrite(buffer, 1, static_cast<size_t>(line(i, buffer, sizeof buffer)), f);
    const long size = ftell(f);
    fclose(f);
    return size;
}

// Best wall time in seconds of repeat runs of load, which returns false on failure.
double best_time(int repeat, const std::function<bool()> &load) {
    double best = 1e30;
    for (int r = 0; r < repeat; r++) {
        const auto start = std::chrono::steady_clock::now();
        if (!load()) exit(1);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    return best;
}

void report(const char *what, long rows, long bytes, double seconds) {
    printf("%-34s %9ld rows %7.1f MB  %7.3f s  %6.2f M rows/s\n", what, rows, bytes / 1e6, seconds,
           rows / seconds / 1e6);
}

bool check(bool ok, const load_error &error) {
    if (!ok) fprintf(stderr, "%s\n", format_load_error(error).c_str());
    return ok;
}

// The process's peak resident size so far, in kibibytes.
long peak_kib() {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0) kib = atol(line + 6);
    fclose(f);
    return kib;
}

// Runs load once in a child process and prints its time and the peak of resident
// memory it added, against the file's size.
void report_peak(const char *what, long bytes, const std::function<bool()> &load) {
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const long before = peak_kib();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = load();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double added = (peak_kib() - before) / 1024.0;
        printf("%-34s %7.1f MB  %7.3f s  peak +%7.1f MB  (%.2f x the file)%s\n", what, bytes / 1e6,
               s, added, added * 1048576.0 / (double)bytes, ok ? "" : ", refused");
        fflush(stdout);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char **argv) {
    long rows = 1000000;
    int repeat = 3;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = atol(argv[++i]);
        else if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = atoi(argv[++i]);
        else {
            fprintf(stderr, "usage: %s [--rows N] [--repeat N]\n", argv[0]);
            return 2;
        }
    }
    const char *tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-bench-loaders-XXXXXX";
    if (!mkdtemp(&folder[0])) {
        perror("mkdtemp");
        return 1;
    }
    srand(12345);
    auto noise = [] { return rand() / (double)RAND_MAX; };

    const std::string points_csv = folder + "/points.csv";
    const long points_csv_bytes = write_table(
        points_csv, "easting,northing,elevation,intensity\n", rows, [&](long, char *b, size_t n) {
            return snprintf(b, n, "%.3f,%.3f,%.3f,%.2f\n", 512000 + noise() * 1000,
                            7000000 + noise() * 1000, 300 + noise() * 50, noise() * 100);
        });
    const std::string points_xyz = folder + "/points.xyz";
    const long points_xyz_bytes =
        write_table(points_xyz, nullptr, rows, [&](long, char *b, size_t n) {
            return snprintf(b, n, "%.3f %.3f %.3f %.2f\n", 512000 + noise() * 1000,
                            7000000 + noise() * 1000, 300 + noise() * 50, noise() * 100);
        });
    const std::string blocks = folder + "/blocks.csv";
    const long blocks_bytes = write_table(
        blocks, "XC,YC,ZC,XINC,YINC,ZINC,AU,CU,DENSITY\n", rows, [&](long i, char *b, size_t n) {
            return snprintf(b, n, "%.2f,%.2f,%.2f,10,10,5,%.3f,%.3f,%.2f\n",
                            512005.0 + 10 * (i % 100), 7000005.0 + 10 * (i / 100 % 100),
                            2.5 + 5 * (i / 10000), noise() * 3, noise(), 2.5 + noise() * 0.3);
        });
    // 10 000 holes of 100 one-metre intervals each, a survey record every 30 m.
    const long holes = rows / 100 > 0 ? rows / 100 : 1;
    const std::string collars = folder + "/collars.csv", surveys = folder + "/surveys.csv",
                      assays = folder + "/assays.csv";
    const long collar_bytes =
        write_table(collars, "HOLEID,EAST,NORTH,RL,DEPTH\n", holes, [&](long i, char *b, size_t n) {
            return snprintf(b, n, "DH%06ld,%.2f,%.2f,%.2f,100\n", i, 512000 + noise() * 1000,
                            7000000 + noise() * 1000, 320 + noise() * 10);
        });
    const long survey_bytes = write_table(
        surveys, "HOLEID,DEPTH,AZIMUTH,DIP\n", holes * 4, [&](long i, char *b, size_t n) {
            return snprintf(b, n, "DH%06ld,%ld,%.2f,%.2f\n", i / 4, 30 * (i % 4), 170 + noise() * 5,
                            -70 + noise() * 3);
        });
    const long assay_bytes = write_table(
        assays, "HOLEID,FROM,TO,AU,CU,LITH\n", holes * 100, [&](long i, char *b, size_t n) {
            return snprintf(b, n, "DH%06ld,%ld,%ld,%.3f,%.3f,%s\n", i / 100, i % 100, i % 100 + 1,
                            noise() * 3, noise(), i % 7 ? "GRAN" : "SCH");
        });

    printf("table loaders, best of %d runs\n", repeat);
    table_options options;
    load_error error;
    point_set points;
    report("points, CSV with header", rows, points_csv_bytes, best_time(repeat, [&] {
               return check(load_point_table(points_csv.c_str(), options, &points, &error), error);
           }));
    report("points, whitespace XYZ", rows, points_xyz_bytes, best_time(repeat, [&] {
               return check(load_point_table(points_xyz.c_str(), options, &points, &error), error);
           }));
    block_model model;
    report("block model, 9 columns", rows, blocks_bytes, best_time(repeat, [&] {
               return check(load_block_model(blocks.c_str(), options, &model, &error), error);
           }));
    drillhole_files files;
    files.collars.push_back(collars);
    files.surveys.push_back(surveys);
    files.intervals.push_back(assays);
    drillhole_set set;
    report("drillholes (collars+surveys+assays)", holes * 105,
           collar_bytes + survey_bytes + assay_bytes, best_time(repeat, [&] {
               return check(load_drillholes(files, options, &set, &error), error);
           }));
    printf("  (%ld holes, %ld survey rows, %ld interval rows)\n", holes, holes * 4, holes * 100);

    // A junk table: a header, then lines that are no rows of it (a file of anything).
    const std::string junk = folder + "/junk.csv";
    const long junk_bytes = write_table(junk, "x,y,z\n", rows * 8, [&](long, char *b, size_t n) {
        return snprintf(b, n, "lorem ipsum dolor sit amet consectetur %08d\n", rand());
    });
    // A surface of mine-grid coordinates: a grid of rows / 4 vertices, two triangles a
    // square.
    const std::string surface = folder + "/surface.obj";
    const long side = 500, lines = rows / 4 / side > 1 ? rows / 4 / side : 2;
    FILE *obj = fopen(surface.c_str(), "wb");
    for (long i = 0; obj && i < side * lines; i++)
        fprintf(obj, "v %.3f %.3f %.3f\n", 512000 + (i % side) * 2.0, 7000000 + (i / side) * 2.0,
                300 + noise() * 5);
    for (long r = 0; obj && r + 1 < lines; r++)
        for (long c = 0; c + 1 < side; c++) {
            const long a = r * side + c + 1;
            fprintf(obj, "f %ld %ld %ld\nf %ld %ld %ld\n", a, a + 1, a + side, a + 1, a + side + 1,
                    a + side);
        }
    const long surface_bytes = obj ? ftell(obj) : 0;
    if (obj) fclose(obj);
    printf("peak memory, one load in a process of its own\n");
    report_peak("junk table, refused at row 2", junk_bytes,
                [&] { return load_point_table(junk.c_str(), options, &points, &error); });
    report_peak("points, CSV with header", points_csv_bytes, [&] {
        return check(load_point_table(points_csv.c_str(), options, &points, &error), error);
    });
    mesh_data mesh;
    report_peak("surface, OBJ at mine-grid place", surface_bytes,
                [&] { return check(load_mesh(surface.c_str(), &mesh, &error), error); });

    for (const std::string &path :
         {points_csv, points_xyz, blocks, collars, surveys, assays, junk, surface})
        unlink(path.c_str());
    rmdir(folder.c_str());
    return 0;
}
