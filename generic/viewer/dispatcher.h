// The command dispatcher: carries out one command on the view state, the object
// store and the gx layer, and raises the pending flags. It never draws.
#pragma once
#include <cstdint>

#include "generic/protocol/protocol.h"

// area_bytes: the size of the argument area the command came in (ARG_AREA_BYTES live,
// RECORD_ARG_BYTES replayed). Commands 15 and 21, whose arguments can fill the area, read
// nothing beyond it; the fixed layouts of the others need at most 772 bytes.
void do_cmd(int32_t code, const uint8_t *arguments, int area_bytes);
// Camera to its reset values, clip planes off, every object deleted, menus to rebuild.
void reset_scene();
