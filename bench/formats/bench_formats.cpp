// Loading speed of the elevation-grid, LAS and OMF loaders: writes a GeoTIFF of 2000 x
// 2000 cells and one of 4000 x 4000 (drawn from every second row and column), LAS files
// of 1 and 4 million points, and an OMF project of a million points and a million block
// cells to a temporary folder, loads each a few times and prints the best time and items
// per second. Figures only; nothing is asserted.
//   orv_bench_formats [--repeat N]
#include <gdal.h>
#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loaders/grids/grid_loader.h"
#include "loaders/omf/omf_loader.h"
#include "loaders/points/las_loader.h"

namespace {

// Best wall time in seconds of repeat runs of load, which returns false on failure.
double best_time(int repeat, const std::function<bool()> &load) {
    // The smallest time is kept because other work on the machine can only lengthen a run; the
    // first finished run replaces this start value.
    double best = 1e30;
    for (int r = 0; r < repeat; r++) {
        auto start = std::chrono::steady_clock::now();
        // A failed load ends the program, since the short time of a refusal could otherwise pass
        // for the best one.
        if (!load()) {
            std::fprintf(stderr, "orv_bench_formats: a load failed\n");
            std::exit(1);
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    return best;
}

void write_tiff(const std::string &path, int side) {
    GDALDatasetH set =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), side, side, 1, GDT_Float32, nullptr);
    // The top left corner, then cells of 2 units with rows running south. The top edge moves with
    // side while the bottom stays at 7012000: for side 2000 the top is 7016000, and 2000 rows of 2
    // lead back down.
    double gt[6] = {512000, 2, 0, 7012000 + 2.0 * side, 0, -2};
    GDALSetGeoTransform(set, gt);
    GDALRasterBandH band = GDALGetRasterBand(set, 1);
    GDALSetRasterNoDataValue(band, -9999);
    std::vector<float> row((size_t)side);
    for (int r = 0; r < side; r++) {
        // Whole-number division groups the cells in blocks of 50 x 50, and diagonals of blocks
        // become holes: row 100, column 750 gives 2 + 15 = 17, so the cell holds the no-data
        // value.
        for (int c = 0; c < side; c++)
            row[(size_t)c] = (r / 50 + c / 50) % 17 == 0
                                 ? -9999.0f
                                 : (float)(300 + 40 * std::sin(r * 0.01) * std::cos(c * 0.013));
        if (GDALRasterIO(band, GF_Write, 0, r, side, 1, row.data(), side, 1, GDT_Float32, 0, 0) !=
            CE_None)
            std::exit(1);
    }
    // Closing writes out what GDAL still buffers, so it must come before the file is loaded.
    GDALClose(set);
}

// Builds the file by hand: a 227-byte header, then n records of 34 bytes directly after it. The
// numbers are copied in the host's byte order, so the host must be little-endian, as LAS is.
void write_las(const std::string &path, uint32_t n) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    unsigned char h[227] = {0};
    std::memcpy(h, "LASF", 4);
    h[24] = 1, h[25] = 2;
    uint16_t size = 227, record = 34;
    uint32_t offset = 227;
    std::memcpy(h + 94, &size, 2);
    std::memcpy(h + 96, &offset, 4);
    h[104] = 3;
    std::memcpy(h + 105, &record, 2);
    std::memcpy(h + 107, &n, 4);
    const double scale = 0.001, origin[3] = {500000, 7000000, 0};
    for (int c = 0; c < 3; c++) {
        std::memcpy(h + 131 + 8 * c, &scale, 8);
        std::memcpy(h + 155 + 8 * c, &origin[c], 8);
    }
    std::fwrite(h, 1, sizeof h, f);
    unsigned char r[34] = {0};
    for (uint32_t k = 0; k < n; k++) {
        // Coordinates are stored as whole numbers, to be multiplied by scale and added to origin:
        // k = 250007 stores 500070, 20 and 2616, which stand for 500500.07, 7000000.02 and 2.616.
        int32_t xyz[3] = {(int32_t)(k % 100000) * 10, (int32_t)(k / 100000) * 10,
                          (int32_t)(k % 977) * 3};
        std::memcpy(r, xyz, 12);
        // The classification, cycling through 2 to 6. The record is reused, so bytes set neither
        // here nor above stay zero.
        r[15] = (unsigned char)(2 + k % 5);
        std::fwrite(r, 1, sizeof r, f);
    }
    std::fclose(f);
}

