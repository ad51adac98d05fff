// Elevation grids through GDAL (Debian's libgdal-dev): one library reads GeoTIFF, ESRI
// ASCII grids and the other raster formats, with their geotransform, nodata value, scale
// and offset. An ESRI ASCII grid is checked by our own pass first, since GDAL's reader
// does not say where a fault is.
#include "loaders/grids/grid_loader.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "loaders/tables/table_loader.h"

namespace {

// The elevation ramp: low green, light green, pale yellow, brown, high white (stops on
// the thirds of each channel, which a coarse colour table keeps apart).
const float ramp_stops[][3] = {{0.0f, 0.5f, 0.0f},
                               {0.5f, 1.0f, 0.0f},
                               {1.0f, 1.0f, 0.5f},
                               {1.0f, 0.5f, 0.0f},
                               {1.0f, 1.0f, 1.0f}};
const int RAMP_STOPS = sizeof ramp_stops / sizeof ramp_stops[0];

void ramp_colour(double t, float rgb[3]) {
    if (!(t > 0)) t = 0;
    if (t > 1) t = 1;
    double at = t * (RAMP_STOPS - 1);
    int k = (int)at;
    if (k >= RAMP_STOPS - 1) k = RAMP_STOPS - 2;
    float f = (float)(at - k);
    for (int c = 0; c < 3; c++)
        rgb[c] = ramp_stops[k][c] + f * (ramp_stops[k + 1][c] - ramp_stops[k][c]);
}

// The whole file, or a failure that says why it cannot be read.
bool read_text(const std::string &path, std::string *bytes, load_error *error) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fail_load(error, path, 1, 1, std::string("cannot open: ") + std::strerror(errno));
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->append(buffer, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return fail_load(error, path, 1, 1, "cannot read the file");
    return true;
}

// A blank-separated word of the text with its place.
struct word_walk {
    const std::string *text;
    size_t at = 0;
    int line = 1;
    size_t line_start = 0;
};

// The next word: *start, *length and its line and column; false at the end.
bool next_word(word_walk *w, size_t *start, size_t *length, int *line, int *column) {
    const std::string &s = *w->text;
    while (w->at < s.size() && std::strchr(" \t\r\n\f\v,", s[w->at])) {
        if (s[w->at] == '\n') {
            w->line++;
            w->line_start = w->at + 1;
        }
        w->at++;
    }
    if (w->at >= s.size()) return false;
    *start = w->at;
    while (w->at < s.size() && !std::strchr(" \t\r\n\f\v,", s[w->at]))
        w->at++;
    *length = w->at - *start;
    *line = w->line;
    *column = (int)(*start - w->line_start) + 1;
    return true;
}

// Is the word a whole number (strtod takes all of it)? *value is set.
bool word_number(const std::string &s, size_t start, size_t length, double *value) {
    std::string word = s.substr(start, length);
    char *end = nullptr;
    errno = 0;
    *value = std::strtod(word.c_str(), &end);
    return end == word.c_str() + word.size() && !word.empty() && std::isfinite(*value);
}

std::string lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// What GDAL said last, or what to say when it said nothing.
std::string gdal_message(const char *otherwise) {
    const char *said = CPLGetLastErrorMsg();
    return said && *said ? std::string(said) : std::string(otherwise);
}

} // namespace

int grid_auto_stride(size_t columns, size_t rows) {
    int stride = 1;
    auto reduced = [&](int s) { return ((columns + s - 1) / s) * ((rows + s - 1) / s); };
    while (reduced(stride) > GRID_CELL_LIMIT)
        stride++;
    return stride;
}

bool grid_looks_ascii(const std::string &bytes) {
    size_t k = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) k = 3;
    while (k < bytes.size() && std::strchr(" \t\r\n", bytes[k]))
        k++;
    std::string word;
    while (k < bytes.size() && word.size() < 16 && std::isalpha((unsigned char)bytes[k]))
        word += bytes[k++];
    word = lower(word);
    return word == "ncols" || word == "nrows" || word == "xllcorner" || word == "xllcenter" ||
           word == "yllcorner" || word == "yllcenter" || word == "cellsize";
}

