// orvopen's answers in the window: what a click picked (identify), the measure between
// two clicks, a section slab cut by the viewer's clip planes, the block cutoff stepped,
// the colour column cycled, and the key help. The viewer reports clicks and keys; the
// parent side, which owns the data, finds what was picked and sends the labels as one
// object of their own ("$answer"), re-sent whole on every change. Every answer is also
// printed as one line on standard output.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tools/open/open_data.h"
#include "tools/open/open_keys.h"
#include "tools/open/open_pick.h"
#include "tools/open/open_scene.h"

// The object the labels are drawn in.
constexpr const char *OPEN_ANSWER_OBJECT = "$answer";

struct open_answers {
    orv_link *link = nullptr;
    open_options options; // a copy: its value column and cutoff change with the keys
    open_data *data = nullptr;
    open_scene *scene = nullptr;
    FILE *out = nullptr;
    std::vector<block_model> full_blocks; // the block models before any cutoff

    bool picked = false; // a pick is shown
    open_pick pick;
    std::string pick_text;
    bool have_last = false;
    double last[3] = {0, 0, 0}; // the last pick (a cell's centre), for the section

    bool measure_mode = false;
    int measure_points = 0; // 0, 1 (the first point waits) or 2 (a measure is shown)
    double measure[2][3] = {{0, 0, 0}, {0, 0, 0}};

    int section = -1;             // -1 none, else the ACTION_SECTION_ it was put by
    double normal[3] = {0, 0, 0}; // of the slab
    double through = 0;           // the slab's middle along the normal, true coordinates
    double width = 0;
    double step = 1; // one block size (or a twentieth of the data)

    bool cutoff_set = false;
    double cutoff = 0;
    double cutoff_step = 0;
    std::vector<std::string> columns; // every value column of the data, each name once
    bool help = false;
    bool overlay_sent = false;
};

// Ready to answer for the scene shown on link; the data must be loaded with options
// (its block models are reloaded without the cutoff, to step it). 1 when events were
// asked for.
int open_answers_start(open_answers *answers, orv_link *link, const open_options &options,
                       open_data *data, open_scene *scene, FILE *out);
// After --watch reloaded files (and sent the scene as the command line has it): the
// block models read again whole, the cutoff and colour column of the keys applied again,
// the changed groups sent, the labels cleared. 1 when every command was written.
int open_answers_reloaded(open_answers *answers);
// Answers one event of the viewer (a click or a key). 1 when every command was written.
int open_answers_event(open_answers *answers, const orv_event &event);

// The cutoff's step for the values of a column: a tenth of their range, rounded to 1,
// 2, 2.5 or 5 times a power of ten; 1 when there is no range.
double open_cutoff_step(const std::vector<double> &values);
// The clip planes (a, b, c, d; visible where a x + b y + c z + d >= 0) of a slab of the
// width about through along the unit normal, for local coordinates of the origin.
void open_slab_planes(const double normal[3], double through, double width,
                      const orv_origin *origin, double planes[2][4]);
