// OMF version 1 files: the header read by its layout, the JSON parsed by nlohmann-json
// (Debian's nlohmann-json3-dev) without exceptions, the arrays inflated by zlib.
#include "loaders/omf/omf_loader.h"

#include <sys/stat.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "loaders/meshes/mesh_normals.h"

namespace {

using json = nlohmann::json;

const unsigned char magic[4] = {0x84, 0x83, 0x82, 0x81};
// The layout as open_omf reads it: 4 magic bytes, 32 of version text from byte 4, 16 of project id
// from byte 36 and 8 of JSON start from byte 52, which makes 60. The binary arrays may begin right
// after, so this is also the lowest start inflate_array accepts.
const size_t HEADER_SIZE = 60;
// Compared as a prefix of the header's version text, its closing zero left out, so the text may go
// on after these ten characters.
const char version_1[] = "OMF-v0.9.0";
// The most cells or nodes a grid element is read with: a few widths in the JSON can
// describe more than any memory holds.
const double GRID_ITEM_LIMIT = 50e6;

// A file being read: its bytes, where the JSON begins, and the objects by id.
struct omf_file {
    std::string path;
    // The whole file stays in memory, because arrays are inflated straight out of it long after
    // the header has been read.
    std::string bytes;
    // Serves as two bounds: the JSON runs from here to the end of the file, and the binary part
    // ends here.
    uint64_t json_start = 0;
    // Owns the parsed objects that the readers pass around as plain json pointers. Changing it
    // after open_omf could leave those pointers dangling.
    json objects;
};

// Line and column are fixed at 1 because the file is binary; the byte offset in the message is
// what tells the place. Returns what fail_load returns, so callers can fail and return in one
// statement.
bool fail_at(load_error *error, const std::string &path, uint64_t offset,
             const std::string &message) {
    return fail_load(error, path, 1, 1, message + " (at byte " + std::to_string(offset) + ")");
}

// A fault of an object's fields: named by its class and id, at the JSON's start.
bool fail_object(load_error *error, const omf_file &f, const std::string &id,
                 const std::string &message) {
    // The parsed JSON keeps no positions of its fields, so the start of the JSON is the nearest
    // place that can be given. An empty id leaves the prefix out.
    return fail_at(error, f.path, f.json_start,
                   (id.empty() ? std::string("") : "object " + id + ": ") + message);
}

// NOTE: the parse is told to keep quiet about faults (no exceptions); when it fails it
// runs again with this handler, which keeps the fault's position and text.
struct fault_position : nlohmann::json_sax<json> {
    // Stays 0 until parse_error runs; open_omf tests for that before it subtracts 1.
    size_t position = 0;
    std::string what;
    // The value handlers build nothing and return true, because false would stop the parse before
    // it came to the fault.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t &) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t at, const std::string &,
                     const nlohmann::detail::exception &ex) override {
        position = at;
        what = ex.what();
        // The library's text opens with a bracketed exception name; what follows the first "] " is
        // the part worth showing.
        size_t cut = what.find("] ");
        if (cut != std::string::npos) what = what.substr(cut + 2);
        return false;
    }
};

// The object a field names: an id string looked up among the objects (or the object
// itself written in place); nullptr when it names none.
const json *object_of(const omf_file &f, const json &ref) {
    // An object written in place comes back as a pointer to ref itself, so ref must outlive the
    // result. An id gives a pointer into f.objects instead, which is why open_omf can pass a
    // temporary string.
    if (ref.is_object()) return &ref;
    if (!ref.is_string()) return nullptr;
    auto it = f.objects.find(ref.get<std::string>());
    // An id that leads to something other than an object counts as naming nothing, so callers need
    // one nullptr test and can then look up fields.
    return it != f.objects.end() && it->is_object() ? &*it : nullptr;
}