bool grid_check_ascii(const std::string &path, const std::string &bytes, load_error *error) {
    word_walk w;
    w.text = &bytes;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) w.at = 3, w.line_start = 3;
    size_t start, length;
    int line, column;
    double ncols = -1, nrows = -1;
    bool has_x = false, has_y = false, has_size = false;
    // The header: key and number pairs while the word begins with a letter.
    for (;;) {
        size_t save_at = w.at, save_start = w.line_start;
        int save_line = w.line;
        if (!next_word(&w, &start, &length, &line, &column))
            return fail_load(error, path, w.line, (int)(w.at - w.line_start) + 1,
                             "the grid has no values");
        if (!std::isalpha((unsigned char)bytes[start])) {
            w.at = save_at, w.line_start = save_start, w.line = save_line;
            break;
        }
        std::string name = bytes.substr(start, length < 40 ? length : 40);
        std::string key = lower(name);
        int key_line = line, key_column = column;
        double value;
        if (!next_word(&w, &start, &length, &line, &column) ||
            !word_number(bytes, start, length, &value))
            return fail_load(error, path, key_line, key_column,
                             "the header's " + key + " has no number");
        if (key == "ncols" || key == "nrows") {
            if (value < 1 || value != std::floor(value) || value > 1e9)
                return fail_load(error, path, line, column,
                                 key + " must be a whole number above 0");
            (key == "ncols" ? ncols : nrows) = value;
        } else if (key == "xllcorner" || key == "xllcenter") {
            has_x = true;
        } else if (key == "yllcorner" || key == "yllcenter") {
            has_y = true;
        } else if (key == "cellsize" || key == "dx" || key == "dy") {
            if (!(value > 0)) return fail_load(error, path, line, column, key + " must be above 0");
            has_size = true;
        } else if (key != "nodata_value") {
            return fail_load(error, path, key_line, key_column,
                             "unknown header key \"" + name + "\"");
        }
    }
    const char *missing = ncols < 0   ? "ncols"
                          : nrows < 0 ? "nrows"
                          : !has_x    ? "xllcorner"
                          : !has_y    ? "yllcorner"
                          : !has_size ? "cellsize"
                                      : nullptr;
    if (missing)
        return fail_load(error, path, w.line, (int)(w.at - w.line_start) + 1,
                         std::string("the header has no ") + missing);
    const double expected = ncols * nrows;
    double count = 0, value;
    while (next_word(&w, &start, &length, &line, &column)) {
        if (!word_number(bytes, start, length, &value))
            return fail_load(error, path, line, column,
                             "not a number: \"" + bytes.substr(start, length < 40 ? length : 40) +
                                 "\"");
        if (++count > expected)
            return fail_load(error, path, line, column,
                             "more values than ncols x nrows (" +
                                 std::to_string((long long)expected) + ")");
    }
    if (count < expected)
        return fail_load(error, path, w.line, (int)(w.at - w.line_start) + 1,
                         "the grid ends after " + std::to_string((long long)count) + " of " +
                             std::to_string((long long)expected) + " values");
    return true;
}

