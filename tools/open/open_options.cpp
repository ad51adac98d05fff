// The command line of orvopen as rows of the tools' option table: the kinds that name a
// file's table, the columns, the value and cutoff, the up axis, watching, and the
// shared picture options.
#include "tools/open/open_options.h"

#include "export/orv_export.h"

#include <cmath>
#include <cstdlib>

#include "tools/command_line.h"
#include "tools/open/open_keys.h"

namespace {

// orvopen's own options (the picture options have their shared ids).
enum open_option_id {
    // These ids meet the shared picture ids in the one switch of take_option, so the two sets must
    // stay apart. The compiler refuses a clash between two cases, but not one with the five file
    // kinds, which are matched before the switch.
    OPEN_COLLAR = 1,
    OPEN_SURVEY,
    OPEN_INTERVAL,
    OPEN_BLOCKS,
    OPEN_POINTS,
    OPEN_COLUMN,
    OPEN_VALUE,
    OPEN_CUTOFF,
    OPEN_BLOCK_SIZE,
    OPEN_SEPARATOR,
    OPEN_DIP_DOWN_POSITIVE,
    OPEN_UP,
    OPEN_WATCH,
    OPEN_PRINT_VIEW,
    OPEN_ORV,
    OPEN_QUIET,
    OPEN_STRIDE,
    OPEN_NO_ANSWERS,
    OPEN_RAMP,
    OPEN_PALETTE,
    OPEN_BANDS,
    OPEN_Z,
};

const char synopsis[] =
    "Usage: orvopen [OPTION]... FILE...\n"
    "Shows surfaces, drillholes, block models, points and strings in the orv viewer, each\n"
    "kind in its own data group (Wireframes, Drillholes, Model Cells, Points, Strings,\n"
    "Axes/Grid).\n"
    "\n"
    "Files: .obj .ply .stl .off are surfaces (a PLY without faces is a point cloud); .dxf\n"
    "drawings give lines and polylines as strings, 3-D faces and polyface meshes as\n"
    "surfaces; Surpac .str string files give strings, .dtm DTMs surfaces; GOCAD .ts, .pl\n"
    "and .vs files give surfaces, strings and points. Elevation grids (.tif .asc and the\n"
    "other rasters GDAL reads) are surfaces coloured by elevation; .las files are point\n"
    "clouds; .omf files give their point sets, line sets, surfaces and block grids. Any\n"
    "other file is a table recognised from its header row: a collar (hole id, x, y, z),\n"
    "survey (hole id, depth, azimuth, dip), interval (hole id, from, to, values), block\n"
    "(x, y, z, sizes, values) or point table (x, y, z, values; also header-less XYZ).\n";

// Ends at "Keys:" because open_command_line puts the text of open_key_help() right behind it, then
// a blank line and the closing text.
const char answers_text[] =
    "In the window, a click on a block, a drillhole, a point or a surface shows what it is\n"
    "and its values beside it and prints the same as one line on standard output; a click\n"
    "on nothing clears it. Keys:\n";

const char closing[] =
    "--output SCENE.glb or SCENE.html writes the scene itself, in true coordinates, as\n"
    "glTF binary or as one web page that shows it, with no viewer (nor --print-view).\n"
    "\n"
    "Exit status: the viewer's; 1 for a file that cannot be loaded; 2 for a bad command\n"
    "line.\n";

// The kind each file option gives its file.
const struct {
    // take_option searches these rows before its switch, so a new file kind needs a row here and
    // one in the option table, but no case of its own.
    int id;
    table_kind kind;
} kind_options[] = {
    {OPEN_COLLAR, TABLE_COLLAR}, {OPEN_SURVEY, TABLE_SURVEY}, {OPEN_INTERVAL, TABLE_INTERVAL},
    {OPEN_BLOCKS, TABLE_BLOCK},  {OPEN_POINTS, TABLE_POINT},
};

// read_column compares these names exactly, capitals included. The help of --column repeats the
// list by hand, so a role added here must be added there too.
const struct {
    const char *name;
    table_role role;
} role_names[] = {
    {"hole", ROLE_HOLE},     {"x", ROLE_X},           {"y", ROLE_Y},
    {"z", ROLE_Z},           {"depth", ROLE_DEPTH},   {"azimuth", ROLE_AZIMUTH},
    {"dip", ROLE_DIP},       {"from", ROLE_FROM},     {"to", ROLE_TO},
    {"size-x", ROLE_SIZE_X}, {"size-y", ROLE_SIZE_Y}, {"size-z", ROLE_SIZE_Z},
};

// Angles are given in degrees on the command line and kept in radians in open_options; take_option
// converts them with this factor.
constexpr double DEGREE = M_PI / 180.0;

// The table, made once.
const command_line *open_command_line() {
    static command_line line;
    // Filled rows are the sign that the table is made, so later calls return the same object. The
    // pointer stays good for the whole run because the table is static.
    if (!line.options.empty()) return &line;
    line.tool = "orvopen";
    line.synopsis = synopsis;
    // Static, since line.closing is set from its c_str(): a local string would be gone when the
    // function returns.
    static const std::string closing_text =
        std::string(answers_text) + open_key_help() + "\n" + closing;
    line.closing = closing_text.c_str();
    line.short_help = true;
    // An infinite bound on both sides leaves a number option without a limit of its own, as
    // --cutoff and --z need; negative values are meaningful for both.
    const double any = HUGE_VAL;
    // The two numbers in a row are the lowest and highest value of a number option; text and flag
    // rows leave them at 0. Rows are matched by id, so their order need not follow the enum.
    line.options = {
        {OPEN_COLLAR, "--collar", 0, OPTION_TEXT, "FILE", 0, 0, nullptr,
         "take FILE as a collar table"},
        {OPEN_SURVEY, "--survey", 0, OPTION_TEXT, "FILE", 0, 0, nullptr,
         "take FILE as a survey table"},
        {OPEN_INTERVAL, "--interval", 0, OPTION_TEXT, "FILE", 0, 0, nullptr,
         "take FILE as an interval table"},
        {OPEN_BLOCKS, "--blocks", 0, OPTION_TEXT, "FILE", 0, 0, nullptr,
         "take FILE as a block table"},
        {OPEN_POINTS, "--points", 0, OPTION_TEXT, "FILE", 0, 0, nullptr,
         "take FILE as a point table"},
        {OPEN_COLUMN, "--column", 0, OPTION_TEXT, "ROLE=NAME", 0, 0, nullptr,
         "find ROLE in column NAME; ROLE is one of hole, x, y,\n"
         "z, depth, azimuth, dip, from, to, size-x, size-y, size-z"},
        {OPEN_VALUE, "--value", 0, OPTION_TEXT, "NAME", 0, 0, nullptr,
         "colour drillholes, blocks and points by column NAME\n"
         "(default: the first that is no id, coordinate, normal\n"
         "or count)"},
        {OPEN_RAMP, "--ramp", 0, OPTION_TEXT, "NAME[,log]", 0, 0, nullptr,
         "colour values on ramp NAME: even (the default, even\n"
         "steps of lightness), rainbow, grey or heat; ,log (or\n"
         "log alone) bands the logarithm, for grades"},
        {OPEN_PALETTE, "--palette", 0, OPTION_TEXT, "FILE", 0, 0, nullptr,
         "colours of category codes, a line each: CODE R G B"},
        {OPEN_CUTOFF, "--cutoff", 0, OPTION_NUMBER, "V", -any, any, nullptr,
         "show only blocks whose value is at or above V"},
        {OPEN_BANDS, "--bands", 0, OPTION_TEXT, "C1,C2,...", 0, 0, nullptr,
         "colour values in bands cut at these rising values\n"
         "(default: equal bands, or quantiles for skewed values)"},
        {OPEN_Z, "--z", 0, OPTION_NUMBER, "Z", -any, any, nullptr,
         "show point tables of x and y without z at height Z"},
        {OPEN_BLOCK_SIZE, "--block-size", 0, OPTION_TEXT, "DX,DY,DZ", 0, 0, nullptr,
         "one size for all blocks of tables without size columns"},
        {OPEN_SEPARATOR, "--separator", 0, OPTION_TEXT, "SEP", 0, 0, nullptr,
         "split table fields at SEP: comma, tab, semicolon or\n"
         "whitespace (default: guessed from the first row)"},
        {OPEN_DIP_DOWN_POSITIVE, "--dip-down-positive", 0, OPTION_FLAG, nullptr, 0, 0, nullptr,
         "survey dips are positive down (default: -90 is down)"},
        {OPEN_UP, "--up", 0, OPTION_TEXT, "y", 0, 0, nullptr,
         "surfaces are y-up: turn them z-up (z: as they are)"},
        {OPEN_WATCH, "--watch", 0, OPTION_FLAG, nullptr, 0, 0, nullptr,
         "reload a file when it changes (the camera stays)"},
        {OPEN_STRIDE, "--stride", 0, OPTION_NUMBER, "N", 1, 100000, nullptr,
         "draw elevation grids from every N-th row and column\n"
         "(default: 1, or what keeps them within 4 million cells)"},
    };
    // The last two texts are the camera defaults of open_options in degrees: azimuth -0.5 radians
    // is about -28.6 and dip 1.0 radian about 57.3. Change them together with the struct. Each
    // picture option asked for here also needs its case in take_option, which accepts an id
    // without a case and does nothing.
    picture_option_rows(&line.options,
                        PICTURE_TAKES_OUTPUT | PICTURE_TAKES_SIZE | PICTURE_TAKES_CAMERA |
                            PICTURE_TAKES_RENDER,
                        "-28.6", "57.3");
    line.options.insert(
        line.options.end(),
        {
            {OPEN_PRINT_VIEW, "--print-view", 0, OPTION_FLAG, nullptr, 0, 0, nullptr,
             "print the fitted view in true coordinates"},
            {OPEN_ORV, "--orv", 0, OPTION_TEXT, "PATH", 0, 0, nullptr,
             "the viewer to start (default: the orv beside orvopen)"},
            {OPEN_QUIET, "--quiet", 0, OPTION_FLAG, nullptr, 0, 0, nullptr, "no progress messages"},
            {OPEN_NO_ANSWERS, "--no-answers", 0, OPTION_FLAG, nullptr, 0, 0, nullptr,
             "do not answer clicks and keys in the window"},
        });
    return &line;
}

// A whole text as a number above 0.
bool read_positive(const std::string &text, double *out) {
    if (text.empty()) return false;
    char *end;
    double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so anything but the terminating zero
    // there means trailing text: "10m" is refused, "10" is read. Infinity and NaN parse as numbers
    // and are turned away by isfinite.
    if (*end != 0 || !std::isfinite(v) || !(v > 0)) return false;
    *out = v;
    // The result is written only on success; a refused text leaves *out as it was.
    return true;
}

// Reads --column's ROLE=NAME into the table options; false when ROLE is none of ours.
bool read_column(const std::string &value, table_options *table) {
    size_t eq = value.find('=');
    // A column name must follow the sign, so "x=" is refused as well as a text without any "=". An
    // empty role, as in "=EAST", passes here and fails in the search below.
    if (eq == std::string::npos || eq + 1 >= value.size()) return false;
    std::string role = value.substr(0, eq);
    for (const auto &r : role_names)
        if (role == r.name) {
            // Only the first "=" splits, so the column name may hold more of them: "x=E=1" looks
            // for x in column "E=1". Giving a role twice keeps the later name.
            table->column[r.role] = value.substr(eq + 1);
            return true;
        }
    return false;
}

// Reads --block-size's DX,DY,DZ; false unless it is three sizes above 0.
bool read_block_size(const std::string &value, double size[3]) {
    // Without a first comma, b takes over npos from a, so the one test of b below covers both a
    // missing first and a missing second comma.
    size_t a = value.find(','), b = a == std::string::npos ? a : value.find(',', a + 1);
    if (b == std::string::npos) return false;
    // The third part runs to the end of the text, so a fourth size needs no check of its own:
    // "10,10,5,2" leaves "5,2" as the last part, and read_positive refuses it at the comma.
    std::string parts[3] = {value.substr(0, a), value.substr(a + 1, b - a - 1),
                            value.substr(b + 1)};
    // The sizes are gathered here first so that a bad third one cannot leave the caller's array
    // half changed.
    double read[3];
    for (int k = 0; k < 3; k++)
        if (!read_positive(parts[k], &read[k])) return false;
    for (int k = 0; k < 3; k++)
        size[k] = read[k];
    return true;
}

// Reads --bands' C1,C2,...: finite numbers, each above the one before, at most 30.
bool read_bands(const std::string &value, std::vector<double> *cuts) {
    // Gathered apart from the result, so cuts given by an earlier --bands survive until the whole
    // new list has proved good.
    std::vector<double> read;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        // With no comma left, npos goes in as the length, and substr then takes all that remains.
        std::string part = value.substr(start, comma == std::string::npos ? comma : comma - start);
        char *end;
        double v = std::strtod(part.c_str(), &end);
        // The empty part needs its own test because strtod reads it as 0 with nothing left over:
        // "-1," would otherwise pass as the cuts -1 and 0. Equal neighbours are refused too, so
        // "1,2,2" fails at its third value.
        if (part.empty() || *end != 0 || !std::isfinite(v) || (!read.empty() && !(v > read.back())))
            return false;
        read.push_back(v);
        // The part after the last comma is read before the loop ends, so a trailing comma shows up
        // as an empty part and is refused.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // No lower check is needed, as the loop cannot end well without at least one number. Thirty
    // cuts pass, thirty-one do not.
    if (read.size() > 30) return false;
    *cuts = read;
    return true;
}

// Takes one option of the table into options; false with the message in why.
bool take_option(const command_item &item, open_options *options, std::string *why) {
    const command_option *o = item.option;
    // The text may be null, and a std::string must not be built from a null pointer; such an item
    // counts as an empty text here.
    std::string value = item.text != nullptr ? item.text : "";
    for (const auto &k : kind_options)
        if (o->id == k.id) {
            // A file option marks just its own FILE. It joins the same list as the plain operands,
            // so files keep their order on the command line.
            options->files.push_back({value, k.kind});
            return true;
        }
    // Cases that store a single setting overwrite it, so the last of several equal options counts.
    switch (o->id) {
    case OPEN_COLUMN:
        if (read_column(value, &options->table)) return true;
        *why = command_line_bad_value(o, item.text, "ROLE=NAME with a ROLE from the list");
        return false;
    case OPEN_VALUE:
        options->value = value;
        return true;
    case OPEN_CUTOFF:
        options->cutoff = item.number;
        // The separate flag tells a cutoff of 0 from no cutoff, since cutoff itself starts at 0.
        // The fixed z below is kept the same way.
        options->cutoff_set = true;
        return true;
    case OPEN_BANDS:
        if (read_bands(value, &options->bands)) return true;
        *why = command_line_bad_value(o, item.text, "1 to 30 rising numbers as C1,C2,...");
        return false;
    case OPEN_Z:
        options->table.fixed_z = item.number;
        options->table.fixed_z_set = true;
        return true;
    case OPEN_BLOCK_SIZE:
        if (read_block_size(value, options->table.block_size)) return true;
        *why = command_line_bad_value(o, item.text, "three sizes above 0 as DX,DY,DZ");
        return false;
    case OPEN_SEPARATOR:
        // The accepted words come from csv_separator_name, the same names the rest of the tools
        // use for these separators; the message below and the help spell them out by hand and must
        // agree with them.
        for (csv_separator sep : {CSV_COMMA, CSV_TAB, CSV_SEMICOLON, CSV_WHITESPACE})
            if (value == csv_separator_name(sep)) {
                options->table.separator = sep;
                return true;
            }
        *why = command_line_bad_value(o, item.text, "comma, tab, semicolon or whitespace");
        return false;
    case OPEN_DIP_DOWN_POSITIVE:
        options->table.dip = DIP_POSITIVE_DOWN;
        return true;
    case OPEN_UP:
        if (value != "y" && value != "z") {
            *why = command_line_bad_value(o, item.text, "y or z");
            return false;
        }
        // "z" is stored as well as "y", so a later --up z takes back an earlier --up y.
        options->y_up = value == "y";
        return true;
    case OPEN_WATCH:
        options->watch = true;
        return true;
    case OPEN_PRINT_VIEW:
        options->print_view = true;
        return true;
    case OPEN_ORV:
        options->viewer = value;
        return true;
    case OPEN_QUIET:
        options->quiet = true;
        return true;
    case OPEN_STRIDE:
        // The row in the option table carries the limits 1 and 100000, which keep the cast to int
        // in range; what is left to test here is that the number is whole. 2.5 fails because its
        // floor is 2.
        if (item.number != std::floor(item.number)) {
            *why = command_line_bad_value(o, item.text, "a whole number from 1 to 100000");
            return false;
        }
        options->table.grid_stride = (int)item.number;
        return true;
    case OPEN_NO_ANSWERS:
        options->answers = false;
        return true;
    case OPEN_RAMP:
        if (open_parse_ramp(value, &options->ramp)) return true;
        *why =
            command_line_bad_value(o, item.text, "even, rainbow, grey or heat, with ,log or not");
        return false;
    // Just the path is kept; reading the palette is not part of the parse, so a missing file is no
    // command line error here.
    case OPEN_PALETTE:
        options->palette = value;
        return true;
    case PICTURE_OUTPUT:
        options->output = value;
        return true;
    case PICTURE_SIZE:
        options->width = item.width;
        options->height = item.height;
        return true;
    case PICTURE_AZIMUTH:
        // NOTE: whole turns are the same view; taken off, an azimuth of any size stays
        // within the float the viewer takes (1e300 degrees would be infinite there).
        options->azimuth = (float)(std::fmod(item.number, 360.0) * DEGREE);
        return true;
    case PICTURE_DIP:
        // Measured from straight down, so 0 looks down and 90 degrees, about 1.571 radians, looks
        // level.
        options->dip = (float)(item.number * DEGREE);
        return true;
    case PICTURE_ZOOM:
        options->zoom = (float)item.number;
        return true;
    case PICTURE_RENDER:
        if (!picture_read_render(item.text, &options->render)) {
            *why = command_line_bad_value(o, item.text, "memory or window");
            return false;
        }
        return true;
    }
    // Reached by an id that has no case above; such an option is accepted without any effect.
    return true;
}

} // namespace

