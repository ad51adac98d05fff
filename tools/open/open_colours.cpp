// Ramps, category colours and palette files.
#include "tools/open/open_colours.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Turns values, category numbers and rock or domain codes into RGB channels from 0 to 1. A ramp
// choice is parsed from text into an index, and that index selects a row of the stop table to
// blend between. Category colours come straight from a fixed table, while palette colours are read
// from a file line by line and handed over once the whole file has parsed. The functions share
// constant tables and no changing state, so they can be called in any order.
struct stop {
    float rgb[3];
};

// Five stops a ramp, equally spaced; the even one steps lightness about evenly with
// a hue that turns from blue to yellow.
const stop ramps[][5] = {
    {{{0.27f, 0.00f, 0.33f}},
     {{0.23f, 0.32f, 0.55f}},
     {{0.13f, 0.57f, 0.55f}},
     {{0.37f, 0.79f, 0.38f}},
     {{0.99f, 0.91f, 0.14f}}},
    {{{0, 0, 1}}, {{0, 1, 1}}, {{0, 1, 0}}, {{1, 1, 0}}, {{1, 0, 0}}},
    {{{0.1f, 0.1f, 0.1f}},
     {{0.3f, 0.3f, 0.3f}},
     {{0.5f, 0.5f, 0.5f}},
     {{0.75f, 0.75f, 0.75f}},
     {{1, 1, 1}}},
    {{{0.15f, 0, 0}}, {{0.6f, 0.05f, 0}}, {{0.95f, 0.35f, 0}}, {{1, 0.8f, 0.1f}}, {{1, 1, 0.85f}}},
};

// The position of a name here is cast to open_ramp_name and then indexes ramps, so the enum and
// both tables must keep the same order.
const char *const ramp_names[] = {"even", "rainbow", "grey", "heat"};

// Sixteen colours of different hue and lightness.
const float category_colours[OPEN_CATEGORY_COLOURS][3] = {
    {0.90f, 0.12f, 0.12f}, {0.15f, 0.45f, 0.90f}, {0.20f, 0.72f, 0.22f}, {0.98f, 0.58f, 0.05f},
    {0.62f, 0.28f, 0.80f}, {0.05f, 0.78f, 0.78f}, {0.98f, 0.45f, 0.75f}, {0.58f, 0.36f, 0.16f},
    {0.78f, 0.88f, 0.18f}, {0.30f, 0.22f, 0.55f}, {1.00f, 0.88f, 0.58f}, {0.10f, 0.40f, 0.35f},
    {0.60f, 0.60f, 0.95f}, {0.55f, 0.05f, 0.25f}, {0.75f, 0.75f, 0.75f}, {0.45f, 0.55f, 0.10f},
};

} // namespace

bool open_parse_ramp(const std::string &text, open_ramp_choice *out) {
    open_ramp_choice choice;
    std::string name = text;
    size_t comma = text.find(',');
    // A bare "log" is caught before the name lookup, where it would match no ramp, and keeps the
    // default ramp.
    if (text == "log") {
        choice.log = true;
        *out = choice;
        return true;
    }
    if (comma != std::string::npos) {
        if (text.substr(comma + 1) != "log") return false;
        choice.log = true;
        name = text.substr(0, comma);
    }
    for (size_t k = 0; k < sizeof ramp_names / sizeof *ramp_names; k++)
        if (name == ramp_names[k]) {
            choice.name = (open_ramp_name)k;
            *out = choice;
            return true;
        }
    return false;
}

void open_ramp_rgb(open_ramp_name name, double t, float rgb[3]) {
    t = std::fmax(0, std::fmin(1, t));
    if (!(t == t)) t = 0;
    const stop *s = ramps[name];
    // Five stops make four intervals: t = 0.6 gives at = 2.4, so k = 2 and f = 0.4, which is 60%
    // of stop 2 and 40% of stop 3.
    double at = t * 4;
    // The cap at 3 matters for t = 1, where k = 4 would read past the last stop; instead k = 3 and
    // f = 1 give stop 4 exactly.
    int k = (int)std::fmin(3, std::floor(at));
    double f = at - k;
    for (int c = 0; c < 3; c++)
        rgb[c] = (float)(s[k].rgb[c] * (1 - f) + s[k + 1].rgb[c] * f);
}

void open_category_rgb(int k, float rgb[3]) {
    // The remainder of a negative k is negative in C++, so the count is added before the second
    // modulo: -1 becomes 15.
    int i = ((k % OPEN_CATEGORY_COLOURS) + OPEN_CATEGORY_COLOURS) % OPEN_CATEGORY_COLOURS;
    for (int c = 0; c < 3; c++)
        rgb[c] = category_colours[i][c];
}

bool open_load_palette(const std::string &path, std::vector<open_code_colour> *out,
                       load_error *error) {
    out->clear();
    std::ifstream in(path);
    if (!in) return fail_load(error, path, 1, 1, "cannot read the palette file");
    std::string line;
    // Lines gather here, so a fault further down leaves out empty rather than half filled.
    std::vector<open_code_colour> read;
    for (int number = 1; std::getline(in, line); number++) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Fields and the column each starts at.
        std::vector<std::string> fields;
        std::vector<int> columns;
        for (size_t k = 0; k < line.size();) {
            // A run of separators counts as one, so "A, 1 0 0" has four fields and no field is
            // ever empty.
            if (line[k] == ' ' || line[k] == '\t' || line[k] == ',') {
                k++;
                continue;
            }
            size_t end = line.find_first_of(" \t,", k);
            if (end == std::string::npos) end = line.size();
            fields.push_back(line.substr(k, end - k));
            columns.push_back((int)k + 1);
            k = end;
        }
        if (fields.empty() || fields[0][0] == '#') continue;
        if (fields.size() != 4)
            return fail_load(error, path, number, 1,
                             "a palette line is CODE R G B; this one has " +
                                 std::to_string(fields.size()) + " fields");
        open_code_colour c;
        c.code = fields[0];
        bool bytes = false;
        for (int k = 0; k < 3; k++) {
            char *end;
            double v = std::strtod(fields[1 + k].c_str(), &end);
            if (*end != 0 || !std::isfinite(v) || v < 0 || v > 255)
                return fail_load(error, path, number, columns[1 + k],
                                 "colour channel \"" + fields[1 + k] +
                                     "\" is not a number from 0 to 1 (or 0 to 255)");
            c.rgb[k] = (float)v;
            bytes = bytes || v > 1;
        }
        // The scale is decided per line, after all three channels are read: "255 1 0" becomes 1,
        // 0.0039, 0, while "1 1 0" stays as it is.
        for (int k = 0; bytes && k < 3; k++)
            c.rgb[k] /= 255;
        read.push_back(c);
    }
    *out = std::move(read);
    return true;
}
