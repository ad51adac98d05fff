// orvrender: pictures without an X server. It plays a recording, or the command messages
// a parent writes to its standard input as it would to orv's, into the viewer's own
// logic and renderer on an off-screen OpenGL buffer, and writes the frame the viewer's
// window would show as a PNG picture. Driven as orv is (standard input and output), it
// answers the view query, and writes the picture when its input ends or a quit comes.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "generic/offscreen/orv_render.h"
#include "tools/command_line.h"

namespace {

const char synopsis[] =
    "Usage: orvrender [RECORDING] --output FILE.png [--size WxH]\n"
    "Draws a recording made with orv -s, or without RECORDING (or with -) the command\n"
    "messages on standard input as orv takes them, in memory with no X server, and\n"
    "writes what the viewer's window would show as a PNG picture; prints its path.\n"
    "View queries on standard input are answered on standard output, as orv answers them.\n";

// The table: the picture's file and size.
command_line render_command_line() {
    command_line line;
    line.tool = "orvrender";
    line.synopsis = synopsis;
    picture_option_rows(&line.options, PICTURE_TAKES_OUTPUT | PICTURE_TAKES_SIZE, nullptr, nullptr);
    return line;
}

} // namespace

// 0 when the picture was written, 1 for bad input or a failed picture, 2 for a bad
// command line.
int main(int argc, char **argv) {
    const char *output = nullptr, *recording = nullptr;
    int width = PICTURE_DEFAULT_WIDTH, height = PICTURE_DEFAULT_HEIGHT;
    command_line line = render_command_line();
    command_scan scan{argc, argv};
    command_item item;
    std::string problem;
    for (command_step step;
         (step = command_line_next(&line, &scan, &item, &problem)) != STEP_END;) {
        if (step == STEP_HELP || step == STEP_VERSION) return command_line_answer(&line, step);
        if (step == STEP_ERROR) return command_line_refuse(&line, problem);
        if (step == STEP_OPERAND) {
            if (recording != nullptr)
                return command_line_refuse(&line, std::string("one recording only (") + recording +
                                                      " and " + item.text + ")");
            recording = item.text;
        } else if (item.option->id == PICTURE_OUTPUT) {
            output = item.text;
        } else if (item.option->id == PICTURE_SIZE) {
            width = item.width;
            height = item.height;
        }
    }
    if (output == nullptr) return command_line_refuse(&line, "--output FILE.png is needed");
    if (!orv_render_check_output(output)) {
        std::fprintf(stderr, "orvrender: %s\n", orv_render_error());
        return 1;
    }
    bool from_input = recording == nullptr || std::strcmp(recording, "-") == 0;
    int ok = from_input ? orv_render_descriptor(STDIN_FILENO, STDOUT_FILENO, width, height, output)
                        : orv_render_recording(recording, width, height, output);
    if (!ok) {
        std::fprintf(stderr, "orvrender: %s\n", orv_render_error());
        return 1;
    }
    // NOTE: on standard error when driven through the pipes: standard output carries the
    // view query's answers, and a parent reads nothing else there.
    std::fprintf(from_input ? stderr : stdout, "%s\n", output);
    return 0;
}
