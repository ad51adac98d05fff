// orvshot: turns a recording (orv -s) into a PNG picture without a screen. It replays
// the recording with orv -r on a private X server, waits for the paint that follows the
// replay, and writes the window's pixels. An output ending in .glb or .html is a scene
// instead: the recording played into the viewer's logic, no window, written as a file
// anyone can open.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "export/orv_export_tool.h"
#include "export/orv_turntable.h"
#include "parent/orv_picture.h"
#include "tools/tool_options.h"

namespace {

const char usage[] =
    "Usage: orvshot RECORDING --output FILE.png [--size WxH] [--orv PATH]\n"
    "       orvshot RECORDING --output SCENE.glb|SCENE.html [--origin X,Y,Z] [--size WxH]\n"
    "       orvshot RECORDING --turntable N --output SPIN.png [--fps F] [--size WxH]\n"
    "Replays a recording made with orv -s on an X server of its own (Xvfb) and writes\n"
    "what the window shows as a PNG picture; prints the picture's path. A .glb output\n"
    "is the scene as glTF binary, a .html output one page that shows it in a browser;\n"
    "neither needs an X server. With --turntable the output is an animated PNG of the\n"
    "scene turning a whole turn, as the viewer's automatic spin turns it.\n"
    "\n"
    "  --output FILE      the picture or scene to write (replaced whole, never half-written)\n"
    "  --size WxH         window and picture size in pixels (default 800x600)\n"
    "  --origin X,Y,Z     the local origin the recording's coordinates are relative to;\n"
    "                     a scene keeps true coordinates through it (default 0,0,0)\n"
    "  --turntable N      N frames of a whole turn of the azimuth, 1 to 3600\n"
    "  --fps F            frames a second of the turntable, 1 to 60 (default 12)\n"
    "  --orv PATH         the viewer to use (default: the orv beside orvshot)\n"
    "  --help             this text\n"
    "  --version          the version\n";

// Reads a whole number from 1 to most; false when value is none or not one.
bool read_whole(const char *value, double most, double *out) {
    double v;
    if (value == nullptr || !tool_parse_number(value, &v) || v < 1 || v > most ||
        v != std::floor(v))
        return false;
    *out = v;
    return true;
}

int whole_error(const char *option, int most) {
    std::fprintf(stderr, "orvshot: %s wants a whole number from 1 to %d\n%s", option, most, usage);
    return 2;
}

} // namespace

// Writes the picture; 0 on success, 1 for bad input or a failed picture, 2 for a bad
// command line.
int main(int argc, char **argv) {
    const char *output = nullptr, *recording = nullptr;
    std::string viewer = tool_default_viewer();
    int width = 800, height = 600;
    orv_export_options scene = orv_export_defaults();
    double turntable = 0, fps = 12;
    for (int i = 1; i < argc; i++) {
        const char *value = nullptr;
        if (tool_answers_at_once("orvshot", argv[i], usage)) {
            return 0;
        } else if (tool_option(argc, argv, &i, "--output", &value)) {
            if (value == nullptr) return tool_usage_error("orvshot", argv[i], usage);
            output = value;
        } else if (tool_option(argc, argv, &i, "--size", &value)) {
            if (!tool_read_size("orvshot", value, &width, &height)) return 2;
        } else if (tool_option(argc, argv, &i, "--origin", &value)) {
            if (value == nullptr) return tool_usage_error("orvshot", argv[i], usage);
            if (!orv_export_read_origin(value, &scene)) {
                std::fprintf(stderr, "orvshot: --origin wants three numbers X,Y,Z, not '%s'\n%s",
                             value, usage);
                return 2;
            }
        } else if (tool_option(argc, argv, &i, "--turntable", &value)) {
            if (!read_whole(value, 3600, &turntable)) return whole_error("--turntable", 3600);
        } else if (tool_option(argc, argv, &i, "--fps", &value)) {
            if (!read_whole(value, 60, &fps)) return whole_error("--fps", 60);
        } else if (tool_option(argc, argv, &i, "--orv", &value)) {
            if (value == nullptr) return tool_usage_error("orvshot", argv[i], usage);
            viewer = value;
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            return tool_usage_error("orvshot", argv[i], usage);
        } else if (recording == nullptr) {
            recording = argv[i];
        } else {
            std::fprintf(stderr, "orvshot: one recording only (%s and %s)\n%s", recording, argv[i],
                         usage);
            return 2;
        }
    }
    if (recording == nullptr || output == nullptr) {
        std::fprintf(stderr, "orvshot: a recording and --output FILE.png are needed\n%s", usage);
        return 2;
    }
    if (turntable > 0)
        return orv_turntable_tool("orvshot", viewer.c_str(), recording, output, width, height,
                                  (int)turntable, (int)fps);
    if (orv_export_wants(output)) {
        scene.width = width;
        scene.height = height;
        return orv_export_tool_recording("orvshot", recording, output, &scene);
    }
    // NOTE: the viewer waits five seconds before it reports a recording it cannot open;
    // the tool says so at once.
    struct stat info;
    FILE *probe = std::fopen(recording, "rb");
    if (probe == nullptr) {
        std::fprintf(stderr, "%s: cannot read the recording: %s\n", recording,
                     std::strerror(errno));
        return 1;
    }
    std::fclose(probe);
    if (stat(recording, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < RECORD_BYTES) {
        std::fprintf(stderr, "%s: not a recording (it holds no whole %d-byte record)\n", recording,
                     RECORD_BYTES);
        return 1;
    }
    char why[1024];
    if (!orv_picture_check_output(output, why, sizeof why)) {
        std::fprintf(stderr, "%s\n", why);
        return 1;
    }
    orv_picture_session *session =
        orv_picture_replay(viewer.c_str(), recording, width, height, nullptr);
    if (session == nullptr) {
        std::fprintf(stderr, "orvshot: %s\n", orv_picture_error());
        return 1;
    }
    int ok = orv_picture_take(session, output);
    std::string error = orv_picture_error();
    orv_picture_end(session);
    if (!ok) {
        std::fprintf(stderr, "orvshot: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", output);
    return 0;
}
