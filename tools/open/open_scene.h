// The scene orvopen sends: one object per data group ("$wirefm$" surfaces, "$drlhol$"
// drillholes, "$mblock$" block cells, "$point$" points, "$string$" strings, "$axes$"
// axes), each with the
// legend of the values it is coloured by; the colour table they share; the local origin
// every coordinate is sent relative to; and the box the camera is fitted to.
//
// Each group is one object: the viewer's menu acts on the first object of a group's
// name, and an op stream has no length limit but memory (a chain of blocks), so a large
// mesh never needs a second object.
#pragma once
#include <cstdint>
#include <vector>

#include "parent/orv_scene.h"
#include "parent/orv_build_lines.h"
#include "tools/open/open_data.h"

enum open_group {
    GROUP_WIREFM = 0,
    GROUP_DRLHOL,
    GROUP_MBLOCK,
    GROUP_POINT,
    GROUP_STRING,
    GROUP_AXES,
    GROUP_COUNT,
};

// The colour table's plan.
enum {
    COLOUR_BLACK = 1, // the background
    COLOUR_WHITE = 2, // texts, axes
    COLOUR_GREY = 3,  // drillhole stretches without a value
    COLOUR_FILE = 4,  // eight colours, one per file that has none of its own
    COLOUR_FILE_COUNT = 8,
    COLOUR_RAMP = 12, // the value ramp
    RAMP_STEPS = 10,
    COLOUR_CUBE = 22,     // 3 x 3 x 3 colours for per-vertex colours of surfaces and clouds
    COLOUR_CATEGORY = 49, // colours told apart, for categories (to the table's end)
    CATEGORY_COLOURS = OPEN_CATEGORY_COLOURS,
};

// The object name of a group ("$wirefm$", ...).
const char *open_group_name(open_group group);

struct open_scene {
    orv_origin origin; // subtracted from every coordinate sent
    orv_box data_box;  // true coordinates of all data
    float fit_min[3];  // local box the camera is fitted to: the data and its tick labels
    float fit_max[3];
    orv_fill_view view;       // the first view, which the legends are placed for
    orv_palette palette;      // the colour table
    orv_ops ops[GROUP_COUNT]; // kept by open_scene_build; empty once streamed
    // Each group's op list as built, kept or not: its length in units and a 64-bit
    // digest of its bytes, to tell on a reload which groups changed.
    long long units[GROUP_COUNT];
    uint64_t digest[GROUP_COUNT];
    // How a hole's stretches are sent: one run of segments per hole, its colour changing
    // between them (the default: two draws a hole, label and lines), or a line strip per
    // stretch as before (one draw per interval). Both give the same pixels.
    orv_line_kind hole_lines;
    // The holes (by their index in the data) whose names were left out on the fitted
    // view, as they would cover another's, and how far above its collar a name stands.
    std::vector<size_t> names_left_out;
    double name_lift;
};

void open_scene_init(open_scene *scene);
void open_scene_free(open_scene *scene);

// The colour table (the same for every scene).
void open_palette(orv_palette *palette);
// Colour index of an RGB colour in the colour cube.
int open_cube_colour(float red, float green, float blue);

// Builds every group's ops from the data. The origin is chosen from the data's box, or
// kept from the scene as it is when keep_origin is set (a reload keeps the camera's
// world). Groups without data have no ops; "$axes$" has ops whenever there is data.
void open_scene_build(const open_options &options, const open_data &data, int keep_origin,
                      open_scene *scene);

// The same build, sent as it goes and not kept: once the view is known, head (the
// commands before the scene: background, light, camera), the colour table, then each
// group that has ops (begin, the ops, show): the largest built and sent in chunks of a
// bounded size, so the tool never holds its whole list, the others (axes and whatever
// else the data has) built and sent whole before it, or after it at once. The bytes are those
// that open_scene_build and open_scene_send give together. Nothing is sent when the data has no box
// (open_scene_empty). 1 when every command was written.
int open_scene_stream(orv_link *link, const open_options &options, const open_data &data,
                      open_scene *scene, int (*head)(orv_link *, const open_scene *));
// 1 when no group has anything to draw.
int open_scene_empty(const open_scene *scene);
// 1 when the data would give a scene that draws something (it has a box).
int open_scene_drawable(const open_options &options, const open_data &data);

// Sends the colour table and every group that has ops: begin, the ops, show. With a
// previous scene (a reload), only the groups whose ops differ from it are sent, each
// deleted first, so the others keep their state in the viewer (hidden, transparent).
// 1 when every command was written.
int open_scene_send(orv_link *link, const open_scene *scene, const open_scene *previous);
// Is the group's op list the same in both scenes? (Exact where both are kept, else by
// length and digest.)
int open_group_same(const open_scene *a, const open_scene *b, open_group group);