// A missing field and one that is not a string both give an empty string. Callers compare classes
// and names directly, and an object without a class simply matches none. The type is tested before
// get, which must not be asked for a string the value does not hold.
std::string text_of(const json &object, const char *field) {
    auto it = object.find(field);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The name of an object in messages: class and uid with a space between, or whichever of the two
// is there. With neither it is empty, and fail_object then writes no prefix.
std::string id_of(const json &object) {
    std::string id = text_of(object, "uid");
    std::string cls = text_of(object, "__class__");
    return cls.empty() ? id : id.empty() ? cls : cls + " " + id;
}

// A field that must name an object.
bool field_object(const omf_file &f, const json &object, const char *field, const json **out,
                  load_error *error) {
    auto it = object.find(field);
    *out = it == object.end() ? nullptr : object_of(f, *it);
    // Once this test has passed, *out is never nullptr, and callers use it without a test of their
    // own.
    if (!*out)
        return fail_object(error, f, id_of(object),
                           std::string("its ") + field + " names no object of the file");
    return true;
}

// A vector of three numbers (or "X", "Y", "Z"); absent: otherwise.
bool vector_field(const omf_file &f, const json &object, const char *field, const double *otherwise,
                  double v[3], load_error *error) {
    auto it = object.find(field);
    // A null field counts as absent, so both take the caller's default: zero for an origin, the
    // unit axis for an axis.
    if (it == object.end() || it->is_null()) {
        for (int k = 0; k < 3; k++)
            v[k] = otherwise[k];
        return true;
    }
    if (it->is_string()) {
        std::string s = it->get<std::string>();
        if (s == "X" || s == "Y" || s == "Z") {
            // The letter's distance from 'X' picks the component that is 1: "Y" gives 1, so v
            // becomes 0, 1, 0. Any other string falls through to the array test and is refused
            // there.
            for (int k = 0; k < 3; k++)
                v[k] = k == s[0] - 'X';
            return true;
        }
    }
    bool ok = it->is_array() && it->size() == 3;
    // ok ends the loop at the first bad item, and get is reached only for a number. On a failure v
    // may be partly written, so callers must not use it.
    for (size_t k = 0; ok && k < 3; k++) {
        ok = (*it)[k].is_number() && std::isfinite((*it)[k].get<double>());
        if (ok) v[k] = (*it)[k].get<double>();
    }
    if (!ok)
        return fail_object(error, f, id_of(object),
                           std::string("its ") + field + " is not three finite numbers");
    return true;
}

// The inflated bytes of a binary array, checked to lie in the binary part.
bool inflate_array(const omf_file &f, uint64_t start, uint64_t length, std::string *out,
                   load_error *error) {
    // The order of the tests matters: length is held against json_start first, so the subtraction
    // in the last test cannot wrap below zero, as a sum of start and length could past the top.
    // With the JSON at 1000, an array of 100 bytes may start from 60 up to 900.
    if (start < HEADER_SIZE || length > f.json_start || start > f.json_start - length)
        return fail_at(error, f.path, start < f.bytes.size() ? start : f.json_start,
                       "an array of " + std::to_string(length) + " bytes at " +
                           std::to_string(start) + " lies outside the file's binary part (" +
                           std::to_string(HEADER_SIZE) + " to " + std::to_string(f.json_start) +
                           ")");
    z_stream z;
    // Zeroed allocator fields make zlib use its own malloc and free; inflateInit reads them, so
    // they must be set before it.
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return fail_at(error, f.path, start, "cannot inflate an array");
    z.next_in = (Bytef *)f.bytes.data() + start;
    z.avail_in = (uInt)length;
    // The inflated size is not known beforehand, so the output grows by up to 64 KiB a round.
    out->clear();
    char buffer[1 << 16];
    int rc;
    // Another round is needed while input is left, or when the buffer came out full, since zlib
    // may then hold more output. Z_OK with no input left and room in the buffer means the stream
    // was cut short; the loop ends there and the test below refuses it.
    do {
        z.next_out = (Bytef *)buffer;
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out->append(buffer, sizeof buffer - z.avail_out);
    } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    // Runs before the result is looked at, so zlib's state is released on the failing path too.
    inflateEnd(&z);
    // Only Z_STREAM_END means the whole stream was read and its checksum agreed. The place given
    // is start plus the bytes consumed: an array at 200 with 100 bytes, 30 of them unread, fails
    // at byte 270.
    if (rc != Z_STREAM_END)
        return fail_at(error, f.path, start + (length - z.avail_in),
                       std::string("an array does not inflate: ") +
                           (z.msg ? z.msg : "its compressed data ends early"));
    return true;
}

// The numbers of an array object's "array" (a binary array, or a list in the JSON) or of
// a list field itself; width numbers per item. *at is where its bytes begin (the JSON's
// start for a list).
bool numbers_of(const omf_file &f, const json &holder, const std::string &owner, int width,
                std::vector<double> *out, uint64_t *at, load_error *error) {
    out->clear();
    *at = f.json_start;
    // An object with an "array" field is unwrapped to that field; a bare list is taken as it is.
    // That lets tensor_of pass a list straight from the geometry.
    const json *value = &holder;
    if (holder.is_object()) {
        auto it = holder.find("array");
        if (it == holder.end()) return fail_object(error, f, owner, "its array has no numbers");
        value = &*it;
    }
    if (value->is_array()) {
        for (const json &item : *value) {
            // Items may be nested or flat: with width 3, [[1,2,3],[4,5,6]] and [1,2,3,4,5,6] both
            // give six numbers. Nested items must have exactly width numbers.
            if (width > 1 && item.is_array() && item.size() == (size_t)width) {
                for (const json &n : item) {
                    if (!n.is_number())
                        return fail_object(error, f, owner, "a value is not a number");
                    out->push_back(n.get<double>());
                }
            } else if (item.is_number()) {
                out->push_back(item.get<double>());
            } else if (item.is_null()) {
                // A null in a list is kept as NaN, so the items after it keep their places. Data
                // columns carry it on as a missing value, while vertices, tensor widths and
                // surface nodes refuse it in their own checks.
                out->push_back(NAN);
            } else {
                return fail_object(error, f, owner, "a value of its list is not a number");
            }
        }
    } else if (value->is_object()) {
        auto start = value->find("start"), length = value->find("length"),
             dtype = value->find("dtype");
        // The unsigned test turns away negative and fractional places before they are converted to
        // uint64_t.
        if (start == value->end() || !start->is_number_unsigned() || length == value->end() ||
            !length->is_number_unsigned() || dtype == value->end() || !dtype->is_string())
            return fail_object(error, f, owner, "its array has no start, length and dtype");
        *at = start->get<uint64_t>();
        std::string kind = dtype->get<std::string>(), raw;
        // A dtype is read as '<' for little-endian, a type letter and a one-digit byte size: "<f8"
        // gives type f and size 8. Other shapes get size 0 and fail the test below, which also
        // keeps the size from being a zero divisor further on.
        int size = kind.size() == 3 && kind[0] == '<' ? kind[2] - '0' : 0;
        char type = kind.size() == 3 ? kind[1] : 0;
        if (!((type == 'f' && (size == 4 || size == 8)) ||
              ((type == 'i' || type == 'u') && (size == 1 || size == 4 || size == 8))))
            return fail_at(error, f.path, *at, "an array of dtype \"" + kind + "\" is not read");
        if (!inflate_array(f, *at, length->get<uint64_t>(), &raw, error)) return false;
        // Checked on bytes before dividing, so that no trailing part of an item is dropped. For
        // "<f8" with width 3 an item is 24 bytes: 48 bytes are two items and 40 are refused.
        if (raw.size() % ((size_t)size * width) != 0)
            return fail_at(error, f.path, *at,
                           "an array of " + std::to_string(raw.size()) + " bytes is not whole " +
                               std::to_string(width) + "-number items of " + kind);
        const size_t n = raw.size() / size;
        out->resize(n);
        const unsigned char *p = (const unsigned char *)raw.data();
        for (size_t k = 0; k < n; k++, p += size) {
            // The value is put together from its bytes, lowest first, so the result does not
            // depend on the byte order or alignment of the machine.
            uint64_t bits = 0;
            for (int b = 0; b < size; b++)
                bits |= (uint64_t)p[b] << (8 * b);
            double v;
            if (type == 'f' && size == 8) {
                std::memcpy(&v, &bits, 8);
            } else if (type == 'f') {
                // The four bytes are the pattern of a float, so they go through a 32-bit integer
                // into a float, and only then widen to double.
                uint32_t b32 = (uint32_t)bits;
                float x;
                std::memcpy(&x, &b32, 4);
                v = x;
            } else if (type == 'u') {
                v = (double)bits;
            } else {
                // The narrowing casts bring the sign back: for a one-byte integer, bits 0xFF
                // becomes -1, where a direct conversion would give 255.
                v = size == 8   ? (double)(int64_t)bits
                    : size == 4 ? (double)(int32_t)(uint32_t)bits
                                : (double)(int8_t)(uint8_t)bits;
            }
            (*out)[k] = v;
        }
    } else {
        return fail_object(error, f, owner, "its array is neither a list nor a binary array");
    }
    // Matters for lists, whose flat numbers have not been counted yet: seven numbers with width 3
    // are refused here. Binary arrays were already checked by their bytes.
    if (out->size() % width != 0)
        return fail_object(error, f, owner,
                           "its array is not whole items of " + std::to_string(width));
    return true;
}

// The numbers of the array object a field names.
bool field_numbers(const omf_file &f, const json &object, const char *field, int width,
                   std::vector<double> *out, uint64_t *at, load_error *error) {
    const json *array;
    if (!field_object(f, object, field, &array, error)) return false;
    // Messages about the numbers name the array object, not the object whose field led to it.
    return numbers_of(f, *array, id_of(*array), width, out, at, error);
}

// Vertices in true coordinates: origin plus each vertex, all finite.
bool vertices_of(const omf_file &f, const json &geometry, const double origin[3],
                 std::vector<double> *xyz, load_error *error) {
    uint64_t at;
    if (!field_numbers(f, geometry, "vertices", 3, xyz, &at, error)) return false;
    // xyz is flat, three numbers a vertex, so k % 3 picks the axis and k / 3 the vertex. The sum
    // is tested, not the stored value, because adding the origin could itself overflow.
    for (size_t k = 0; k < xyz->size(); k++) {
        (*xyz)[k] += origin[k % 3];
        if (!std::isfinite((*xyz)[k]))
            return fail_at(error, f.path, at,
                           "vertex " + std::to_string(k / 3) +
                               " has a coordinate that is not a finite number (with the "
                               "origins added)");
    }
    // Faces hold their vertices as uint32_t, so a larger count could not be indexed.
    if (xyz->size() / 3 > UINT32_MAX)
        return fail_at(error, f.path, at, "more vertices than the loader can number");
    return true;
}

// Faces of corners indices each, checked against the vertex count, into mesh->faces.
bool faces_of(const omf_file &f, const json &geometry, const char *field, int corners,
              mesh_data *mesh, load_error *error) {
    std::vector<double> index;
    uint64_t at;
    if (!field_numbers(f, geometry, field, corners, &index, &at, error)) return false;
    // The vertex count comes from mesh->xyz, so vertices_of must have filled it before this is
    // called.
    const size_t vertices = mesh->xyz.size() / 3;
    for (size_t k = 0; k < index.size(); k += corners) {
        // Each face is stored as its corner count followed by its indices: the segment 0, 1
        // becomes 2, 0, 1. On a failure the mesh keeps the faces added so far; the callers then
        // drop the mesh.
        mesh->faces.push_back((uint32_t)corners);
        for (int c = 0; c < corners; c++) {
            double v = index[k + c];
            // The index arrives as a double, so the range and the absence of a fraction are
            // settled before the cast to uint32_t. With 4 vertices, 3 passes while 4 and 2.5 are
            // refused.
            if (!(v >= 0 && v < (double)vertices && v == std::floor(v)))
                return fail_at(error, f.path, at,
                               std::string(field) + " item " + std::to_string(k / corners) +
                                   " names vertex " + std::to_string((long long)v) + " of " +
                                   std::to_string(vertices));
            mesh->faces.push_back((uint32_t)v);
        }
    }
    if (corners == 2) mesh->line_count += index.size() / 2;
    if (corners == 3) {
        mesh->face_count += index.size() / 3;
        mesh->triangle_count += index.size() / 3;
    }
    return true;
}

// Positive widths of a tensor field (a list or an array).
bool tensor_of(const omf_file &f, const json &geometry, const char *field, std::vector<double> *out,
               load_error *error) {
    auto it = geometry.find(field);
    uint64_t at;
    if (it == geometry.end())
        return fail_object(error, f, id_of(geometry), std::string("it has no ") + field);
    // A string is an id to look up; anything else is the list or array object written in place,
    // and numbers_of sorts out which.
    const json *holder = it->is_string() ? object_of(f, *it) : &*it;
    if (!holder)
        return fail_object(error, f, id_of(geometry),
                           std::string("its ") + field + " names no object");
    if (!numbers_of(f, *holder, id_of(geometry), 1, out, &at, error)) return false;
    // With at least one width on each axis, a surface grid has two or more nodes each way and a
    // block grid has at least one cell.
    if (out->empty())
        return fail_object(error, f, id_of(geometry), std::string("its ") + field + " is empty");
    // Written as not above 0 so that NaN, which fails every comparison, is refused along with zero
    // and negative widths.
    for (double w : *out)
        if (!(w > 0) || !std::isfinite(w))
            return fail_object(error, f, id_of(geometry),
                               std::string("its ") + field + " holds a width not above 0");
    return true;
}

// The data of an element on one location, count items each: numbers as value columns,
// colours (0 to 255) as colours, the rest named as text columns.
bool data_of(const omf_file &f, const json &element, const char *location, size_t count,
             std::vector<std::string> *names, std::vector<double> *columns,
             std::vector<std::string> *texts, std::vector<float> *colours, load_error *error) {
    auto list = element.find("data");
    // Data are optional: an element without a list of them is read with no columns.
    if (list == element.end() || !list->is_array()) return true;
    for (const json &ref : *list) {
        const json *data = object_of(f, ref);
        if (!data) return fail_object(error, f, id_of(element), "its data names no object");
        const std::string cls = text_of(*data, "__class__"), name = text_of(*data, "name");
        const std::string where = text_of(*data, "location");
        // An entry without a location is taken to be on the wanted one. One that names another
        // location has no matching items here, so only its name is kept, and its array is not
        // inflated.
        if (!where.empty() && where != location) {
            texts->push_back(name);
            continue;
        }
        std::vector<double> v;
        uint64_t at;
        if (cls == "ScalarData" || cls == "MappedData") {
            if (!field_numbers(f, *data, "array", 1, &v, &at, error)) return false;
            // Every column must have exactly count values: by_row finds the number of columns by
            // division and would mix rows if one were short.
            if (v.size() != count)
                return fail_at(error, f.path, at,
                               "data \"" + name + "\" has " + std::to_string(v.size()) +
                                   " values for " + std::to_string(count) + " " + location);
            // names and columns grow together: the n-th name belongs to the n-th run of count
            // numbers.
            names->push_back(name);
            columns->insert(columns->end(), v.begin(), v.end());
        } else if (cls == "ColorData") {
            if (!field_numbers(f, *data, "array", 3, &v, &at, error)) return false;
            if (v.size() != 3 * count)
                return fail_at(error, f.path, at,
                               "colour data \"" + name + "\" has " + std::to_string(v.size() / 3) +
                                   " colours for " + std::to_string(count) + " " + location);
            // A caller without a place for colours passes nullptr; the colours are still checked
            // against the count and then dropped. Where there is a place, a later ColorData entry
            // replaces an earlier one.
            if (colours) {
                colours->resize(v.size());
                for (size_t k = 0; k < v.size(); k++)
                    (*colours)[k] = (float)std::fmin(1.0, std::fmax(0.0, v[k] / 255.0));
            }
        } else {
            texts->push_back(name);
        }
    }
    return true;
}

// Lays columns (each count long, one after another) out row by row.
std::vector<double> by_row(const std::vector<double> &columns, size_t count) {
    // A count of 0 gives no columns rather than a division by zero. Two columns of two, a0 a1 b0
    // b1, have width 2 and come out as a0 b0 a1 b1.
    const size_t width = count ? columns.size() / count : 0;
    std::vector<double> rows(columns.size());
    for (size_t c = 0; c < width; c++)
        for (size_t r = 0; r < count; r++)
            rows[r * width + c] = columns[c * count + r];
    return rows;
}

// Reads the vertices first, because their number is what data_of holds each column against. The
// set joins out only once everything has been read, so a failure adds nothing.
bool read_point_set(const omf_file &f, const json &element, const json &geometry,
                    const double origin[3], load_output *out, load_error *error) {
    point_set points;
    points.file = f.path;
    points.name = text_of(element, "name");
    if (!vertices_of(f, geometry, origin, &points.xyz, error)) return false;
    std::vector<double> columns;
    const size_t n = points.xyz.size() / 3;
    if (!data_of(f, element, "vertices", n, &points.value_names, &columns, &points.text_names,
                 &points.colours, error))
        return false;
    // data_of gathers column after column, while point_set keeps the values of one point together.
    points.values = by_row(columns, n);
    out->points.push_back(std::move(points));
    return true;
}

// A line set becomes a mesh whose faces have two corners. The vertices come first, since faces_of
// checks the segments against them; normals are not filled.
bool read_line_set(const omf_file &f, const json &element, const json &geometry,
                   const double origin[3], load_output *out, load_error *error) {
    mesh_data mesh;
    mesh.file = f.path;
    mesh.name = text_of(element, "name");
    if (!vertices_of(f, geometry, origin, &mesh.xyz, error)) return false;
    if (!faces_of(f, geometry, "segments", 2, &mesh, error)) return false;
    out->meshes.push_back(std::move(mesh));
    return true;
}

// A surface grid's nodes: origin, the tensors' running sums along the axes, lifted by
// offset_w along their normal; u runs fastest.
bool grid_surface(const omf_file &f, const json &geometry, const double origin[3], mesh_data *mesh,
                  load_error *error) {
    std::vector<double> tu, tv, w;
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    double au[3], av[3];
    if (!tensor_of(f, geometry, "tensor_u", &tu, error) ||
        !tensor_of(f, geometry, "tensor_v", &tv, error) ||
        !vector_field(f, geometry, "axis_u", x, au, error) ||
        !vector_field(f, geometry, "axis_v", y, av, error))
        return false;
    // Widths lie between nodes, so there is one node more than widths along each axis.
    const size_t nu = tu.size() + 1, nv = tv.size() + 1;
    // Multiplied as doubles, so that huge counts cannot wrap round to a small product: 7071 x 7071
    // nodes, 49,999,041, are read, and 7072 x 7071 are not. The limit also keeps node numbers
    // within uint32_t.
    if ((double)nu * (double)nv > GRID_ITEM_LIMIT)
        return fail_object(error, f, id_of(geometry),
                           "a surface grid of " + std::to_string(nu) + " x " + std::to_string(nv) +
                               " nodes is more than is read (50 million)");
    // The normal is the cross product of the u and v axes; with the default axes it is 0, 0, 1, so
    // a positive offset_w lifts a node along z.
    double up[3] = {au[1] * av[2] - au[2] * av[1], au[2] * av[0] - au[0] * av[2],
                    au[0] * av[1] - au[1] * av[0]};
    double len = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    // Parallel axes and an axis of zero length both give a normal of length 0, which is divided by
    // further down. The test is written so that NaN fails too.
    if (!(len > 0)) return fail_object(error, f, id_of(geometry), "its axes are parallel");
    auto offset = geometry.find("offset_w");
    // offset_w is optional; w stays empty without it, and the grid is then flat.
    if (offset != geometry.end() && !offset->is_null()) {
        const json *array = object_of(f, *offset);
        uint64_t at;
        if (!array) return fail_object(error, f, id_of(geometry), "its offset_w names no object");
        if (!numbers_of(f, *array, id_of(*array), 1, &w, &at, error)) return false;
        if (w.size() != nu * nv)
            return fail_at(error, f.path, at,
                           "offset_w has " + std::to_string(w.size()) + " values for " +
                               std::to_string(nu * nv) + " nodes");
    }
    double su = 0;
    std::vector<double> u(nu), v(nv);
    // u[i] is the sum of the widths before node i: widths 2 and 3 give nodes at 0, 2 and 5. The
    // last node has no width after it, hence the bound inside the loop.
    for (size_t i = 0; i < nu; i++) {
        u[i] = su;
        if (i < tu.size()) su += tu[i];
    }
    double sv = 0;
    for (size_t j = 0; j < nv; j++) {
        v[j] = sv;
        if (j < tv.size()) sv += tv[j];
    }
    for (size_t j = 0; j < nv; j++)
        for (size_t i = 0; i < nu; i++) {
            // offset_w has one value a node in the order the nodes are made, u fastest, so node i,
            // j reads entry j * nu + i.
            double lift = w.empty() ? 0 : w[j * nu + i];
            for (int k = 0; k < 3; k++)
                mesh->xyz.push_back(origin[k] + u[i] * au[k] + v[j] * av[k] + lift * up[k] / len);
        }
    // One check of the finished nodes catches overflow in the origin, the sums, the axes and the
    // offsets, as well as a null in offset_w.
    for (double c : mesh->xyz)
        if (!std::isfinite(c))
            return fail_object(error, f, id_of(geometry),
                               "a node of the surface grid is beyond any number");
    for (size_t j = 0; j + 1 < nv; j++)
        for (size_t i = 0; i + 1 < nu; i++) {
            // Corners go round the cell: a, then b one step along u, c diagonally across, d one
            // step along v. With nu = 3 the first cell is 0, 1, 4, 3, split into 0 1 4 and 0 4 3;
            // both turn the same way about the normal.
            uint32_t a = (uint32_t)(j * nu + i), b = a + 1, c = (uint32_t)(a + nu + 1),
                     d = (uint32_t)(a + nu);
            const uint32_t tri[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto &t : tri) {
                mesh->faces.insert(mesh->faces.end(), {3, t[0], t[1], t[2]});
                mesh->face_count++;
                mesh->triangle_count++;
            }
        }
    return true;
}

// Grids build their own nodes and triangles in grid_surface; a geometry of another class must have
// "vertices" and "triangles" fields. Both paths end in the same normal fill, which needs the
// finished vertices and faces.
bool read_surface(const omf_file &f, const json &element, const json &geometry,
                  const double origin[3], load_output *out, load_error *error) {
    mesh_data mesh;
    mesh.file = f.path;
    mesh.name = text_of(element, "name");
    if (text_of(geometry, "__class__") == "SurfaceGridGeometry") {
        if (!grid_surface(f, geometry, origin, &mesh, error)) return false;
    } else {
        if (!vertices_of(f, geometry, origin, &mesh.xyz, error)) return false;
        if (!faces_of(f, geometry, "triangles", 3, &mesh, error)) return false;
    }
    // Gives the normals one component per coordinate, the same layout as xyz, before they are
    // filled.
    mesh.normals.assign(mesh.xyz.size(), 0.0f);
    mesh_fill_normals(&mesh, MESH_SMOOTHING_ANGLE_DEGREES);
    out->meshes.push_back(std::move(mesh));
    return true;
}

// A regular block grid's cells; the data ordered with w fastest, then v, then u.
bool read_volume(const omf_file &f, const json &element, const json &geometry,
                 const double origin[3], load_output *out, load_error *error) {
    std::vector<double> t[3];
    const char *names[3] = {"tensor_u", "tensor_v", "tensor_w"};
    const char *axes[3] = {"axis_u", "axis_v", "axis_w"};
    for (int k = 0; k < 3; k++) {
        if (!tensor_of(f, geometry, names[k], &t[k], error)) return false;
        double unit[3] = {0, 0, 0}, a[3];
        // unit is both the default for an absent axis and the only direction accepted, up to 1e-9
        // a component. For axis_v, "Y" or 0, 1, 0 passes, while 0, -1, 0 is refused like any
        // turned axis.
        unit[k] = 1;
        if (!vector_field(f, geometry, axes[k], unit, a, error)) return false;
        for (int c = 0; c < 3; c++)
            if (std::fabs(a[c] - unit[c]) > 1e-9)
                return fail_object(error, f, id_of(geometry),
                                   "a rotated block grid is not read (its " + std::string(axes[k]) +
                                       " is not along " + "xyz"[k] + ")");
    }
    // Tested as doubles before n is worked out, so that the integer product cannot overflow. A
    // grid of 1000 x 1000 x 50 is exactly at the limit and is read.
    if ((double)t[0].size() * (double)t[1].size() * (double)t[2].size() > GRID_ITEM_LIMIT)
        return fail_object(error, f, id_of(geometry),
                           "a block grid of " + std::to_string(t[0].size()) + " x " +
                               std::to_string(t[1].size()) + " x " + std::to_string(t[2].size()) +
                               " cells is more than is read (50 million)");
    block_model model;
    model.file = f.path;
    model.name = text_of(element, "name");
    const size_t n = t[0].size() * t[1].size() * t[2].size();
    std::vector<double> at[3];
    for (int k = 0; k < 3; k++) {
        double s = origin[k];
        // s runs along the cell edges, and each centre lies half a width past the lower edge:
        // origin 10 with widths 2 and 4 gives centres 11 and 14 and ends at 16.
        for (double width : t[k]) {
            at[k].push_back(s + width / 2);
            s += width;
        }
        // Widths are positive, so s only grows; if the last edge is finite, so is each centre
        // before it.
        if (!std::isfinite(s))
            return fail_object(error, f, id_of(geometry),
                               std::string("the block grid's ") + names[k] +
                                   " reaches beyond any number");
    }
    model.cells.reserve(n);
    // This nesting must match the order of the data, because row n of the values belongs to cell n
    // by position alone. Each cell holds its centre and then its three widths.
    for (size_t i = 0; i < t[0].size(); i++)
        for (size_t j = 0; j < t[1].size(); j++)
            for (size_t k = 0; k < t[2].size(); k++)
                model.cells.push_back({at[0][i], at[1][j], at[2][k], t[0][i], t[1][j], t[2][k]});
    std::vector<double> columns;
    // A block model is given no colours, hence the nullptr.
    if (!data_of(f, element, "cells", n, &model.value_names, &columns, &model.text_names, nullptr,
                 error))
        return false;
    model.values = by_row(columns, n);
    out->blocks.push_back(std::move(model));
    return true;
}

// The header, the JSON and the project.
bool open_omf(const std::string &path, omf_file *f, const json **project, load_error *error) {
    f->path = path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return fail_load(error, path, 1, 1, std::string("cannot open: ") + std::strerror(errno));
    // Opening a folder for reading can succeed and fail only at the first read, so it is refused
    // here with a plainer message.
    if (S_ISDIR(st.st_mode)) return fail_load(error, path, 1, 1, "cannot read: it is a folder");
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return fail_load(error, path, 1, 1, std::string("cannot open: ") + std::strerror(errno));
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        f->bytes.append(buffer, got);
    // fread returns 0 both at the end and on an error; ferror tells them apart, and must be asked
    // before the stream is closed.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return fail_load(error, path, 1, 1, "cannot read the file");
    const std::string &b = f->bytes;
    // Tested before the magic bytes, so that a zip archive gets advice on what to do rather than
    // the general refusal below.
    if (b.compare(0, 4, "PK\x03\x04") == 0)
        return fail_at(error, path, 0,
                       "an OMF version 2 file (a zip archive) is not read: only version 1 is; "
                       "save the project as OMF version 1");
    if (b.size() < 4 || std::memcmp(b.data(), magic, 4) != 0)
        return fail_at(error, path, 0, "not an OMF file: it does not begin with OMF's magic bytes");
    if (b.size() < HEADER_SIZE)
        return fail_at(error, path, b.size(), "the file ends inside its 60-byte header");
    std::string version(b.data() + 4, 32);
    // The version text is cut at its first zero byte; with none, all 32 bytes are kept.
    version = version.substr(0, version.find('\0'));
    if (version.compare(0, sizeof version_1 - 1, version_1) != 0) {
        std::string shown;
        // The bytes come from an unknown file, so those outside printable ASCII are shown as '?'.
        for (char c : version)
            shown += c >= 32 && c < 127 ? c : '?';
        return fail_at(error, path, 4,
                       "OMF version \"" + shown + "\" is not read (version 1, \"" + version_1 +
                           "\", is)");
    }
    // The start is stored lowest byte first, so it is built from byte 59 down to 52: 0x40, 0x01
    // and six zeros give 0x140, or 320.
    for (int k = 7; k >= 0; k--)
        f->json_start = f->json_start << 8 | (unsigned char)b[52 + k];
    // This keeps the JSON's range inside the buffer and not empty, and keeps the binary part from
    // ending before the header does.
    if (f->json_start < HEADER_SIZE || f->json_start >= b.size())
        return fail_at(error, path, 52,
                       "the JSON's start " + std::to_string(f->json_start) +
                           " is outside the file (" + std::to_string(b.size()) + " bytes)");
    const char *first = b.data() + f->json_start, *last = b.data() + b.size();
    // The last argument turns exceptions off: a fault gives a discarded value, which is tested
    // next.
    f->objects = json::parse(first, last, nullptr, false);
    if (f->objects.is_discarded()) {
        fault_position sax;
        // The second parse runs only after a failure, to learn the place. The library counts bytes
        // from 1, so one is taken off before the JSON's start is added.
        json::sax_parse(first, last, &sax);
        return fail_at(error, path, f->json_start + (sax.position ? sax.position - 1 : 0),
                       "the JSON does not parse: " + sax.what);
    }
    if (!f->objects.is_object())
        return fail_at(error, path, f->json_start, "the JSON is not an object of objects");
    // The project is the object of the header's id; else the one Project of the file.
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (int k = 0; k < 16; k++) {
        // The 16 raw bytes become the usual 8-4-4-4-12 groups of lower-case hex, the form in which
        // the id is then looked up among the object keys.
        if (k == 4 || k == 6 || k == 8 || k == 10) id += '-';
        unsigned char c = (unsigned char)b[36 + k];
        id += hex[c >> 4];
        id += hex[c & 15];
    }
    *project = object_of(*f, json(id));
    if (!*project || text_of(**project, "__class__") != "Project") {
        *project = nullptr;
        // Each object is visited, even after a project is found, because a second one makes the
        // choice ambiguous. *project was cleared above so that an object of another class under
        // the header's id is not counted as the first.
        for (const json &object : f->objects)
            if (object.is_object() && text_of(object, "__class__") == "Project") {
                if (*project)
                    return fail_at(error, path, f->json_start,
                                   "the file has two projects and its header names neither");
                *project = &object;
            }
    }
    if (!*project) return fail_at(error, path, f->json_start, "the file has no project");
    return true;
}

} // namespace

