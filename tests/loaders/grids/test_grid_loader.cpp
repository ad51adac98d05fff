// Elevation grids: real GeoTIFF and raster-package grids from Debian's r-cran-terra and
// r-cran-raster (samples/grids, see samples/README), ESRI ASCII grids and GeoTIFFs the
// tests write (the GeoTIFF through GDAL's own writer), their refusals with the place, and
// the stride.
#include <gdal.h>

#include <cmath>

#include "loaders/grids/grid_loader.h"
#include "loaders/registry.h"
#include "tests/support/fixture_files.h"

namespace {

using Grids = FixtureFiles;

const std::string samples = std::string(ORV_SOURCE_DIR) + "/samples/grids/";

// A 4 x 3 grid on the mine grid with one nodata cell (row 0, column 3, the north-east
// corner) and a high cell.
const char *const SMALL_ASC = "ncols 4\n"
                              "nrows 3\n"
                              "xllcorner 512000.25\n"
                              "yllcorner 7012000.5\n"
                              "cellsize 10\n"
                              "NODATA_value -9999\n"
                              "100 101 102 -9999\n"
                              "100 150 102 103\n"
                              "100 101 102 103\n";

size_t vertex_count(const mesh_data &mesh) {
    return mesh.xyz.size() / 3;
}

// Index of the vertex at (x, y), or -1.
int vertex_at(const mesh_data &mesh, double x, double y) {
    for (size_t v = 0; v < vertex_count(mesh); v++)
        if (std::fabs(mesh.xyz[3 * v] - x) < 1e-6 && std::fabs(mesh.xyz[3 * v + 1] - y) < 1e-6)
            return (int)v;
    return -1;
}

// Every triangle's normal by its winding points up.
void expect_faces_up(const mesh_data &mesh) {
    for (size_t f = 0; f < mesh.faces.size(); f += 4) {
        ASSERT_EQ(mesh.faces[f], 3u);
        const double *a = &mesh.xyz[3 * mesh.faces[f + 1]], *b = &mesh.xyz[3 * mesh.faces[f + 2]],
                     *c = &mesh.xyz[3 * mesh.faces[f + 3]];
        double z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        ASSERT_GT(z, 0) << "face " << f / 4 << " faces down";
    }
}

TEST_F(Grids, AnAsciiGridIsCellCentresInDoublePrecisionWithItsNodataCellLeftOut) {
    mesh_data mesh;
    load_error error;
    ASSERT_TRUE(load_grid(write("small.asc", SMALL_ASC), 0, &mesh, &error))
        << format_load_error(error);
    EXPECT_EQ(vertex_count(mesh), 11u);
    // Six squares, the one at the nodata corner keeps three corners: 5 x 2 + 1.
    EXPECT_EQ(mesh.triangle_count, 11u);
    EXPECT_EQ(mesh.face_count, 11u);
    for (size_t v = 0; v < vertex_count(mesh); v++)
        EXPECT_GE(mesh.xyz[3 * v + 2], 100) << "vertex " << v;
    // The south-west cell's centre, to the centimetre and past it.
    int sw = vertex_at(mesh, 512005.25, 7012005.5);
    ASSERT_GE(sw, 0);
    EXPECT_EQ(mesh.xyz[3 * sw + 2], 100);
    // The north-east cell is nodata: no vertex there.
    EXPECT_EQ(vertex_at(mesh, 512035.25, 7012025.5), -1);
    int high = vertex_at(mesh, 512015.25, 7012015.5);
    ASSERT_GE(high, 0);
    EXPECT_EQ(mesh.xyz[3 * high + 2], 150);
    expect_faces_up(mesh);
    ASSERT_EQ(mesh.normals.size(), mesh.xyz.size());
    for (size_t v = 0; v < vertex_count(mesh); v++)
        EXPECT_GT(mesh.normals[3 * v + 2], 0) << "vertex " << v;
    // Coloured by elevation: the highest cell is not the colour of the lowest.
    ASSERT_EQ(mesh.colours.size(), mesh.xyz.size());
    EXPECT_NE(std::vector<float>(&mesh.colours[3 * high], &mesh.colours[3 * high] + 3),
              std::vector<float>(&mesh.colours[3 * sw], &mesh.colours[3 * sw] + 3));
}

TEST_F(Grids, AGeoTiffWrittenByGdalGivesTheSameSurfaceAsTheAsciiGrid) {
    mesh_data ascii, tiff;
    load_error error;
    ASSERT_TRUE(load_grid(write("small.asc", SMALL_ASC), 0, &ascii, &error));
    GDALAllRegister();
    const std::string path = folder + "/small.tif";
    GDALDatasetH set =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 4, 3, 1, GDT_Float32, nullptr);
    ASSERT_NE(set, nullptr);
    double gt[6] = {512000.25, 10, 0, 7012030.5, 0, -10};
    GDALSetGeoTransform(set, gt);
    GDALRasterBandH band = GDALGetRasterBand(set, 1);
    GDALSetRasterNoDataValue(band, -9999);
    float z[12] = {100, 101, 102, -9999, 100, 150, 102, 103, 100, 101, 102, 103};
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 4, 3, z, 4, 3, GDT_Float32, 0, 0), CE_None);
    GDALClose(set);
    ASSERT_TRUE(load_grid(path, 0, &tiff, &error)) << format_load_error(error);
    EXPECT_EQ(tiff.xyz, ascii.xyz);
    EXPECT_EQ(tiff.faces, ascii.faces);
}

