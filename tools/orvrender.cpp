// orvrender: pictures without an X server. It plays a recording, or the command messages
// a parent writes to its standard input as it would to orv's, into the viewer's own
// logic and renderer on an off-screen OpenGL buffer, and writes the frame the viewer's
// window would show as a PNG picture. Driven as orv is (standard input and output), it
// answers the view query, and writes the picture when its input ends or a quit comes.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "generic/offscreen/orv_render.h"
#include "tools/tool_options.h"

namespace {

const char usage[] =
    "Usage: orvrender [RECORDING] --output FILE.png [--size WxH]\n"
    "Draws a recording made with orv -s, or without RECORDING (or with -) the command\n"
    "messages on standard input as orv takes them, in memory with no X server, and\n"
    "writes what the viewer's window would show as a PNG picture; prints its path.\n"
    "View queries on standard input are answered on standard output, as orv answers them.\n"
    "\n"
    "  --output FILE.png  the picture to write (replaced whole, never half-written)\n"
    "  --size WxH         picture size in pixels, as the viewer's window (default 800x600)\n"
    "  --help             this text\n"
    "  --version          the version\n";

} // namespace

// 0 when the picture was written, 1 for bad input or a failed picture, 2 for a bad
// command line.
int main(int argc, char **argv) {
    const char *output = nullptr, *recording = nullptr;
    int width = 800, height = 600;
    for (int i = 1; i < argc; i++) {
        const char *value = nullptr;
        if (tool_answers_at_once("orvrender", argv[i], usage)) {
            return 0;
        } else if (tool_option(argc, argv, &i, "--output", &value)) {
            if (value == nullptr) return tool_usage_error("orvrender", argv[i], usage);
            output = value;
        } else if (tool_option(argc, argv, &i, "--size", &value)) {
            if (!tool_read_size("orvrender", value, &width, &height)) return 2;
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            return tool_usage_error("orvrender", argv[i], usage);
        } else if (recording == nullptr) {
            recording = argv[i];
        } else {
            std::fprintf(stderr, "orvrender: one recording only (%s and %s)\n%s", recording,
                         argv[i], usage);
            return 2;
        }
    }
    if (output == nullptr) {
        std::fprintf(stderr, "orvrender: --output FILE.png is needed\n%s", usage);
        return 2;
    }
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
