// The command line of orvopen, GNU style: "--name value" and "--name=value", "--" ends
// the options, a lone "-" is not read (standard input holds no file here).
#include "tools/open/open_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char usage_text[] =
    "Usage: orvopen [OPTION]... FILE...\n"
    "Shows surfaces, drillholes, block models and points in the orv viewer, each kind in\n"
    "its own data group (Wireframes, Drillholes, Model Cells, Points, Axes/Grid).\n"
    "\n"
    "Files: .obj .ply .stl .off .dxf are surfaces (a PLY without faces is a point cloud);\n"
    "any other file is a table recognised from its header row: a collar (hole id, x, y, z),\n"
    "survey (hole id, depth, azimuth, dip), interval (hole id, from, to, values), block\n"
    "(x, y, z, sizes, values) or point table (x, y, z, values; also header-less XYZ).\n"
    "\n"
    "  --collar FILE, --survey FILE, --interval FILE, --blocks FILE, --points FILE\n"
    "                       take FILE as that kind of table\n"
    "  --column ROLE=NAME   find ROLE in column NAME; ROLE is one of hole, x, y, z,\n"
    "                       depth, azimuth, dip, from, to, size-x, size-y, size-z\n"
    "  --value NAME         colour drillholes, blocks and points by column NAME\n"
    "                       (default: the first numeric value column)\n"
    "  --cutoff V           show only blocks whose value is at or above V\n"
    "  --block-size DX,DY,DZ  one size for all blocks of tables without size columns\n"
    "  --dip-down-positive  survey dips are positive down (default: -90 is down)\n"
    "  --up y               surfaces are y-up; turn them z-up\n"
    "  --watch              reload a file when it changes (the camera stays)\n"
    "  -o, --output FILE.png  write a picture of the scene and end (no window needed)\n"
    "  --size WxH           window or picture size in pixels (default 900x700)\n"
    "  --azimuth DEG        view turned about the vertical, from north (default -28.6)\n"
    "  --dip DEG            line of sight from straight down (default 57.3)\n"
    "  --zoom F             closer by the factor F than the fit (default 1)\n"
    "  --print-view         print the fitted view in true coordinates\n"
    "  --orv PATH           the viewer to start (default: the orv beside orvopen)\n"
    "  --quiet              no progress messages\n"
    "  -h, --help           this text\n"
    "  --version            the version\n"
    "\n"
    "Exit status: the viewer's; 1 for a file that cannot be loaded; 2 for a bad command\n"
    "line.\n";

// Value of an option, from "--name=value" or the next argument.
bool take_value(int argc, const char *const *argv, int *i, const char *inline_value,
                const std::string &name, std::string *value, std::string *why) {
    if (inline_value) {
        *value = inline_value;
        return true;
    }
    if (*i + 1 >= argc) {
        *why = "option '" + name + "' needs a value";
        return false;
    }
    *value = argv[++*i];
    return true;
}

// A whole text as a finite number.
bool parse_double(const std::string &text, double *out) {
    if (text.empty()) return false;
    char *end;
    *out = std::strtod(text.c_str(), &end);
    return *end == 0 && std::isfinite(*out);
}

const struct {
    const char *name;
    table_role role;
} role_names[] = {
    {"hole", ROLE_HOLE},     {"x", ROLE_X},           {"y", ROLE_Y},
    {"z", ROLE_Z},           {"depth", ROLE_DEPTH},   {"azimuth", ROLE_AZIMUTH},
    {"dip", ROLE_DIP},       {"from", ROLE_FROM},     {"to", ROLE_TO},
    {"size-x", ROLE_SIZE_X}, {"size-y", ROLE_SIZE_Y}, {"size-z", ROLE_SIZE_Z},
};

const struct {
    const char *option;
    table_kind kind;
} kind_options[] = {
    {"--collar", TABLE_COLLAR}, {"--survey", TABLE_SURVEY}, {"--interval", TABLE_INTERVAL},
    {"--blocks", TABLE_BLOCK},  {"--points", TABLE_POINT},
};

constexpr double DEGREE = M_PI / 180.0;

} // namespace

// The usage text above.
const char *open_usage() {
    return usage_text;
}