// The help made from the table.
const char *open_usage() {
    // Built at the first call and kept in a static string, so callers may hold the returned
    // pointer and must not free it.
    static std::string text = command_line_help(open_command_line());
    return text.c_str();
}

// Walks the arguments once; the first fault ends the parse.
open_parse_result open_parse(int argc, const char *const *argv, open_options *options,
                             std::string *why) {
    // The parse writes just the settings it meets and appends to files, so the caller hands in a
    // freshly made open_options to get the defaults for the rest.
    const command_line *line = open_command_line();
    // command_scan wants a char **, hence the cast, which only drops const from the type.
    command_scan scan{argc, const_cast<char **>(argv)};
    command_item item;
    for (;;) {
        switch (command_line_next(line, &scan, &item, why)) {
        case STEP_END:
            // Checks that involve more than one option wait for the end of the arguments, so the
            // order in which the options were given does not matter.
            if (options->files.empty()) {
                *why = "no file to open";
                return OPEN_USAGE;
            }
            // An empty band list means none were asked for, as read_bands never stores an empty
            // one.
            if (options->ramp.log && !options->bands.empty()) {
                *why = "--bands cuts the values themselves; it cannot go with a log ramp";
                return OPEN_USAGE;
            }
            // NOTE: the fitted view is the viewer's answer; a scene file is written with
            // no viewer (nor renderer) to ask.
            if (options->print_view && orv_export_wants(options->output.c_str())) {
                *why = "--print-view needs a viewer: it does not go with a scene's --output "
                       "(.glb, .html)";
                return OPEN_USAGE;
            }
            return OPEN_RUN;
        case STEP_OPERAND:
            // A plain operand carries no kind, which leaves the file to be recognised later.
            options->files.push_back({item.text, TABLE_UNKNOWN});
            break;
        case STEP_OPTION:
            // take_option has already put its message in why, so the parse can stop right away.
            if (!take_option(item, options, why)) return OPEN_USAGE;
            break;
        case STEP_HELP:
            // Help and version end the parse where they stand: they need no file, and arguments
            // behind them are not looked at. A fault before them still wins.
            return OPEN_HELP;
        case STEP_VERSION:
            return OPEN_VERSION;
        case STEP_ERROR:
            return OPEN_USAGE;
        }
    }
}
