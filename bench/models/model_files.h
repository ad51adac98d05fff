// Realistic mine data at working sizes, written as the files orvopen reads: a block
// model of 10 x 10 x 5 m cells at mine-grid coordinates graded by a smooth field with a
// few high-grade lodes, a terrain (OBJ and binary PLY), drillholes with curved surveys
// (collars, surveys, assays) and a survey point cloud. Seeded: the same bytes every time.
#pragma once
#include <string>

// Cells nx * ny * nz, west to east, south to north, top bench down, one grade column
// AU. Returns 1 when written; *cutoff_20 is the grade at or above which 20 % of the
// cells lie.
int write_block_model(const std::string &path, int nx, int ny, int nz, double *cutoff_20);
// A terrain of side x side vertices at 2 m spacing, two triangles a square, as OBJ text.
int write_terrain_obj(const std::string &path, int side);
// The same terrain as binary little-endian PLY (double vertices, int indices).
int write_terrain_ply(const std::string &path, int side);
// The mesh forms the loaders benchmark reads the terrain in.
enum terrain_form {
    TERRAIN_OBJ,
    TERRAIN_PLY_ASCII,
    TERRAIN_PLY_BINARY,
    TERRAIN_STL_ASCII,
    TERRAIN_STL_BINARY,
    TERRAIN_OFF,
};
// The same terrain in any of those forms: shared vertices in OBJ, PLY and OFF (coordinates
// as doubles in binary PLY), every facet with its own corners and normal in STL (floats
// in binary STL, which keeps less than a centimetre at mine-grid coordinates).
int write_terrain_mesh(const std::string &path, int side, terrain_form form);
// holes drillholes on a square pattern, each of intervals 3 m intervals, surveyed every
// 30 m with an azimuth and dip that drift down the hole. Three CSV files beside stem:
// stem-collars.csv, stem-surveys.csv, stem-assays.csv.
int write_drillholes(const std::string &stem, int holes, int intervals);
// count survey points on the terrain with an intensity value, as x y z value text.
int write_point_cloud(const std::string &path, long count);