// Opens the file, then reads the project's elements in order into a local load_output. out is
// touched only after the last one has succeeded, so a failure at any element leaves it as the
// caller passed it.
bool load_omf(const std::string &path, load_output *out, load_error *error) {
    omf_file f;
    const json *project = nullptr;
    if (!open_omf(path, &f, &project, error)) return false;
    const double zero[3] = {0, 0, 0};
    double origin[3];
    if (!vector_field(f, *project, "origin", zero, origin, error)) return false;
    load_output got;
    auto elements = project->find("elements");
    if (elements == project->end() || !elements->is_array())
        return fail_object(error, f, id_of(*project), "it has no list of elements");
    for (const json &ref : *elements) {
        const json *element = object_of(f, ref), *geometry;
        if (!element) return fail_object(error, f, id_of(*project), "an element names no object");
        if (!field_object(f, *element, "geometry", &geometry, error)) return false;
        double own[3], at[3];
        if (!vector_field(f, *geometry, "origin", zero, own, error)) return false;
        // The project's origin and the geometry's add up: 1000 and 5 on an axis shift the element
        // by 1005.
        for (int k = 0; k < 3; k++)
            at[k] = origin[k] + own[k];
        const std::string cls = text_of(*element, "__class__");
        // The conditionals run only the reader whose class matches. A class not listed fails the
        // whole load rather than being skipped.
        bool ok = cls == "PointSetElement" ? read_point_set(f, *element, *geometry, at, &got, error)
                  : cls == "LineSetElement" ? read_line_set(f, *element, *geometry, at, &got, error)
                  : cls == "SurfaceElement" ? read_surface(f, *element, *geometry, at, &got, error)
                  : cls == "VolumeElement"
                      ? read_volume(f, *element, *geometry, at, &got, error)
                      : fail_object(error, f, id_of(*element), "an element of an unknown kind");
        if (!ok) return false;
    }
    // Each reader that succeeds adds one item, so this is reached with nothing only when the list
    // of elements is empty.
    if (got.meshes.empty() && got.points.empty() && got.blocks.empty())
        return fail_at(error, path, f.json_start, "the project has no elements");
    // Results are appended, so anything out already held stays in front.
    for (mesh_data &m : got.meshes)
        out->meshes.push_back(std::move(m));
    for (point_set &p : got.points)
        out->points.push_back(std::move(p));
    for (block_model &b : got.blocks)
        out->blocks.push_back(std::move(b));
    return true;
}

// Gives a fixed kind without looking at the input, so faults in the file come to light only in
// load_omf. The same kind stands for files that turn out to hold points or blocks.
bool omf_recognise(load_input *, const table_options &, load_kind *kind, load_error *) {
    *kind = LOAD_MESH;
    return true;
}

// Fits load_omf to the signature with a kind and table options; neither changes how the file is
// read.
bool omf_load(const std::string &path, load_kind, const table_options &, load_output *out,
              load_error *error) {
    return load_omf(path, out, error);
}
