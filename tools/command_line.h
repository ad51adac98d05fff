// The tools' command lines: one table of long options per tool (name, value kind, range,
// default and help line), read GNU style ("--name value", "--name=value", "--" ends the
// options, a lone "-" is a plain argument). The same table writes --help and every
// message about a bad option or value. The picture options (--output, --size, --azimuth,
// --dip, --zoom) are one shared set of rows with the same ranges everywhere.
#pragma once
#include <string>
#include <vector>

// What an option takes after its name.
enum option_value {
    OPTION_FLAG = 0,   // nothing: "--watch"
    OPTION_TEXT = 1,   // any text, checked by the tool if at all: "--orv PATH"
    OPTION_NUMBER = 2, // a finite number from low to high: "--dip DEG"
    OPTION_SIZE = 3,   // WxH, each side from 16 to 8192 pixels: "--size WxH"
};

// One row of a tool's table.
struct command_option {
    int id;                   // what the tool tells its options apart by
    const char *name;         // the long name with its dashes: "--size"
    char short_name;          // the one-letter form ('o' for "-o"), 0 for none
    option_value kind;        // what follows the name
    const char *value_name;   // the value in the help: "WxH", "FILE.png" (unused for flags)
    double low, high;         // OPTION_NUMBER: the range, ends included
    const char *default_text; // shown as "(default ...)" in the help; nullptr for none
    const char *help;         // the help line; '\n' starts another line under it
};

// A tool's whole command line.
struct command_line {
    const char *tool = "";                // "orvopen": the start of every message
    const char *synopsis = "";            // the help's text before the options (ends "\n")
    const char *closing = "";             // the help's text after them ("" for none)
    std::vector<command_option> options;  // --help and --version are added by the reader
    bool short_help = false;              // "-h" is --help as well
    bool dash_words_are_operands = false; // "-x" is a plain argument (orvdemo hands it to orv)
};

// What one step of the reading found.
enum command_step {
    STEP_END = 0,     // no argument is left
    STEP_OPTION = 1,  // an option of the table, with its value read
    STEP_OPERAND = 2, // a plain argument
    STEP_HELP = 3,    // --help: print command_line_help on standard output, status 0
    STEP_VERSION = 4, // --version: print the version line, status 0
    STEP_ERROR = 5,   // a bad option or value: the message is in why, status 2
};

// One step's finding.
struct command_item {
    const command_option *option = nullptr; // STEP_OPTION: its row
    const char *text = nullptr;             // the value as written, or the plain argument
    double number = 0;                      // OPTION_NUMBER: the value read
    int width = 0, height = 0;              // OPTION_SIZE: the sides read
};

// Where the reading stands in argv.
struct command_scan {
    int argc;
    char **argv;
    int next = 1;               // the argument read next
    bool options_ended = false; // "--" was seen: all that follows is plain
};

// Reads the next argument (with its value); on STEP_ERROR why says which option, what
// value and what it may be.
command_step command_line_next(const command_line *line, command_scan *scan, command_item *item,
                               std::string *why);
// The help text made from the table.
std::string command_line_help(const command_line *line);
// The message for a value the tool itself refused: "option '--up' wants y or z, not 'x'".
std::string command_line_bad_value(const command_option *option, const char *value,
                                   const char *wanted);
// Prints "tool: why" and the help on standard error; returns 2, the status to end with.
int command_line_refuse(const command_line *line, const std::string &why);
// Answers STEP_HELP and STEP_VERSION on standard output; returns 0, the status to end with.
int command_line_answer(const command_line *line, command_step step);

// The picture options' ids, the tools' own ids being below PICTURE_OPTIONS.
enum picture_option_id {
    PICTURE_OPTIONS = 1000,
    PICTURE_OUTPUT = 1001,
    PICTURE_SIZE = 1002,
    PICTURE_AZIMUTH = 1003,
    PICTURE_DIP = 1004,
    PICTURE_ZOOM = 1005,
    PICTURE_RENDER = 1006,
};
// Which picture options a tool takes (or-ed).
enum picture_option_set {
    PICTURE_TAKES_OUTPUT = 1,
    PICTURE_TAKES_SIZE = 2,
    PICTURE_TAKES_CAMERA = 4, // --azimuth, --dip, --zoom
    PICTURE_TAKES_RENDER = 8, // --render memory|window
};
// The window size every tool opens when --size is not given.
constexpr int PICTURE_DEFAULT_WIDTH = 800, PICTURE_DEFAULT_HEIGHT = 600;

// Adds the picture rows in takes to a tool's table; the camera's defaults (in degrees)
// are the tool's own, as its scene is framed.
void picture_option_rows(std::vector<command_option> *rows, int takes, const char *azimuth_default,
                         const char *dip_default);

// Where a picture is drawn: in memory (no X server, no window) or in the viewer's window
// (on $DISPLAY or a private Xvfb).
enum picture_render { RENDER_BY_DISPLAY = 0, RENDER_MEMORY = 1, RENDER_WINDOW = 2 };
// --render's value: "memory" or "window"; false for anything else.
bool picture_read_render(const char *text, picture_render *out);
// The path a run takes: as asked, else in the window when the run names a viewer of its
// own (--orv, options for orv), else in memory when $DISPLAY is unset or empty.
picture_render picture_render_path(picture_render asked, bool names_a_viewer);

// The orvrender beside the running tool ("orvrender" on the search path when it cannot be
// told).
std::string tool_default_renderer();
// The orv beside the running tool, the default of --orv ("orv" on the search path when it
// cannot be told).
std::string tool_default_viewer();
