// The colours orvopen chooses: the value ramps (a perceptually even one by default, on a
// linear or a log scale), the colours that tell categories apart, and a palette file
// that gives a code (a rock type, a domain) its own colour.
#pragma once
#include <string>
#include <vector>

#include "loaders/load_error.h"

enum open_ramp_name {
    RAMP_EVEN = 0, // dark blue through teal and green to yellow, even in lightness steps
    RAMP_RAINBOW,  // blue, cyan, green, yellow, red
    RAMP_GREY,     // black to white
    RAMP_HEAT,     // black, red, yellow, white
};

struct open_ramp_choice {
    open_ramp_name name = RAMP_EVEN;
    bool log = false; // bands in equal steps of the logarithm (values above 0 only)
};

// Reads NAME, NAME,log or log (the default ramp on a log scale); false for anything else.
bool open_parse_ramp(const std::string &text, open_ramp_choice *out);
// The ramp's colour at t (0 to 1, clamped).
void open_ramp_rgb(open_ramp_name name, double t, float rgb[3]);

// Colours for categories, as many as the colour table keeps for them.
constexpr int OPEN_CATEGORY_COLOURS = 16;
// The k-th category colour (k from 0, taken modulo OPEN_CATEGORY_COLOURS).
void open_category_rgb(int k, float rgb[3]);

// A code's colour from a palette file.
struct open_code_colour {
    std::string code;
    float rgb[3];
};
// Reads a palette file: a line per code, "CODE R G B" with the channels from 0 to 1
// (or 0 to 255 when any of the line's is above 1), separated by blanks or commas; blank
// lines and lines that begin with # are passed over. Fails with the place of the first
// fault: a line without three channels, a channel that is not a number or is out of range.
bool open_load_palette(const std::string &path, std::vector<open_code_colour> *out,
                       load_error *error);
