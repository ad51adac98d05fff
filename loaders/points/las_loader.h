// LAS point clouds, versions 1.0 to 1.4, point formats 0 to 10: each point's position
// (the file's integers scaled and offset in double precision), its classification and
// intensity as value columns, and its colour where the format has one. Compressed LAS
// (.laz) is refused with what to do: no LAZ reader ships in Debian.
#pragma once
#include <cstdint>
#include <string>

#include "loaders/load_format.h"

// The public header block, as far as the reader needs it.
struct las_header {
    int major = 0, minor = 0;
    uint16_t header_size = 0;
    uint32_t point_offset = 0;   // where the point records begin
    int point_format = 0;        // 0 to 10
    uint16_t record_length = 0;  // bytes per point record, at least the format's own
    uint64_t point_count = 0;    // the 64-bit count of 1.4 where it is set
    double scale[3] = {0, 0, 0}; // x, y, z
    double offset[3] = {0, 0, 0};
};

// Reads the header from the file's first bytes (size: the file's length) and checks it
// against the file. Fails at 1:1 with the byte offset of the field that is wrong in the
// message: not LASF, a compressed (LAZ) point format, a version past 1.4, a header size
// too small for the version, point data outside the file, an unknown point format, a
// record shorter than its format, a scale of 0 or not finite, and a file too short for
// the points its header counts.
bool las_read_header(const std::string &path, const std::string &bytes, uint64_t size,
                     las_header *header, load_error *error);

// Loads path into points: value columns "classification" and "intensity", colours
// (0 to 1; 16-bit colours, or 8-bit ones stored in the 16-bit fields) for formats 2, 3,
// 5, 7, 8 and 10. A path ending in .laz is refused before it is read. On failure *points
// is empty.
bool load_las(const std::string &path, point_set *points, load_error *error);

// The registry's hooks: always points.
bool las_recognise(load_input *input, const table_options &options, load_kind *kind,
                   load_error *error);
bool las_load(const std::string &path, load_kind kind, const table_options &options,
              load_output *out, load_error *error);
