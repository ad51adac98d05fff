// Loading speed of the drawing loaders: writes a DXF of contour polylines, a Surpac
// string file and its DTM, and a GOCAD surface, each of about a million vertices at
// mine-grid coordinates, to a temporary folder, loads each a few times and prints the
// best time and vertices per second. Figures only; nothing is asserted.
//   orv_bench_drawings [--vertices N] [--repeat N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "loaders/drawings/dxf_loader.h"
#include "loaders/drawings/gocad_loader.h"
#include "loaders/drawings/surpac_loader.h"

namespace {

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

long file_size(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

void report(const char *what, long vertices, const std::string &path, double seconds) {
    printf("%-36s %9ld vertices %7.1f MB  %7.3f s  %6.2f M vertices/s\n", what, vertices,
           file_size(path) / 1e6, seconds, vertices / seconds / 1e6);
}

FILE *create(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        exit(1);
    }
    return f;
}

bool check(bool ok, const load_error &error) {
    if (!ok) fprintf(stderr, "%s\n", format_load_error(error).c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    long vertices = 1000000;
    int repeat = 3;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--vertices") == 0) vertices = std::atol(argv[k + 1]);
        if (std::strcmp(argv[k], "--repeat") == 0) repeat = std::atoi(argv[k + 1]);
    }
    char folder[] = "/tmp/orv-bench-drawings-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    // A grid of side n: rows of n vertices (strings, or a surface's rows).
    long n = 1;
    while (n * n < vertices)
        n++;
    const long count = n * n;

    // DXF: one 2-D polyline per row at its elevation, on 300 contour layers.
    const std::string dxf = dir + "/contours.dxf";
    FILE *f = create(dxf);
    fputs("  0\nSECTION\n  2\nENTITIES\n", f);
    for (long r = 0; r < n; r++) {
        fprintf(f, "  0\nLWPOLYLINE\n  8\nCONTOUR_%ld\n 90\n%ld\n 38\n%.2f\n", r % 300, n,
                300 + r * 0.25);
        for (long c = 0; c < n; c++)
            fprintf(f, " 10\n%.3f\n 20\n%.3f\n", 512000 + c * 0.5, 7000000 + r * 0.5);
    }
    fputs("  0\nENDSEC\n  0\nEOF\n", f);
    fclose(f);

    // Surpac: the same rows as strings, and a DTM of two triangles per grid cell.
    const std::string str = dir + "/pit.str", dtm = dir + "/pit.dtm";
    f = create(str);
    fputs("pit,26-Dec-26,bench,\n0, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000\n", f);
    for (long r = 0; r < n; r++) {
        for (long c = 0; c < n; c++)
            fprintf(f, "%ld, %.3f, %.3f, %.3f,\n", r % 100 + 1, 7000000 + r * 0.5, 512000 + c * 0.5,
                    300 + 0.01 * (double)((r * c) % 97));
        fputs("0, 0.000, 0.000, 0.000,\n", f);
    }
    fputs("0, 0.000, 0.000, 0.000, END\n", f);
    fclose(f);
    f = create(dtm);
    fputs("pit.str,\n0, 0.000, 0.000, 0.000, END\nOBJECT, 1,\n"
          "TRISOLATION, 1, neighbours=no,validated=true,closed=no\n",
          f);
    long t = 0;
    for (long r = 0; r + 1 < n; r++)
        for (long c = 0; c + 1 < n; c++) {
            long a = r * n + c + 1, b = a + 1, d = a + n, e = d + 1;
            fprintf(f, "%ld, %ld, %ld, %ld,\n%ld, %ld, %ld, %ld,\n", t + 1, a, b, e, t + 2, a, e,
                    d);
            t += 2;
        }
    fputs("END\n", f);
    fclose(f);

    // GOCAD: the grid as one TSurf with a property per vertex.
    const std::string ts = dir + "/topo.ts";
    f = create(ts);
    fputs("GOCAD TSurf 1\nHEADER {\nname: topo\n}\nPROPERTIES grade\nTFACE\n", f);
    for (long r = 0; r < n; r++)
        for (long c = 0; c < n; c++)
            fprintf(f, "PVRTX %ld %.3f %.3f %.3f %.3f\n", r * n + c + 1, 512000 + c * 0.5,
                    7000000 + r * 0.5, 300 + 0.01 * (double)((r * c) % 97),
                    0.001 * (double)((r + c) % 1000));
    for (long r = 0; r + 1 < n; r++)
        for (long c = 0; c + 1 < n; c++) {
            long a = r * n + c + 1, b = a + 1, d = a + n, e = d + 1;
            fprintf(f, "TRGL %ld %ld %ld\nTRGL %ld %ld %ld\n", a, b, e, a, e, d);
        }
    fputs("END\n", f);
    fclose(f);

    printf("drawing loaders, best of %d (grid %ld x %ld)\n", repeat, n, n);
    load_error error;
    double s = best_time(repeat, [&] {
        drawing d;
        return check(load_dxf(dxf.c_str(), &d, &error), error);
    });
    report("DXF polylines (GDAL)", count, dxf, s);
    s = best_time(repeat, [&] {
        drawing d;
        return check(load_surpac_strings(str.c_str(), &d, &error), error);
    });
    report("Surpac strings", count, str, s);
    s = best_time(repeat, [&] {
        drawing d;
        return check(load_surpac_dtm(dtm.c_str(), &d, &error), error);
    });
    report("Surpac DTM (with its strings)", count, dtm, s);
    s = best_time(repeat, [&] {
        drawing d;
        return check(load_gocad(ts.c_str(), &d, &error), error);
    });
    report("GOCAD TSurf with a property", count, ts, s);
    const std::string command = "rm -rf '" + dir + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
