// LAS files read by their public header layout: little-endian fields at fixed offsets,
// then fixed-length point records. No reader of the format is packaged in Debian (GDAL
// reads rasters and vectors, not point clouds; PDAL is not packaged), and the layout is
// small and fixed, so it is read here.
#include "loaders/points/las_loader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The least header size of each minor version (1.0 to 1.4).
const uint16_t header_sizes[5] = {227, 227, 227, 235, 375};

// The bytes of a record of each point format, and where its colour begins (0: none).
const struct {
    // The length is a minimum: a file's own record_length may be larger, and load_las steps by
    // that one, so extra bytes at a record's end are passed over.
    uint16_t length;
    uint16_t colour;
} formats[11] = {{20, 0}, {28, 0},  {26, 20}, {34, 28}, {57, 0}, {63, 28},
                 {30, 0}, {36, 30}, {38, 30}, {59, 0},  {67, 30}};

uint16_t u16(const unsigned char *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
uint32_t u32(const unsigned char *p) {
    // Each byte is widened before its shift, since a top byte of 128 or more shifted by 24 as an
    // int would run into the sign bit.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint64_t u64(const unsigned char *p) {
    return (uint64_t)u32(p) | (uint64_t)u32(p + 4) << 32;
}
double f64(const unsigned char *p) {
    uint64_t bits = u64(p);
    double d;
    // The bits are copied, not read through a cast pointer, because the field may lie at an
    // address a double cannot be aligned to.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool fail_at(load_error *error, const std::string &path, uint64_t offset,
             const std::string &message) {
    return fail_load(error, path, 1, 1, message + " (at byte " + std::to_string(offset) + ")");
}

const char laz_advice[] =
    "compressed LAS (LAZ) is not read: decompress it to a .las file first (a LAZ tool such "
    "as laszip or pdal translate does it) and open that";

} // namespace

// The order of the checks matters: each one makes a later read, table index or subtraction valid.
// The header is filled on the way, so after a failure it holds the fields read so far.
bool las_read_header(const std::string &path, const std::string &bytes, uint64_t size,
                     las_header *header, load_error *error) {
    *header = las_header();
    const unsigned char *b = (const unsigned char *)bytes.data();
    if (bytes.size() < 4 || std::memcmp(b, "LASF", 4) != 0)
        return fail_at(error, path, 0, "not a LAS file: it does not begin with \"LASF\"");
    // 227 bytes cover every fixed offset read below except the wide count at 247, which is read
    // for minor version 4 alone, after a header of at least 375 bytes is assured.
    if (bytes.size() < 227)
        return fail_at(error, path, bytes.size(),
                       "the file ends inside its header (" + std::to_string(bytes.size()) +
                           " of 227 bytes)");
    header->major = b[24];
    header->minor = b[25];
    if (header->major != 1 || header->minor > 4)
        return fail_at(error, path, 24,
                       "LAS version " + std::to_string(header->major) + "." +
                           std::to_string(header->minor) + " is not read (1.0 to 1.4 are)");
    // NOTE: LAZ writers set the top bits of the point format; the rest is its format.
    const int raw_format = b[104];
    // This goes before the range check on the format: a byte of 131 (128 + 3) would otherwise be
    // reported as an unknown format instead of as compressed data.
    if (raw_format & 0xC0) return fail_at(error, path, 104, laz_advice);
    header->header_size = u16(b + 94);
    if (header->header_size < header_sizes[header->minor])
        return fail_at(error, path, 94,
                       "a header size of " + std::to_string(header->header_size) +
                           " bytes is too small for LAS 1." + std::to_string(header->minor) + " (" +
                           std::to_string(header_sizes[header->minor]) + ")");
    if (bytes.size() < header->header_size)
        return fail_at(error, path, bytes.size(), "the file ends inside its header");
    header->point_offset = u32(b + 96);
    // An offset no greater than size also keeps the subtraction that gives room, further down,
    // from wrapping below zero.
    if (header->point_offset < header->header_size || header->point_offset > size)
        return fail_at(error, path, 96,
                       "the point data's offset " + std::to_string(header->point_offset) +
                           " is outside the file (header " + std::to_string(header->header_size) +
                           " bytes, file " + std::to_string(size) + ")");
    header->point_format = raw_format;
    // Past this check the format is a valid index into formats, here and in load_las.
    if (header->point_format > 10)
        return fail_at(error, path, 104,
                       "unknown point format " + std::to_string(header->point_format) +
                           " (0 to 10 are read)");
    header->record_length = u16(b + 105);
    const uint16_t least = formats[header->point_format].length;
    if (header->record_length < least)
        return fail_at(error, path, 105,
                       "a point record of " + std::to_string(header->record_length) +
                           " bytes is too short for point format " +
                           std::to_string(header->point_format) + " (" + std::to_string(least) +
                           ")");
    header->point_count = u32(b + 107);
    if (header->minor >= 4) {
        uint64_t wide = u64(b + 247);
        // The 32-bit count stands only when the wide one is 0 and it is not: 500 with a wide 0
        // stays 500, while 0 with a wide 5000000000 gives the latter. Two zeros are refused below.
        if (wide != 0 || header->point_count == 0) header->point_count = wide;
    }
    for (int k = 0; k < 3; k++) {
        header->scale[k] = f64(b + 131 + 8 * k);
        header->offset[k] = f64(b + 155 + 8 * k);
        if (!std::isfinite(header->scale[k]) || header->scale[k] == 0)
            return fail_at(error, path, 131 + 8 * k,
                           std::string("the ") + "xyz"[k] + " scale is not a number above 0");
        if (!std::isfinite(header->offset[k]))
            return fail_at(error, path, 155 + 8 * k,
                           std::string("the ") + "xyz"[k] + " offset is not a finite number");
    }
    if (header->point_count == 0) return fail_at(error, path, 107, "the file has no points");
    // Dividing avoids the overflow that a huge count times the record length could cause. With
    // 1227 bytes, an offset of 227 and records of 20, room is 50, so a count of 51 fails at point
    // 51. The divisor is at least 20 by the check on record_length.
    const uint64_t room = (size - header->point_offset) / header->record_length;
    if (room < header->point_count)
        return fail_at(error, path, size,
                       "the file ends inside point " + std::to_string(room + 1) + " of " +
                           std::to_string(header->point_count) + " its header counts");
    return true;
}