// The file is a 60-byte header, the packed arrays, then the JSON. The arrays are packed first
// because the JSON records where each one starts and how long it is.
void write_omf(const std::string &path, size_t points, int side) {
    using json = nlohmann::json;
    std::string body;
    auto array = [&](const std::vector<double> &v) {
        // compressBound gives the worst case to allocate; compress then sets size to the bytes
        // really used, and the string is cut to that.
        uLongf size = compressBound(v.size() * 8);
        std::string packed(size, '\0');
        compress((Bytef *)&packed[0], &size, (const Bytef *)v.data(), v.size() * 8);
        packed.resize(size);
        // The start counts from the beginning of the file, so it is taken before body grows: if
        // the first array packs to 1000 bytes, it starts at 60 and the next at 1060.
        json index = {{"start", 60 + body.size()}, {"length", size}, {"dtype", "<f8"}};
        body += packed;
        return index;
    };
    std::vector<double> xyz(3 * points), au(points), cu((size_t)side * side * side);
    for (size_t k = 0; k < points; k++) {
        xyz[3 * k] = (double)(k % 1000), xyz[3 * k + 1] = (double)(k / 1000);
        xyz[3 * k + 2] = std::sin(k * 0.001);
        au[k] = (double)(k % 97) / 10;
    }
    for (size_t k = 0; k < cu.size(); k++)
        cu[k] = (double)(k % 89) / 100;
    std::vector<double> widths((size_t)side, 5.0);
    // Objects refer to each other by their keys in o: project to elements, element to geometry and
    // data, data to array. Renaming a key means changing its uses too.
    json o = json::object();
    o["v"] = {{"__class__", "Vector3Array"}, {"array", array(xyz)}};
    o["au"] = {{"__class__", "ScalarArray"}, {"array", array(au)}};
    o["cu"] = {{"__class__", "ScalarArray"}, {"array", array(cu)}};
    o["d1"] = {
        {"__class__", "ScalarData"}, {"name", "au"}, {"location", "vertices"}, {"array", "au"}};
    o["d2"] = {{"__class__", "ScalarData"}, {"name", "cu"}, {"location", "cells"}, {"array", "cu"}};
    o["g1"] = {{"__class__", "PointSetGeometry"}, {"vertices", "v"}};
    o["g2"] = {{"__class__", "VolumeGridGeometry"},
               {"tensor_u", widths},
               {"tensor_v", widths},
               {"tensor_w", widths}};
    o["e1"] = {
        {"__class__", "PointSetElement"}, {"name", "p"}, {"geometry", "g1"}, {"data", {"d1"}}};
    o["e2"] = {{"__class__", "VolumeElement"}, {"name", "b"}, {"geometry", "g2"}, {"data", {"d2"}}};
    o["project"] = {
        {"__class__", "Project"}, {"origin", {512000, 7012000, 0}}, {"elements", {"e1", "e2"}}};
    // The header's parts are 4 + 32 + 16 + 8 = 60 bytes, the number used for the offsets above and
    // below; they must change together.
    std::string head("\x84\x83\x82\x81", 4);
    std::string version = "OMF-v0.9.0";
    version.resize(32, '\0');
    head += version + std::string(16, '\0');
    uint64_t start = 60 + body.size();
    head.append((const char *)&start, 8);
    const std::string text = head + body + o.dump();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

} // namespace

int main(int argc, char **argv) {
    int repeat = 3;
    for (int a = 1; a + 1 < argc; a += 2)
        if (std::strcmp(argv[a], "--repeat") == 0) repeat = std::atoi(argv[a + 1]);
    // Drivers must be registered before write_tiff asks for GTiff by name.
    GDALAllRegister();
    char pattern[] = "/tmp/orv-bench-formats-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::printf("%-34s %10s %14s %12s\n", "file", "best s", "items/s", "drawn");
    for (int side : {2000, 4000}) {
        const std::string path = folder + "/grid" + std::to_string(side) + ".tif";
        write_tiff(path, side);
        size_t vertices = 0;
        // The mesh is made inside the timed call, so each run starts empty and its release is
        // timed too.
        double s = best_time(repeat, [&] {
            mesh_data mesh;
            load_error error;
            bool ok = load_grid(path, 0, &mesh, &error);
            vertices = mesh.xyz.size() / 3;
            return ok;
        });
        // The rate counts the file's cells, not the vertices drawn: 4 million cells in 0.5 s print
        // as 8000000.
        std::printf("%-34s %10.3f %14.0f %12zu\n",
                    ("GeoTIFF " + std::to_string(side) + " x " + std::to_string(side)).c_str(), s,
                    (double)side * side / s, vertices);
        std::remove(path.c_str());
    }
    for (uint32_t n : {1000000u, 4000000u}) {
        const std::string path = folder + "/cloud.las";
        write_las(path, n);
        double s = best_time(repeat, [&] {
            point_set points;
            load_error error;
            return load_las(path, &points, &error);
        });
        std::printf("%-34s %10.3f %14.0f %12u\n",
                    ("LAS 1.2 format 3, " + std::to_string(n / 1000000) + " M points").c_str(), s,
                    n / s, n);
        std::remove(path.c_str());
    }
    {
        const std::string path = folder + "/project.omf";
        write_omf(path, 1000000, 100);
        double s = best_time(repeat, [&] {
            load_output out;
            load_error error;
            return load_omf(path, &out, &error);
        });
        // The fixed 2 million is the 1000000 points plus 100 x 100 x 100 cells asked of write_omf.
        std::printf("%-34s %10.3f %14.0f %12d\n", "OMF 1 M points + 1 M cells", s, 2e6 / s,
                    2000000);
        std::remove(path.c_str());
    }
    // rmdir takes only an empty folder, hence the removal of each file after its runs.
    rmdir(folder.c_str());
    return 0;
}
