// The op codes that command 15 carries in its 16-byte units: their numbers, their names
// (as the trace and orvlist print them) and the operand words each carries.
#pragma once
#include <cstdint>

enum op_code {
    OP_NOOP = 0,
    OP_BEGIN_LINE = 1,
    OP_BEGIN_CLOSED_LINE = 2,
    OP_BEGIN_POLYGON = 3,
    OP_END_LINE = 4,
    OP_END_CLOSED_LINE = 5,
    OP_END_POLYGON = 6,
    OP_NORMAL = 7,
    OP_VECTOR = 8,
    OP_MATERIAL_INDEX = 9,
    OP_COLOUR_INDEX = 10,
    OP_STATIC_TEXT_POSITION = 11,
    OP_STATIC_TEXT = 12,
    OP_DYNAMIC_TEXT = 13,
    OP_LINE_WIDTH = 14,
    OP_BLOCK_SIZE = 15,
    OP_BLOCK_CENTRE = 16,
    OP_BLOCK_MODE = 17,
    OP_END_BLOCK_MODE = 18,
    OP_BEGIN_MARKERS = 19,
    OP_END_MARKERS = 20,
    OP_BEGIN_TRIANGLES = 21,
    OP_END_TRIANGLES = 22,
    OP_POINT_SIZE = 23,
    OP_BEGIN_SEGMENTS = 24,
    OP_END_SEGMENTS = 25,
    OP_DYNAMIC_TEXT_POSITION = 26,
    OP_RENDERING_STYLE = 27,
    OP_BEGIN_CLOSED_LINE_ALT = 28,
    OP_END_LINE_ALT = 29,
};
constexpr int32_t OP_NULLED = 0x80; // bit 7: stored, never drawn
constexpr int OP_TEXT_MAX = 4096;   // longest text a text entry may carry

// Name of an op-code (bits 0-6) from the op-code name table; nullptr for codes without one.
const char *op_name(int code);
// Operand words an entry with this op word carries, 3, 2, 1 or 0, by its code in bits
// 0-6; none when a bit above bit 7 is set.
int op_operand_words(int32_t op);
// Is this op word a text entry that owns a text (exactly 12 or 13, not nulled)?
inline bool op_is_text(int32_t op) {
    return op == OP_STATIC_TEXT || op == OP_DYNAMIC_TEXT;
}
