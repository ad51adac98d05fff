// What passes between the parent and the viewer: the command codes, the sizes of the
// framing, and the records that stand inside arguments. Shared by the viewer, the parent
// library and the tools; the op codes that command 15 carries are in op_codes.h.
// All numbers are little-endian (byte_order.h).
#pragma once
#include <cstdint>

#include "byte_order.h"

enum command_code {
    CMD_QUIT = 0,
    CMD_RESET = 1,
    CMD_REDRAW = 2,
    CMD_AZIMUTH = 3,
    CMD_DIP = 4,
    CMD_FOV = 5,
    CMD_DEPTH = 6,
    CMD_TARGET = 7,
    CMD_EYE = 8,
    CMD_FIT = 9, // also the code of the answer to CMD_QUERY_VIEW
    CMD_CATEGORY = 10,
    CMD_RESERVED_11 = 11,
    CMD_DELETE = 12,
    CMD_COLOURS = 13,
    CMD_BEGIN_OBJECT = 14,
    CMD_ADD_OPS = 15,
    CMD_HIDE = 16,
    CMD_SHOW = 17,
    CMD_QUERY_VIEW = 18,
    CMD_LIGHT = 19,
    CMD_BACKGROUND = 20,
    CMD_CLIP_PLANES = 21,
    CMD_RESERVED_22 = 22,
    CMD_TRANSPARENCY = 23,
    CMD_OBJECT_MODE = 24,
};
constexpr int COMMAND_COUNT = 25;

constexpr int MESSAGE_HEADER_BYTES = 8; // sequence number, length
constexpr int PAYLOAD_MAX = 1028;       // code and at most 1024 argument bytes
constexpr int ARG_AREA_BYTES = 1024;    // the argument area of a live command
constexpr int RECORD_BYTES = 1024;      // one record of a recording
constexpr int RECORD_ARG_BYTES = 1020;  // argument bytes a record keeps
constexpr int OBJECT_NAME_BYTES = 8;
constexpr int OP_UNIT_BYTES = 16;
constexpr int COLOUR_ENTRY_BYTES = 12;
constexpr int CLIP_PLANE_BYTES = 32;

// Argument layouts: where the parts of the variable-length arguments start.
constexpr int COLOURS_FIRST_OFFSET = 4;     // command 13: i32 count, then count x 3 f32
constexpr int OPS_FIRST_UNIT_OFFSET = 4;    // command 15: i32 count, then 16-byte units
constexpr int CLIP_PLANES_FIRST_OFFSET = 8; // command 21: i32 count, 4 unused, count x 4 f64
constexpr int OBJECT_MODE_VALUE_OFFSET = 8; // command 24: 8-byte name, then i32 mode

// One command's name (as orvlist prints it) and its argument layout in words: "f32",
// "i32", "f64" numbers and "name" (8 bytes, blank-padded), in wire order.
struct command_layout {
    const char *name;      // "cmd_" and the command, e.g. "cmd_azimuth"
    const char *arguments; // e.g. "f32 near, f32 far"; "" for none
};
extern const command_layout command_layouts[COMMAND_COUNT]; // indexed by the code

// The name of a command code, or none outside 0 to COMMAND_COUNT - 1.
const char *command_name(int32_t code);

// The box to be seen (command 9) and the answer to the view query: twelve f32.
struct view_frame {
    float centre[3];          // point at the middle of the view, world x, y, z
    float size[3];            // extent across, up, and along the line of sight
    float horizontal_axis[3]; // the window's rightward direction in world coordinates
    float vertical_axis[3];   // the window's upward direction in world coordinates
};
static_assert(sizeof(view_frame) == 48, "view_frame is 48 bytes on the wire");