TEST_F(Grids, RealSamplesLoadWithTheirNodataOutside) {
    struct {
        const char *name;
        size_t columns, rows;
        double low, high; // elevations as the file's own statistics give them
    } cases[] = {
        {"meuse.tif", 80, 115, 138, 1736},
        {"meuse.grd", 80, 115, 138.707, 1736.06},
        {"elev.tif", 95, 90, 141, 547},
    };
    for (const auto &c : cases) {
        mesh_data mesh;
        load_error error;
        ASSERT_TRUE(load_grid(samples + c.name, 0, &mesh, &error)) << format_load_error(error);
        // Both rasters cover a region's outline only; the cells around it are nodata.
        EXPECT_LT(vertex_count(mesh), c.columns * c.rows * 0.9) << c.name;
        EXPECT_GT(vertex_count(mesh), c.columns * c.rows * 0.2) << c.name;
        double low = INFINITY, high = -INFINITY;
        for (size_t v = 0; v < vertex_count(mesh); v++) {
            low = std::fmin(low, mesh.xyz[3 * v + 2]);
            high = std::fmax(high, mesh.xyz[3 * v + 2]);
        }
        EXPECT_NEAR(low, c.low, 0.01) << c.name;
        EXPECT_NEAR(high, c.high, 0.01) << c.name;
        expect_faces_up(mesh);
    }
    // The same grid in two formats: the same cells.
    mesh_data tif, grd;
    load_error error;
    ASSERT_TRUE(load_grid(samples + "meuse.tif", 0, &tif, &error));
    ASSERT_TRUE(load_grid(samples + "meuse.grd", 0, &grd, &error));
    EXPECT_EQ(tif.faces, grd.faces);
    // Its cells are 40 m, in the Dutch grid's metres.
    EXPECT_NEAR(std::fmod(tif.xyz[0] - 178400, 40), 20, 1e-6);
    // A grid in degrees is laid out in metres about its centre: about 55 km by 80 km.
    mesh_data elev;
    ASSERT_TRUE(load_grid(samples + "elev.tif", 0, &elev, &error));
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (size_t v = 0; v < vertex_count(elev); v++) {
        x0 = std::fmin(x0, elev.xyz[3 * v]), x1 = std::fmax(x1, elev.xyz[3 * v]);
        y0 = std::fmin(y0, elev.xyz[3 * v + 1]), y1 = std::fmax(y1, elev.xyz[3 * v + 1]);
    }
    // The outline fills most of the sheet: 95 and 90 cells of 30 arc-seconds.
    const double east = 95 * 0.00833333 * 111195 * std::cos(49.82 * M_PI / 180),
                 north = 90 * 0.00833333 * 111195;
    EXPECT_GT(x1 - x0, 0.9 * east);
    EXPECT_LT(x1 - x0, east);
    EXPECT_GT(y1 - y0, 0.9 * north);
    EXPECT_LT(y1 - y0, north);
    EXPECT_LT(std::fabs(x0 + x1), 10000);
}

