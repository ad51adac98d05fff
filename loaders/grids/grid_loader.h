// Elevation grids (GeoTIFF, ESRI ASCII grids and the other rasters GDAL reads) as a
// surface: a vertex at the centre of every cell that holds a value, two triangles over
// each square of four (one where a corner is a nodata cell), coloured by elevation.
// Cells that hold the band's nodata value, or no finite number, are left out, never drawn
// at zero. Grids past GRID_CELL_LIMIT cells are read every n-th row and column, n the
// least that brings them under it, unless the caller names its own stride.
#pragma once
#include <string>

#include "loaders/load_format.h"

// The most cells a grid is drawn with when no stride is named.
constexpr size_t GRID_CELL_LIMIT = 4000000;

// Reads band 1 of path into mesh: vertices in true coordinates (the geotransform applied
// in double precision), triangles facing up, per-vertex colours by elevation, normals.
// stride > 0 takes every stride-th row and column; 0 lets the size decide. Fails at 1:1
// with GDAL's own message when it cannot read the file, at the place of the fault in an
// ESRI ASCII grid (grid_check_ascii), and at 1:1 when no cell holds a value.
bool load_grid(const std::string &path, int stride, mesh_data *mesh, load_error *error);

// The stride for a grid of columns x rows cells: 1 up to GRID_CELL_LIMIT cells, else the
// least n whose every-n-th grid is within it.
int grid_auto_stride(size_t columns, size_t rows);

// Checks the text of an ESRI ASCII grid with its places: the header's keys (ncols,
// nrows, xllcorner or xllcenter, yllcorner or yllcenter, cellsize, optional
// nodata_value) each with a number, then exactly ncols x nrows numbers. Fails at the
// token that is wrong, or at the end of the file when values are missing.
bool grid_check_ascii(const std::string &path, const std::string &bytes, load_error *error);

// Does the text begin as an ESRI ASCII grid (its first word ncols, nrows, xllcorner...)?
bool grid_looks_ascii(const std::string &bytes);

// The registry's hooks. A ".asc" file that does not begin as an ASCII grid is a table
// (XYZ exports use the extension too): recognise and load hand it to the table hooks.
bool grid_recognise(load_input *input, const table_options &options, load_kind *kind,
                    load_error *error);
bool grid_load(const std::string &path, load_kind kind, const table_options &options,
               load_output *out, load_error *error);
