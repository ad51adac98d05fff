// DXF drawings read by GDAL's DXF driver (Debian's libgdal-dev), behind a pass of our
// own over the group codes that finds the place of a fault: the driver reads a number
// that is not one as 0 and a line that is not a group code as code 0, so a broken
// file would load as something else.
//
// NOTE: the driver rather than dxflib: it gives polyface meshes as faces over their
// vertex records (dxflib hands out the vertex records without the faces' indices),
// resolves colours given "by layer" and "by block", inserts blocks where the drawing
// inserts them, cuts arcs and bulges into lines, and names the line of a fault it
// finds itself. Its coordinates are doubles.
#include "loaders/drawings/dxf_loader.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "loaders/load_input.h"

namespace {

// Groups past this many are merged by name prefix (drawings with hundreds of layers).
constexpr size_t DXF_MAX_GROUPS = 64;

// A line of the text without its line end and outer blanks: [start, end).
struct dxf_line {
    size_t begin;      // the line's first byte
    size_t start, end; // its text without outer blanks
    int number;        // 1-based
};

int column(const dxf_line &l) {
    return (int)(l.start - l.begin) + 1;
}

bool next_dxf_line(const std::string &text, size_t *at, int *number, dxf_line *line) {
    if (*at >= text.size()) return false;
    size_t end = text.find('\n', *at);
    if (end == std::string::npos) end = text.size();
    size_t s = *at, e = end;
    while (s < e && (text[s] == ' ' || text[s] == '\t'))
        s++;
    while (e > s && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r'))
        e--;
    *line = {*at, s, e, ++*number};
    *at = end + 1;
    return true;
}

std::string quoted(const std::string &text, const dxf_line &l) {
    std::string t = text.substr(l.start, std::min<size_t>(l.end - l.start, 40));
    return "\"" + t + (l.end - l.start > 40 ? "...\"" : "\"");
}

// Every group code a whole number with a value line after it, and every coordinate of
// an entity (codes 10 to 39: points, elevation, thickness) a finite number. Binary DXF
// is refused.
bool check_codes(const std::string &path, const std::string &text, load_error *error) {
    // NOTE: the driver reads a broken binary DXF on for ever, and a binary file has no
    // lines to name a fault's place by.
    if (text.compare(0, 18, "AutoCAD Binary DXF") == 0)
        return fail_load(error, path, 1, 1,
                         "a binary DXF: this reader takes text DXF only (save the drawing as "
                         "text DXF)");
    // NOTE: the driver reads on for ever over some control bytes (a NUL, a carriage
    // return that does not end a line), so a text file may hold none but tabs and line
    // ends.
    int line = 1;
    size_t line_start = 0;
    for (size_t k = 0; k < text.size(); k++) {
        unsigned char c = (unsigned char)text[k];
        if (c == '\n') {
            line++;
            line_start = k + 1;
        } else if (c < 32 && c != '\t' &&
                   !(c == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) {
            char what[64];
            std::snprintf(what, sizeof what, "a control character (byte 0x%02x) in a text DXF", c);
            return fail_load(error, path, line, (int)(k - line_start) + 1, what);
        }
    }
    // A UTF-8 byte-order mark before the first code is passed over, as the driver does.
    size_t at = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    int number = 0;
    dxf_line code_line, value;
    std::string section;
    bool section_name = false;
    while (next_dxf_line(text, &at, &number, &code_line)) {
        if (code_line.start == code_line.end && at >= text.size()) break; // a last line end
        char *stop = nullptr;
        std::string code_text = text.substr(code_line.start, code_line.end - code_line.start);
        long code = std::strtol(code_text.c_str(), &stop, 10);
        if (code_text.empty() || *stop != '\0' || code < 0 || code > 1071)
            return fail_load(error, path, code_line.number, column(code_line),
                             "a group code (a whole number from 0 to 1071) was expected, not " +
                                 quoted(text, code_line));
        if (!next_dxf_line(text, &at, &number, &value))
            return fail_load(error, path, code_line.number, 1, "group code without a value line");
        std::string v = text.substr(value.start, value.end - value.start);
        if (code == 0) {
            section_name = v == "SECTION";
            if (v == "ENDSEC") section.clear();
            continue;
        }
        if (code == 2 && section_name) {
            section = v;
            section_name = false;
            continue;
        }
        if (code < 10 || code > 39 || (section != "ENTITIES" && section != "BLOCKS")) continue;
        errno = 0;
        double x = std::strtod(v.c_str(), &stop);
        if (v.empty() || *stop != '\0' || !std::isfinite(x) || errno == ERANGE)
            return fail_load(error, path, value.number, column(value),
                             "coordinate " + quoted(text, value) + " is not a finite number");
    }
    return true;
}

// What the driver says while it reads: its last failure.
struct driver_errors {
    int failed = 0;
    std::string message;
};

void CPL_STDCALL note_driver_error(CPLErr level, CPLErrorNum, const char *message) {
    driver_errors *errors = static_cast<driver_errors *>(CPLGetErrorHandlerUserData());
    if (level < CE_Failure || !errors) return;
    errors->failed = 1;
    errors->message = message ? message : "";
}

// The line a driver message names ("... at line 12 ..."), else 1; the driver may name
// a line or two past the end of a file it read to its end, which is then the place.
int driver_line(const std::string &message, const std::string &text) {
    size_t at = message.find("line ");
    if (at == std::string::npos) return 1;
    long line = std::strtol(message.c_str() + at + 5, nullptr, 10);
    long end = 1;
    for (char c : text)
        end += c == '\n';
    return line > 0 ? (int)std::min(line, end) : 1;
}

// The driver's message without the place in its own sources it begins with
// ("ogrdxfdatasource.cpp, 379: error at line 12 of pit.dxf").
std::string driver_message(const std::string &message) {
    size_t at = message.find(": error at line");
    if (at != std::string::npos) return "the DXF reader cannot read the file on from here";
    return "the DXF reader: " + message;
}

// "#rrggbb" after "c:" in a feature's style ("PEN(c:#ff0000)", "BRUSH(fc:#00ff00)").
bool style_colour(const char *style, float rgb[3]) {
    const char *at = style ? std::strstr(style, "c:#") : nullptr;
    if (!at) return false;
    unsigned r, g, b;
    if (std::sscanf(at + 3, "%2x%2x%2x", &r, &g, &b) != 3) return false;
    rgb[0] = (float)r / 255.0f;
    rgb[1] = (float)g / 255.0f;
    rgb[2] = (float)b / 255.0f;
    // NOTE: colour index 7 is the drawing's foreground, white on the dark ground the
    // drawing programs show and black on paper; the driver gives it as black, and on
    // the viewer's black ground it would not be seen.
    if (r == 0 && g == 0 && b == 0) rgb[0] = rgb[1] = rgb[2] = 1.0f;
    return true;
}

// The geometry's points, x 3 (a 2-D point at z 0).
void geometry_points(OGRGeometryH g, std::vector<double> *xyz) {
    int n = OGR_G_GetPointCount(g);
    for (int k = 0; k < n; k++) {
        double x = 0, y = 0, z = 0;
        OGR_G_GetPoint(g, k, &x, &y, &z);
        xyz->insert(xyz->end(), {x, y, z});
    }
}

// One entity's geometry into the drawing: lines as strings, faces (a 3-D face, each
// face of a polyface mesh) as faces; filled 2-D areas (hatches, solids), points and
// texts are left out.
void take_geometry(OGRGeometryH g, int group, const float *rgb, bool filled, drawing *d) {
    OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(g));
    std::vector<double> xyz;
    switch (type) {
    case wkbLineString:
    case wkbLinearRing: {
        geometry_points(g, &xyz);
        drawing_begin_string(d, group, rgb);
        for (size_t k = 0; k + 2 < xyz.size(); k += 3)
            drawing_add_vertex(d, xyz[k], xyz[k + 1], xyz[k + 2]);
        drawing_end_string(d);
        return;
    }
    case wkbPolygon:
    case wkbTriangle: {
        if (filled || OGR_G_GetGeometryCount(g) < 1) return;
        geometry_points(OGR_G_GetGeometryRef(g, 0), &xyz);
        size_t n = xyz.size() / 3;
        // The ring repeats its first corner at its end.
        if (n > 1 && std::equal(xyz.begin(), xyz.begin() + 3, xyz.end() - 3)) n--;
        // A 3-D face of three corners repeats its third as its fourth.
        if (n == 4 && std::equal(xyz.begin() + 6, xyz.begin() + 9, xyz.begin() + 9)) n--;
        drawing_add_face(d, xyz.data(), n, group, rgb);
        return;
    }
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        for (int k = 0; k < OGR_G_GetGeometryCount(g); k++)
            take_geometry(OGR_G_GetGeometryRef(g, k), group, rgb, filled, d);
        return;
    case wkbPolyhedralSurface: // a polyface mesh, which the driver styles as filled
    case wkbTIN:
        for (int k = 0; k < OGR_G_GetGeometryCount(g); k++)
            take_geometry(OGR_G_GetGeometryRef(g, k), group, rgb, false, d);
        return;
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
    case wkbCurvePolygon:
    case wkbMultiSurface: {
        OGRGeometryH linear = OGR_G_GetLinearGeometry(g, 0, nullptr);
        if (linear) take_geometry(linear, group, rgb, filled, d);
        OGR_G_DestroyGeometry(linear);
        return;
    }
    default:
        return;
    }
}

// Every feature of the driver's layers into the drawing.
void take_features(GDALDatasetH dataset, drawing *d) {
    for (int l = 0; l < GDALDatasetGetLayerCount(dataset); l++) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, l);
        OGR_L_ResetReading(layer);
        OGRFeatureH feature;
        while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
            OGRGeometryH g = OGR_F_GetGeometryRef(feature);
            int field = OGR_F_GetFieldIndex(feature, "Layer");
            std::string name = field >= 0 ? OGR_F_GetFieldAsString(feature, field) : "";
            if (name.empty()) name = "0";
            const char *style = OGR_F_GetStyleString(feature);
            float rgb[3];
            bool coloured = style_colour(style, rgb);
            // NOTE: the driver styles filled areas (hatches, 2-D solids) with a brush and
            // 3-D faces with a pen; polyface meshes, which it styles with a brush too,
            // are told apart by their geometry.
            bool filled = style && std::strstr(style, "BRUSH(") != nullptr;
            if (g) {
                int group = drawing_group_index(d, name);
                drawing_group &dg = d->groups[(size_t)group];
                if (coloured && !dg.has_colour) {
                    std::copy(rgb, rgb + 3, dg.rgb);
                    dg.has_colour = 1;
                }
                take_geometry(g, group, coloured ? rgb : nullptr, filled, d);
            }
            OGR_F_Destroy(feature);
        }
    }
}