// Walks the arguments once; the first fault ends the parse.
open_parse_result open_parse(int argc, const char *const *argv, open_options *options,
                             std::string *why) {
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            options->files.push_back({arg, TABLE_UNKNOWN});
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        std::string name = arg;
        const char *inline_value = nullptr;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inline_value = argv[i] + equals + 1;
        }
        std::string value;
        auto flag = [&](bool *cell) {
            if (inline_value) {
                *why = "option '" + name + "' takes no value";
                return false;
            }
            *cell = true;
            return true;
        };
        auto valued = [&]() { return take_value(argc, argv, &i, inline_value, name, &value, why); };
        bool kind_done = false;
        for (const auto &k : kind_options) {
            if (name != k.option) continue;
            if (!valued()) return OPEN_USAGE;
            options->files.push_back({value, k.kind});
            kind_done = true;
        }
        if (kind_done) continue;
        if (name == "--help" || name == "-h") {
            return OPEN_HELP;
        } else if (name == "--version") {
            return OPEN_VERSION;
        } else if (name == "--watch") {
            if (!flag(&options->watch)) return OPEN_USAGE;
        } else if (name == "--quiet") {
            if (!flag(&options->quiet)) return OPEN_USAGE;
        } else if (name == "--print-view") {
            if (!flag(&options->print_view)) return OPEN_USAGE;
        } else if (name == "--dip-down-positive") {
            bool on = false;
            if (!flag(&on)) return OPEN_USAGE;
            options->table.dip = DIP_POSITIVE_DOWN;
        } else if (name == "--column") {
            if (!valued()) return OPEN_USAGE;
            size_t eq = value.find('=');
            bool found = false;
            if (eq != std::string::npos && eq + 1 < value.size()) {
                std::string role = value.substr(0, eq);
                for (const auto &r : role_names)
                    if (role == r.name) {
                        options->table.column[r.role] = value.substr(eq + 1);
                        found = true;
                    }
            }
            if (!found) {
                *why = "option '--column' wants ROLE=NAME with a ROLE from the list, not '" +
                       value + "'";
                return OPEN_USAGE;
            }
        } else if (name == "--value") {
            if (!valued()) return OPEN_USAGE;
            options->value = value;
        } else if (name == "--cutoff") {
            if (!valued()) return OPEN_USAGE;
            if (!parse_double(value, &options->cutoff)) {
                *why = "option '--cutoff' wants a number, not '" + value + "'";
                return OPEN_USAGE;
            }
            options->cutoff_set = true;
        } else if (name == "--block-size") {
            if (!valued()) return OPEN_USAGE;
            std::string parts[3];
            size_t a = value.find(','), b = a == std::string::npos ? a : value.find(',', a + 1);
            bool ok = b != std::string::npos;
            if (ok) {
                parts[0] = value.substr(0, a);
                parts[1] = value.substr(a + 1, b - a - 1);
                parts[2] = value.substr(b + 1);
                for (int k = 0; k < 3; k++)
                    ok = ok && parse_double(parts[k], &options->table.block_size[k]) &&
                         options->table.block_size[k] > 0;
            }
            if (!ok) {
                *why = "option '--block-size' wants three sizes above 0 as DX,DY,DZ, not '" +
                       value + "'";
                return OPEN_USAGE;
            }
        } else if (name == "--up") {
            if (!valued()) return OPEN_USAGE;
            if (value != "y" && value != "z") {
                *why = "option '--up' wants y or z, not '" + value + "'";
                return OPEN_USAGE;
            }
            options->y_up = value == "y";
        } else if (name == "--output" || name == "-o") {
            if (!valued()) return OPEN_USAGE;
            options->output = value;
        } else if (name == "--size") {
            if (!valued()) return OPEN_USAGE;
            int w = 0, h = 0;
            char extra;
            if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 16 || h < 16 ||
                w > 8192 || h > 8192) {
                *why = "option '--size' wants WIDTHxHEIGHT from 16 to 8192 pixels, not '" + value +
                       "'";
                return OPEN_USAGE;
            }
            options->width = w;
            options->height = h;
        } else if (name == "--azimuth" || name == "--dip" || name == "--zoom") {
            if (!valued()) return OPEN_USAGE;
            double v;
            if (!parse_double(value, &v) || (name == "--zoom" && !(v > 0))) {
                *why = "option '" + name + "' wants a number" +
                       (name == "--zoom" ? std::string(" above 0") : std::string("")) + ", not '" +
                       value + "'";
                return OPEN_USAGE;
            }
            if (name == "--azimuth") options->azimuth = (float)(v * DEGREE);
            if (name == "--dip") options->dip = (float)(v * DEGREE);
            if (name == "--zoom") options->zoom = (float)v;
        } else if (name == "--orv") {
            if (!valued()) return OPEN_USAGE;
            options->viewer = value;
        } else {
            *why = "unknown option '" + name + "'";
            return OPEN_USAGE;
        }
    }
    if (options->files.empty()) {
        *why = "no file to open";
        return OPEN_USAGE;
    }
    return OPEN_RUN;
}
