// The op-code name and operand tables.
#include "generic/protocol/op_codes.h"

namespace {

// Names of the op-codes 0 to 27; 28 and 29 have none. The two text names end in a blank.
const char *const op_names[] = {
    "no-op",           "begin line",    "begin closed line",
    "begin polygon",   "end line",      "end closed line",
    "end polygon",     "normal",        "vector",
    "material index",  "colour index",  "static text position",
    "static text ",    "dynamic text ", "line width",
    "block size",      "block centre",  "block mode",
    "end block mode",  "begin markers", "end markers",
    "begin triangles", "end triangles", "point size",
    "begin segments",  "end segments",  "dynamic text position",
    "rendering style",
};
constexpr int OP_NAMED = sizeof op_names / sizeof op_names[0];

} // namespace

// The name-table entry of the code, none beyond it.
const char *op_name(int code) {
    return code >= 0 && code < OP_NAMED ? op_names[code] : nullptr;
}

// 3, 2, 1 or 0 operand words by the code in bits 0-6.
int op_operand_words(int32_t op) {
    // NOTE: only bits 0 to 7 may be set; an op word with any higher bit (a negative one
    // included) is not an op-code of the stream and carries nothing.
    if ((uint32_t)op & ~(uint32_t)0xff) return 0;
    switch (op & 0x7f) {
    case OP_NORMAL:
    case OP_VECTOR:
    case OP_STATIC_TEXT_POSITION:
    case OP_BLOCK_SIZE:
    case OP_BLOCK_CENTRE:
    case OP_DYNAMIC_TEXT_POSITION:
        return 3;
    case OP_RENDERING_STYLE:
        return 2;
    case OP_MATERIAL_INDEX:
    case OP_COLOUR_INDEX:
    case OP_STATIC_TEXT:
    case OP_DYNAMIC_TEXT:
    case OP_LINE_WIDTH:
    case OP_BLOCK_MODE:
    case OP_POINT_SIZE:
        return 1;
    default:
        return 0;
    }
}