// Groups that hold nothing (a layer of texts only) are taken away.
void drop_empty_groups(drawing *d) {
    std::vector<int> used(d->groups.size(), 0), to(d->groups.size(), -1);
    for (int g : d->string_group)
        used[(size_t)g] = 1;
    for (int g : d->face_group)
        used[(size_t)g] = 1;
    std::vector<drawing_group> kept;
    for (size_t k = 0; k < d->groups.size(); k++)
        if (used[k]) {
            to[k] = (int)kept.size();
            kept.push_back(d->groups[k]);
        }
    for (int &g : d->string_group)
        g = to[(size_t)g];
    for (int &g : d->face_group)
        g = to[(size_t)g];
    d->groups = std::move(kept);
}

} // namespace

bool load_dxf(const char *path, drawing *out, load_error *error) {
    std::string text;
    if (!load_read_whole(path, &text, error)) return false;
    if (text.empty()) return fail_load(error, path, 1, 1, "the file is empty");
    if (!check_codes(path, text, error)) return false;
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    driver_errors errors;
    CPLPushErrorHandlerEx(note_driver_error, &errors);
    // NOTE: each entity of an inserted block keeps its own colour (the driver would
    // merge a block's entities into one feature in the insert's colour).
    CPLSetThreadLocalConfigOption("DXF_MERGE_BLOCK_GEOMETRIES", "FALSE");
    const char *const drivers[] = {"DXF", nullptr};
    GDALDatasetH dataset =
        GDALOpenEx(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    drawing d;
    d.file = path;
    if (dataset) {
        take_features(dataset, &d);
        GDALClose(dataset);
    }
    CPLSetThreadLocalConfigOption("DXF_MERGE_BLOCK_GEOMETRIES", nullptr);
    CPLPopErrorHandler();
    if (errors.failed)
        return fail_load(error, path, driver_line(errors.message, text), 1,
                         driver_message(errors.message));
    if (!dataset) return fail_load(error, path, 1, 1, "the DXF reader cannot read the file");
    drop_empty_groups(&d);
    if (drawing_empty(d))
        return fail_load(error, path, 1, 1,
                         "the drawing holds no lines, polylines, 3-D faces or polyface meshes");
    drawing_merge_groups(&d, DXF_MAX_GROUPS);
    drawing_finish(&d);
    *out = std::move(d);
    return true;
}

bool dxf_recognise(load_input *, const table_options &, load_kind *kind, load_error *) {
    *kind = LOAD_DRAWING;
    return true;
}

bool dxf_load(const std::string &path, load_kind, const table_options &, load_output *out,
              load_error *error) {
    drawing d;
    if (!load_dxf(path.c_str(), &d, error)) return false;
    out->drawings.push_back(std::move(d));
    return true;
}
