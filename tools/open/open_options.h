// The command line of orvopen: files, the kinds and columns that override recognition,
// the value to colour by, the block cutoff, the up axis, watching, and the picture mode.
#pragma once
#include <string>
#include <vector>

#include "loaders/tables/table_kind.h"
#include "tools/command_line.h" // PICTURE_DEFAULT_WIDTH, PICTURE_DEFAULT_HEIGHT
#include "tools/open/open_colours.h"

// One input file, with the kind its option gave it (TABLE_UNKNOWN: recognise it).
struct open_file {
    std::string path;
    table_kind kind;
};

struct open_options {
    std::vector<open_file> files;
    table_options table;       // column names, dip sign, block size, separator
    std::string value;         // value column to colour by (empty: the first numeric one)
    std::vector<double> bands; // --bands: the user's cut-offs, rising (empty: chosen)
    bool cutoff_set = false;
    double cutoff = 0;       // blocks below it are dropped
    bool y_up = false;       // --up y: meshes are y-up and are turned z-up
    bool watch = false;      // reload files that change
    bool quiet = false;      // no progress on standard error
    bool print_view = false; // print the fitted view in true coordinates
    bool answers = true;     // answer clicks and keys in the window
    bool categories = false; // colour numeric columns by category (codes) too
    open_ramp_choice ramp;   // --ramp NAME[,log]
    std::string palette;     // --palette FILE: colours of codes
    std::string output;      // --output FILE.png: a picture instead of a window
    int width = PICTURE_DEFAULT_WIDTH, height = PICTURE_DEFAULT_HEIGHT; // --size WxH
    float azimuth = -0.5f;                     // radians, as the viewer takes them
    float dip = 1.0f;                          // radians from straight down
    float zoom = 1;                            // distance of the fit divided by this
    std::string viewer;                        // --orv PATH; empty: the orv beside orvopen
    picture_render render = RENDER_BY_DISPLAY; // --render memory|window
};

// What the parse asks of the caller.
enum open_parse_result {
    OPEN_RUN = 0,     // options are complete: go on
    OPEN_HELP = 1,    // print the usage on standard output, status 0
    OPEN_VERSION = 2, // print the version line, status 0
    OPEN_USAGE = 3,   // the message in why, then the usage on standard error, status 2
};

// The usage text (ends with a newline).
const char *open_usage();
// Parses argv[1..argc-1]; on OPEN_USAGE why says which option or value is wrong.
open_parse_result open_parse(int argc, const char *const *argv, open_options *options,
                             std::string *why);