bool load_grid(const std::string &path, int stride, mesh_data *mesh, load_error *error) {
    *mesh = mesh_data();
    const bool ascii = load_extension_of(path) == "asc";
    if (ascii) {
        std::string bytes;
        if (!read_text(path, &bytes, error)) return false;
        if (!grid_check_ascii(path, bytes, error)) return false;
    }
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
    const char *ascii_only[] = {"AAIGrid", nullptr};
    GDALDatasetH set =
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                   ascii ? ascii_only : nullptr, nullptr, nullptr);
    if (!set) {
        std::string said = gdal_message("not a raster GDAL reads");
        CPLPopErrorHandler();
        return fail_load(error, path, 1, 1, said);
    }
    bool ok = false;
    std::string why;
    const int width = GDALGetRasterXSize(set), height = GDALGetRasterYSize(set);
    GDALRasterBandH band = GDALGetRasterCount(set) > 0 ? GDALGetRasterBand(set, 1) : nullptr;
    double gt[6] = {0, 1, 0, 0, 0, 1};
    if (GDALGetGeoTransform(set, gt) != CE_None) {
        // NOTE: a plain image has no geotransform; its pixels are one unit apart, rows
        // going north so the picture is not mirrored.
        gt[0] = 0, gt[1] = 1, gt[2] = 0, gt[3] = height, gt[4] = 0, gt[5] = -1;
    }
    // NOTE: a grid in longitude and latitude would be drawn degrees wide and metres high;
    // it is laid out in metres east and north of its centre instead (a local
    // equirectangular projection, within a few metres over a map sheet).
    OGRSpatialReferenceH srs = GDALGetSpatialRef(set);
    if (srs && OSRIsGeographic(srs)) {
        const double metres = 6371008.8 * M_PI / 180.0;
        const double lon0 = gt[0] + gt[1] * width / 2 + gt[2] * height / 2;
        const double lat0 = gt[3] + gt[4] * width / 2 + gt[5] * height / 2;
        const double east = metres * std::cos(lat0 * M_PI / 180.0);
        gt[0] = (gt[0] - lon0) * east, gt[1] *= east, gt[2] *= east;
        gt[3] = (gt[3] - lat0) * metres, gt[4] *= metres, gt[5] *= metres;
    }
    int has_nodata = 0, has_scale = 0, has_offset = 0;
    double nodata = 0, scale = 1, offset = 0;
    if (band) {
        nodata = GDALGetRasterNoDataValue(band, &has_nodata);
        scale = GDALGetRasterScale(band, &has_scale);
        offset = GDALGetRasterOffset(band, &has_offset);
        if (!has_scale || scale == 0) scale = 1;
        if (!has_offset) offset = 0;
    }
    if (!band || width < 1 || height < 1) {
        why = "the file has no raster band";
    } else {
        const int s = stride > 0 ? stride : grid_auto_stride((size_t)width, (size_t)height);
        const size_t columns = (size_t)(width - 1) / s + 1, rows = (size_t)(height - 1) / s + 1;
        std::vector<double> row((size_t)width);
        // NOTE: a float band's nodata is often written as a rounded text (-3.4e+38).
        const bool single = GDALGetRasterDataType(band) == GDT_Float32;
        std::vector<double> z(columns * rows);
        ok = true;
        for (size_t r = 0; r < rows && ok; r++) {
            if (GDALRasterIO(band, GF_Read, 0, (int)(r * s), width, 1, row.data(), width, 1,
                             GDT_Float64, 0, 0) != CE_None) {
                why = gdal_message("cannot read the raster");
                ok = false;
                break;
            }
            for (size_t c = 0; c < columns; c++) {
                double v = row[c * s];
                bool missing =
                    !std::isfinite(v) ||
                    (has_nodata && (v == nodata || (single && (float)v == (float)nodata)));
                z[r * columns + c] = missing ? NAN : v * scale + offset;
            }
        }
        // The vertices: every cell that holds a value and is the corner of a triangle.
        std::vector<uint32_t> index(z.size(), UINT32_MAX);
        mesh->xyz.reserve(3 * z.size());
        mesh->faces.reserve(8 * z.size());
        auto valid = [&](size_t r, size_t c) { return !std::isnan(z[r * columns + c]); };
        const bool up = gt[1] * gt[5] - gt[2] * gt[4] > 0;
        double low = INFINITY, high = -INFINITY;
        auto vertex = [&](size_t r, size_t c) {
            size_t k = r * columns + c;
            if (index[k] == UINT32_MAX) {
                index[k] = (uint32_t)(mesh->xyz.size() / 3);
                double pc = (double)(c * s) + 0.5, pr = (double)(r * s) + 0.5;
                mesh->xyz.push_back(gt[0] + pc * gt[1] + pr * gt[2]);
                mesh->xyz.push_back(gt[3] + pc * gt[4] + pr * gt[5]);
                mesh->xyz.push_back(z[k]);
                if (z[k] < low) low = z[k];
                if (z[k] > high) high = z[k];
            }
            return index[k];
        };
        auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
            mesh->faces.push_back(3);
            mesh->faces.push_back(a);
            mesh->faces.push_back(up ? b : c);
            mesh->faces.push_back(up ? c : b);
            mesh->face_count++;
            mesh->triangle_count++;
        };
        for (size_t r = 0; ok && r + 1 < rows; r++)
            for (size_t c = 0; c + 1 < columns; c++) {
                // Corners: a (r, c), b (r, c+1), d (r+1, c), e (r+1, c+1); a square with
                // one corner missing keeps the triangle of the other three.
                bool a = valid(r, c), b = valid(r, c + 1), d = valid(r + 1, c),
                     e = valid(r + 1, c + 1);
                int n = a + b + d + e;
                if (n == 4) {
                    triangle(vertex(r, c), vertex(r, c + 1), vertex(r + 1, c + 1));
                    triangle(vertex(r, c), vertex(r + 1, c + 1), vertex(r + 1, c));
                } else if (n == 3) {
                    if (!a)
                        triangle(vertex(r, c + 1), vertex(r + 1, c + 1), vertex(r + 1, c));
                    else if (!b)
                        triangle(vertex(r, c), vertex(r + 1, c + 1), vertex(r + 1, c));
                    else if (!e)
                        triangle(vertex(r, c), vertex(r, c + 1), vertex(r + 1, c));
                    else
                        triangle(vertex(r, c), vertex(r, c + 1), vertex(r + 1, c + 1));
                }
            }
        for (size_t k = 0; ok && k < mesh->xyz.size(); k++)
            if (!std::isfinite(mesh->xyz[k])) {
                ok = false;
                why = "the grid's geotransform puts cells beyond any number";
            }
        if (ok && mesh->face_count == 0) {
            ok = false;
            why = "no two neighbouring cells of the grid hold a value (" + std::to_string(width) +
                  " x " + std::to_string(height) + " cells)";
        }
        if (ok) {
            const size_t vertices = mesh->xyz.size() / 3;
            mesh->colours.resize(3 * vertices);
            for (size_t v = 0; v < vertices; v++)
                ramp_colour(high > low ? (mesh->xyz[3 * v + 2] - low) / (high - low) : 0.5,
                            &mesh->colours[3 * v]);
            // NOTE: each vertex's normal is the sum of its triangles' area normals: terrain
            // is one smooth sheet whose vertices are not repeated, so the general pass
            // (a weld and an angle limit, under which a sharp peak would keep no normal)
            // is not needed, and this is many times faster.
            std::vector<double> sum(3 * vertices, 0.0);
            for (size_t f = 0; f < mesh->faces.size(); f += 4) {
                const uint32_t *corner = &mesh->faces[f + 1];
                const double *a = &mesh->xyz[3 * (size_t)corner[0]],
                             *b = &mesh->xyz[3 * (size_t)corner[1]],
                             *c = &mesh->xyz[3 * (size_t)corner[2]];
                const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                             w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                     u[0] * w[1] - u[1] * w[0]};
                for (int k = 0; k < 3; k++)
                    for (int d = 0; d < 3; d++)
                        sum[3 * (size_t)corner[k] + d] += n[d];
            }
            mesh->normals.resize(3 * vertices);
            for (size_t v = 0; v < vertices; v++) {
                const double *n = &sum[3 * v];
                double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (int d = 0; d < 3; d++)
                    mesh->normals[3 * v + d] = length > 0 ? (float)(n[d] / length) : 0.0f;
            }
            mesh->file = path;
        }
    }
    GDALClose(set);
    CPLPopErrorHandler();
    if (!ok) {
        *mesh = mesh_data();
        return fail_load(error, path, 1, 1, why);
    }
    return true;
}

bool grid_recognise(load_input *input, const table_options &options, load_kind *kind,
                    load_error *error) {
    if (load_extension_of(input->path) == "asc") {
        while (!input->ended && input->bytes.size() < 64)
            if (!load_input_more(input, error)) return false;
        if (!grid_looks_ascii(input->bytes)) return table_recognise(input, options, kind, error);
    }
    *kind = LOAD_MESH;
    return true;
}

bool grid_load(const std::string &path, load_kind kind, const table_options &options,
               load_output *out, load_error *error) {
    if (kind != LOAD_MESH) return table_load(path, kind, options, out, error);
    mesh_data mesh;
    if (!load_grid(path, options.grid_stride, &mesh, error)) return false;
    out->meshes.push_back(std::move(mesh));
    return true;
}