bool load_las(const std::string &path, point_set *points, load_error *error) {
    *points = point_set();
    if (load_extension_of(path) == "laz") return fail_load(error, path, 1, 1, laz_advice);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return fail_load(error, path, 1, 1, std::string("cannot open: ") + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail_load(error, path, 1, 1, "cannot read: it is a folder");
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fail_load(error, path, 1, 1, std::string("cannot open: ") + std::strerror(errno));
    std::string head(375, '\0');
    // 375 is the largest entry of header_sizes. Shrinking to what was read lets las_read_header
    // see a short file by the string's length.
    head.resize(std::fread(&head[0], 1, head.size(), f));
    las_header h;
    if (!las_read_header(path, head, (uint64_t)st.st_size, &h, error)) {
        std::fclose(f);
        return false;
    }
    const size_t n = (size_t)h.point_count;
    const size_t colour = formats[h.point_format].colour;
    const bool wide = h.point_format >= 6;
    points->file = path;
    points->value_names = {"classification", "intensity"};
    // The header check has bounded n by the file's size, so a false count cannot ask for more
    // memory than the file's length warrants.
    points->xyz.reserve(3 * n);
    points->values.reserve(2 * n);
    if (colour) points->colours.reserve(3 * n);
    bool ok = std::fseek(f, (long)h.point_offset, SEEK_SET) == 0;
    std::vector<unsigned char> block;
    const size_t per_block = 65536;
    // The highest raw colour of the whole file, which settles the divisor once all points are
    // read.
    unsigned colour_max = 0;
    for (size_t first = 0; ok && first < n; first += per_block) {
        const size_t count = n - first < per_block ? n - first : per_block;
        // Memory is held to one block: 65536 records of 34 bytes take 2228224 bytes. For 100000
        // points the second block has the remaining 34464.
        block.resize(count * h.record_length);
        if (std::fread(block.data(), 1, block.size(), f) != block.size()) {
            ok = false;
            break;
        }
        for (size_t k = 0; k < count; k++) {
            const unsigned char *p = block.data() + k * h.record_length;
            for (int c = 0; c < 3; c++) {
                // The cast to int32_t restores the sign: four bytes of 255 are -1, which with a
                // scale of 0.01 and an offset of 1000 gives 999.99.
                double v = (double)(int32_t)u32(p + 4 * c) * h.scale[c] + h.offset[c];
                // A finite scale and offset can still overflow here, as 1e300 times 2000000000
                // does.
                if (!std::isfinite(v)) {
                    std::fclose(f);
                    // Counted from the file's start: with points at 227 and records of 20, the y
                    // of the third point is at 227 + 40 + 4 = 271.
                    const uint64_t at = h.point_offset + (uint64_t)(first + k) * h.record_length;
                    *points = point_set();
                    return fail_at(error, path, at + 4 * c,
                                   "point " + std::to_string(first + k + 1) + "'s " + "xyz"[c] +
                                       " is beyond any number (its scale and offset are too "
                                       "large)");
                }
                points->xyz.push_back(v);
            }
            // Formats 6 and up give the class a whole byte at 16; the others keep it in the low
            // five bits of byte 15, so 98 there gives 2. The two pushes must follow the order of
            // value_names, as the values are interleaved by point.
            points->values.push_back(wide ? p[16] : p[15] & 31);
            points->values.push_back(u16(p + 12));
            if (colour)
                for (int c = 0; c < 3; c++) {
                    unsigned v = u16(p + colour + 2 * c);
                    if (v > colour_max) colour_max = v;
                    points->colours.push_back((float)v);
                }
        }
    }
    // Kept before fclose, which may change errno.
    int saved = errno;
    std::fclose(f);
    if (!ok) {
        *points = point_set();
        return fail_load(error, path, 1, 1, std::string("cannot read: ") + std::strerror(saved));
    }
    // NOTE: colours are 16-bit, but some writers store 8-bit ones in the fields.
    const float full = colour_max <= 255 ? 255.0f : 65535.0f;
    // One divisor serves the whole file: 200 becomes 0.784 when no colour exceeds 255, but 0.003
    // when one does. Without colours the loop does nothing.
    for (float &c : points->colours)
        c /= full;
    return true;
}

// The input is left unread, so a bad header is reported by the load and not here.
bool las_recognise(load_input *, const table_options &, load_kind *kind, load_error *) {
    *kind = LOAD_POINTS;
    return true;
}

bool las_load(const std::string &path, load_kind, const table_options &, load_output *out,
              load_error *error) {
    // Loading into a local set leaves out untouched on failure, and the move spares a copy of the
    // arrays.
    point_set points;
    if (!load_las(path, &points, error)) return false;
    out->points.push_back(std::move(points));
    return true;
}
