// The tools' command-line reader and the help and messages it makes from a tool's table.
#include "tools/command_line.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generic/viewer/version.h" // ORV_VERSION, which --version prints

namespace {

// The sides --size takes, in pixels.
constexpr long SIZE_LOW = 16, SIZE_HIGH = 8192;
// The help's options start their text in this column.
constexpr size_t HELP_COLUMN = 26;
// and keep within this many columns.
constexpr size_t HELP_WIDTH = 80;

const command_option help_row = {-1, "--help", 0,       OPTION_FLAG,         nullptr,
                                 0,  0,        nullptr, "this text, and end"};
const command_option version_row = {-2, "--version", 0,       OPTION_FLAG,           nullptr,
                                    0,  0,           nullptr, "the version, and end"};

// A number as the help and the messages write it: "0.01", "-90", "1e+09".
std::string number_text(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// What an option's value may be, for the message about a bad one.
std::string wanted(const command_option *o) {
    if (o->kind == OPTION_SIZE)
        return "WxH from " + std::to_string(SIZE_LOW) + "x" + std::to_string(SIZE_LOW) + " to " +
               std::to_string(SIZE_HIGH) + "x" + std::to_string(SIZE_HIGH);
    if (std::isinf(o->low) && std::isinf(o->high)) return "a number";
    if (std::isinf(o->high)) return "a number from " + number_text(o->low) + " up";
    if (std::isinf(o->low)) return "a number up to " + number_text(o->high);
    return "a number from " + number_text(o->low) + " to " + number_text(o->high);
}

// A whole text as a finite number.
bool read_number(const char *text, double *out) {
    if (*text == 0) return false;
    char *end;
    double v = std::strtod(text, &end);
    if (*end != 0 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// One side of "WxH": decimal digits only, from SIZE_LOW to SIZE_HIGH.
bool read_side(const char *from, const char *to, int *out) {
    if (from == to || to - from > 5) return false;
    long v = 0;
    for (const char *c = from; c < to; c++) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
    }
    if (v < SIZE_LOW || v > SIZE_HIGH) return false;
    *out = (int)v;
    return true;
}

// "WxH" (or "WXH") into width and height.
bool read_size(const char *text, int *width, int *height) {
    const char *x = text;
    while (*x != 0 && *x != 'x' && *x != 'X')
        x++;
    if (*x == 0) return false;
    return read_side(text, x, width) && read_side(x + 1, x + std::strlen(x), height);
}

// The row named by word (its name part only), or nullptr.
const command_option *find_row(const command_line *line, const std::string &word) {
    if (word == help_row.name || (line->short_help && word == "-h")) return &help_row;
    if (word == version_row.name) return &version_row;
    for (const command_option &o : line->options) {
        if (word == o.name) return &o;
        if (o.short_name != 0 && word.size() == 2 && word[0] == '-' && word[1] == o.short_name)
            return &o;
    }
    return nullptr;
}

// Reads value into item as the row's kind asks; false with the message in why.
bool read_value(const command_option *o, const char *value, command_item *item, std::string *why) {
    item->text = value;
    bool ok = true;
    if (o->kind == OPTION_NUMBER)
        ok = read_number(value, &item->number) && item->number >= o->low && item->number <= o->high;
    else if (o->kind == OPTION_SIZE)
        ok = read_size(value, &item->width, &item->height);
    if (!ok) *why = command_line_bad_value(o, value, wanted(o).c_str());
    return ok;
}

// The help's line for one row, with its help text and default.
void help_lines(const command_option *o, std::string *out) {
    std::string left = "  ";
    left += o->short_name != 0 ? std::string("-") + o->short_name + ", " : std::string("    ");
    left += o->name;
    if (o->kind != OPTION_FLAG) left += std::string(" ") + o->value_name;
    std::string text = o->help;
    if (o->default_text != nullptr) {
        std::string fall = std::string("(default ") + o->default_text + ")";
        size_t last = text.rfind('\n');
        size_t used = text.size() - (last == std::string::npos ? 0 : last + 1);
        text += (HELP_COLUMN + used + 1 + fall.size() > HELP_WIDTH ? "\n" : " ") + fall;
    }
    if (left.size() + 2 > HELP_COLUMN) {
        *out += left + "\n";
        left.clear();
    }
    left.resize(HELP_COLUMN, ' ');
    size_t start = 0;
    while (start <= text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        *out += left + text.substr(start, stop - start) + "\n";
        left.assign(HELP_COLUMN, ' ');
        start = stop + 1;
    }
}

} // namespace

// Each call takes one argument, or two when an option's value follows it.
command_step command_line_next(const command_line *line, command_scan *scan, command_item *item,
                               std::string *why) {
    *item = command_item();
    if (scan->next >= scan->argc) return STEP_END;
    const char *arg = scan->argv[scan->next++];
    bool dashed = arg[0] == '-' && arg[1] != 0;
    if (!scan->options_ended && std::strcmp(arg, "--") == 0) {
        scan->options_ended = true;
        return command_line_next(line, scan, item, why);
    }
    if (scan->options_ended || !dashed) {
        item->text = arg;
        return STEP_OPERAND;
    }
    std::string word = arg;
    const char *inline_value = nullptr;
    size_t equals = word.find('=');
    if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        word.resize(equals);
        inline_value = arg + equals + 1;
    }
    const command_option *o = find_row(line, word);
    if (o == nullptr) {
        if (line->dash_words_are_operands && arg[1] != '-') {
            item->text = arg;
            return STEP_OPERAND;
        }
        *why = "unknown option '" + word + "'";
        return STEP_ERROR;
    }
    if (o->kind == OPTION_FLAG) {
        if (inline_value != nullptr) {
            *why = "option '" + word + "' takes no value";
            return STEP_ERROR;
        }
        if (o == &help_row) return STEP_HELP;
        if (o == &version_row) return STEP_VERSION;
        item->option = o;
        return STEP_OPTION;
    }
    const char *value = inline_value;
    if (value == nullptr) {
        if (scan->next >= scan->argc) {
            *why = "option '" + word + "' needs a value";
            return STEP_ERROR;
        }
        value = scan->argv[scan->next++];
    }
    item->option = o;
    return read_value(o, value, item, why) ? STEP_OPTION : STEP_ERROR;
}

// The synopsis, a line per option (--help and --version last), the closing text.
std::string command_line_help(const command_line *line) {
    std::string out = line->synopsis;
    out += "\n";
    for (const command_option &o : line->options)
        help_lines(&o, &out);
    command_option help = help_row;
    if (line->short_help) help.short_name = 'h';
    help_lines(&help, &out);
    help_lines(&version_row, &out);
    if (line->closing[0] != 0) out += std::string("\n") + line->closing;
    return out;
}

// The one form of every bad-value message, the reader's own and the tools'.
std::string command_line_bad_value(const command_option *option, const char *value,
                                   const char *wanted) {
    return std::string("option '") + option->name + "' wants " + wanted + ", not '" + value + "'";
}

// The message, then what the command line may be.
int command_line_refuse(const command_line *line, const std::string &why) {
    std::fprintf(stderr, "%s: %s\n%s", line->tool, why.c_str(), command_line_help(line).c_str());
    return 2;
}

// --help or --version, on standard output.
int command_line_answer(const command_line *line, command_step step) {
    if (step == STEP_HELP)
        std::fputs(command_line_help(line).c_str(), stdout);
    else
        std::printf("%s %s\n", line->tool, ORV_VERSION);
    return 0;
}

// One set of rows for every tool that draws a picture: the same names, ranges and help.
void picture_option_rows(std::vector<command_option> *rows, int takes, const char *azimuth_default,
                         const char *dip_default) {
    if (takes & PICTURE_TAKES_OUTPUT)
        rows->push_back({PICTURE_OUTPUT, "--output", 'o', OPTION_TEXT, "FILE.png", 0, 0, nullptr,
                         "write a PNG picture of the window and end (no display\n"
                         "needed; the file appears whole or not at all; a link\n"
                         "is written through, a device, FIFO or read-only file\n"
                         "is refused)"});
    if (takes & PICTURE_TAKES_RENDER)
        rows->push_back({PICTURE_RENDER, "--render", 0, OPTION_TEXT, "memory|window", 0, 0, nullptr,
                         "draw the picture in memory (no X server) or in the\n"
                         "viewer's window (on $DISPLAY or a private Xvfb);\n"
                         "default: memory when $DISPLAY is unset and no\n"
                         "viewer is named"});
    static const std::string size_default =
        std::to_string(PICTURE_DEFAULT_WIDTH) + "x" + std::to_string(PICTURE_DEFAULT_HEIGHT);
    if (takes & PICTURE_TAKES_SIZE)
        rows->push_back({PICTURE_SIZE, "--size", 0, OPTION_SIZE, "WxH", 0, 0, size_default.c_str(),
                         "window and picture size in pixels, 16 to 8192 a side"});
    if (takes & PICTURE_TAKES_CAMERA) {
        rows->push_back({PICTURE_AZIMUTH, "--azimuth", 0, OPTION_NUMBER, "DEG", -HUGE_VAL, HUGE_VAL,
                         azimuth_default, "turn of the view about the vertical, from north"});
        rows->push_back({PICTURE_DIP, "--dip", 0, OPTION_NUMBER, "DEG", -90, 90, dip_default,
                         "tilt of the view from plan, -90 to 90: 0 looks\n"
                         "straight down, 90 along the horizon"});
        rows->push_back({PICTURE_ZOOM, "--zoom", 0, OPTION_NUMBER, "F", 0.01, 100, "1",
                         "closer than the fitted view by this factor, 0.01\nto 100"});
    }
}

bool picture_read_render(const char *text, picture_render *out) {
    if (std::strcmp(text, "memory") == 0) {
        *out = RENDER_MEMORY;
    } else if (std::strcmp(text, "window") == 0) {
        *out = RENDER_WINDOW;
    } else {
        return false;
    }
    return true;
}

picture_render picture_render_path(picture_render asked, bool names_a_viewer) {
    if (asked != RENDER_BY_DISPLAY) return asked;
    if (names_a_viewer) return RENDER_WINDOW;
    const char *display = std::getenv("DISPLAY");
    return display == nullptr || display[0] == 0 ? RENDER_MEMORY : RENDER_WINDOW;
}

namespace {

// The program name beside the running tool, from /proc/self/exe.
std::string beside_tool(const char *name) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    self[n] = 0;
    std::string path(self);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

} // namespace

std::string tool_default_renderer() {
    return beside_tool("orvrender");
}

// From /proc/self/exe: the folder the tool was started from.
std::string tool_default_viewer() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "orv";
    self[n] = 0;
    std::string path(self);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "orv" : path.substr(0, slash + 1) + "orv";
}