TEST_F(Grids, TheStrideTakesEveryNthRowAndColumn) {
    mesh_data mesh;
    load_error error;
    ASSERT_TRUE(load_grid(samples + "meuse.tif", 3, &mesh, &error));
    mesh_data full;
    ASSERT_TRUE(load_grid(samples + "meuse.tif", 1, &full, &error));
    EXPECT_LT(vertex_count(mesh), vertex_count(full) / 6);
    EXPECT_GT(vertex_count(mesh), vertex_count(full) / 12);
    // Every vertex of the reduced grid is a vertex of the full one.
    for (size_t v = 0; v < vertex_count(mesh); v += 17)
        EXPECT_GE(vertex_at(full, mesh.xyz[3 * v], mesh.xyz[3 * v + 1]), 0);
    struct {
        size_t columns, rows;
        int stride;
    } cases[] = {{2000, 2000, 1}, {2001, 2000, 2}, {4000, 4000, 2},   {4001, 4000, 3},
                 {100000, 40, 1}, {100000, 41, 2}, {1, 100000000, 25}};
    for (const auto &c : cases)
        EXPECT_EQ(grid_auto_stride(c.columns, c.rows), c.stride) << c.columns << " x " << c.rows;
}

TEST_F(Grids, BrokenGridsAreRefusedAtTheirPlace) {
    const std::string head = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    struct {
        const char *name;
        std::string bytes, error;
    } cases[] = {
        {"word.asc", head + "1 2 3\n4 x5 6\n", "word.asc:7:3: not a number: \"x5\""},
        {"short.asc", head + "1 2 3\n4 5\n", "short.asc:8:1: the grid ends after 5 of 6 values"},
        {"long.asc", head + "1 2 3\n4 5 6 7\n", "long.asc:7:7: more values than ncols x nrows (6)"},
        {"nosize.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\n1 2 3\n4 5 6\n",
         "nosize.asc:4:12: the header has no cellsize"},
        {"zero.asc", "ncols 0\nnrows 2\n", "zero.asc:1:7: ncols must be a whole number above 0"},
        {"key.asc", "ncols 3\nrows 2\n", "key.asc:2:1: unknown header key \"rows\""},
        {"novalue.asc", "ncols\n", "novalue.asc:1:1: the header's ncols has no number"},
        {"nodata.asc",
         "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value 0\n"
         "0 0\n0 5\n",
         "nodata.asc:1:1: no two neighbouring cells of the grid hold a value (2 x 2 cells)"},
        {"text.tif", "not a tiff at all\n", ""},
    };
    for (const auto &c : cases) {
        const std::string path = write(c.name, c.bytes);
        load_choice choice;
        load_error error;
        ASSERT_TRUE(load_recognise(path, TABLE_UNKNOWN, table_options(), &choice, &error))
            << short_error(error);
        EXPECT_STREQ(choice.format->name, "grid") << c.name;
        load_output out;
        EXPECT_FALSE(load_file(choice, path, table_options(), &out, &error)) << c.name;
        EXPECT_TRUE(out.meshes.empty() && out.points.empty()) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(short_error(error), c.error);
        } else {
            // GDAL's own word, at the file's start.
            EXPECT_EQ(error.line, 1) << c.name;
            EXPECT_EQ(error.column, 1) << c.name;
            EXPECT_NE(error.message.find("not recognized"), std::string::npos) << error.message;
        }
    }
}

TEST_F(Grids, AnAscFileThatIsNoGridIsReadAsATable) {
    const std::string path = write("scan.asc", "# scan\n1 2 3\n4 5 6\n");
    load_choice choice;
    load_error error;
    ASSERT_TRUE(load_recognise(path, TABLE_UNKNOWN, table_options(), &choice, &error));
    EXPECT_EQ(choice.kind, LOAD_POINTS);
    load_output out;
    ASSERT_TRUE(load_file(choice, path, table_options(), &out, &error)) << short_error(error);
    ASSERT_EQ(out.points.size(), 1u);
    EXPECT_EQ(out.points[0].xyz, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

} // namespace
