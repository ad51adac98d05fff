// The table of command names and argument layouts.
#include "generic/protocol/protocol.h"

// Pairs each command code with its name and argument layout, for lookup by command_name or by
// direct index. A row's position is its code, so rows must stay in the order of command_code. The
// reserved rows hold their places: without row 22, cmd_transparency would no longer stand at 23. A
// missing row at the end would compile and leave null pointers there.
const command_layout command_layouts[COMMAND_COUNT] = {
    {"cmd_quit", ""},
    {"cmd_reset", ""},
    {"cmd_redraw", ""},
    {"cmd_azimuth", "f32 azimuth"},
    {"cmd_dip", "f32 dip"},
    {"cmd_fov", "f32 fov"},
    {"cmd_depth", "f32 near, f32 far"},
    {"cmd_target", "f32 x, f32 y, f32 z"},
    {"cmd_eye", "f32 pan_x, f32 pan_y, f32 distance"},
    {"cmd_fit", "12 f32: centre, size, horizontal axis, vertical axis (view_frame)"},
    {"cmd_category", "name"},
    {"cmd_reserved_11", "name, name, name, i32, i32"},
    {"cmd_delete", "name"},
    {"cmd_colours", "i32 count, count x (f32 red, f32 green, f32 blue)"},
    {"cmd_begin_object", "name"},
    {"cmd_add_ops", "i32 count, count x 16-byte op unit (a text entry's text follows it)"},
    {"cmd_hide", "name"},
    {"cmd_show", "name"},
    {"cmd_query_view", ""},
    {"cmd_light", "f32 azimuth, f32 elevation, f32 ambient"},
    {"cmd_background", "i32 colour index"},
    {"cmd_clip_planes", "i32 count, 4 unused bytes, count x (f64 a, f64 b, f64 c, f64 d)"},
    {"cmd_reserved_22", ""},
    {"cmd_transparency", "f32 alpha"},
    {"cmd_object_mode", "name, i32 mode"},
};

// The table's name for the code, none outside it.
const char *command_name(int32_t code) {
    // Both bounds matter because the code is signed: 24 gives "cmd_object_mode", while -1 and 25
    // give nullptr.
    return code >= 0 && code < COMMAND_COUNT ? command_layouts[code].name : nullptr;
}
