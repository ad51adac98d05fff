// orvshot: turns a recording (orv -s) into a PNG picture without a screen. It replays
// the recording with orv -r on a private X server, waits for the paint that follows the
// replay, and writes the window's pixels.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/orv_export_tool.h"
#include "export/orv_turntable.h"
#include "picture/orv_memory_picture.h"
#include "picture/orv_picture.h"
#include "tools/command_line.h"

namespace {

// orvshot's own option (the picture options have their shared ids).
enum shot_option_id {
    // These ids are tested in the same if chain in main as the shared PICTURE_ ids, so a new one
    // must differ from those too; on a clash the branch that stands first would take both options.
    SHOT_ORV = 1,
    SHOT_ORIGIN = 2,
    SHOT_TURNTABLE = 3,
    SHOT_FPS = 4,
    SHOT_WAIT = 5
};

const char synopsis[] =
    "Usage: orvshot RECORDING --output FILE.png [--size WxH] [--wait SECONDS] [--orv PATH]\n"
    "       orvshot RECORDING --output SCENE.glb|SCENE.html [--origin X,Y,Z] [--size WxH]\n"
    "       orvshot RECORDING --turntable N --output SPIN.png [--fps F] [--size WxH]\n"
    "Draws a recording made with orv -s and writes what the viewer's window shows as\n"
    "a PNG picture; prints the picture's path. Without $DISPLAY (or with --render\n"
    "memory) it is drawn in memory, else replayed by orv -r on an X server of its own\n"
    "(Xvfb); the turntable is always taken from the window. A .glb output\n"
    "is the scene as glTF binary, a .html output one page that shows it in a browser;\n"
    "neither needs an X server. With --turntable the output is an animated PNG of the\n"
    "scene turning a whole turn, as the viewer's automatic spin turns it.\n";

// The table: the picture's file and size, and the viewer.
command_line shot_command_line() {
    // The default texts in these rows, "12" for --fps and "60" for --wait, are repeated as the
    // starting values of fps and wait_seconds in main, so each pair has to be changed together.
    command_line line;
    line.tool = "orvshot";
    line.synopsis = synopsis;
    // The two nulls stand where orvdemo passes its azimuth and dip defaults; the camera options
    // are not asked for here.
    picture_option_rows(&line.options,
                        PICTURE_TAKES_OUTPUT | PICTURE_TAKES_SIZE | PICTURE_TAKES_RENDER, nullptr,
                        nullptr);
    line.options.push_back({SHOT_ORV, "--orv", 0, OPTION_TEXT, "PATH", 0, 0, nullptr,
                            "the viewer to use (default: the orv beside orvshot)"});
    line.options.push_back({SHOT_ORIGIN, "--origin", 0, OPTION_TEXT, "X,Y,Z", 0, 0, "0,0,0",
                            "the local origin the recording's coordinates are relative to;\n"
                            "a scene keeps true coordinates through it"});
    // The range starts at 1, which leaves 0 free in main to mean that no turntable was asked for.
    line.options.push_back({SHOT_TURNTABLE, "--turntable", 0, OPTION_NUMBER, "N", 1, 3600, nullptr,
                            "N frames of a whole turn of the azimuth, as an animated PNG"});
    line.options.push_back({SHOT_FPS, "--fps", 0, OPTION_NUMBER, "F", 1, 60, "12",
                            "frames a second of the turntable"});
    line.options.push_back({SHOT_WAIT, "--wait", 0, OPTION_NUMBER, "SECONDS", 0.1, 86400, "60",
                            "longest wait, from the window's start, for the paint\n"
                            "that follows the replay"});
    return line;
}

} // namespace

// Writes the picture; 0 on success, 1 for bad input or a failed picture, 2 for a bad
// command line.
int main(int argc, char **argv) {
    const char *output = nullptr, *recording = nullptr;
    std::string viewer = tool_default_viewer();
    int width = PICTURE_DEFAULT_WIDTH, height = PICTURE_DEFAULT_HEIGHT;
    // The origin is filled in while the options are read, but the size only after the loop, so
    // that --size counts wherever it stands on the command line.
    orv_export_options scene = orv_export_defaults();
    int turntable = 0, fps = 12;
    double wait_seconds = 60;
    picture_render render = RENDER_BY_DISPLAY;
    bool viewer_named = false;
    command_line line = shot_command_line();
    command_scan scan{argc, argv};
    command_item item;
    std::string problem;
    for (command_step step;
         (step = command_line_next(&line, &scan, &item, &problem)) != STEP_END;) {
        if (step == STEP_HELP || step == STEP_VERSION) return command_line_answer(&line, step);
        if (step == STEP_ERROR) return command_line_refuse(&line, problem);
        // A non-null recording marks that one was already given, so a second operand is refused
        // with both names instead of replacing the first.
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
        } else if (item.option->id == SHOT_ORV) {
            viewer = item.text;
            viewer_named = true;
        } else if (item.option->id == SHOT_ORIGIN) {
            if (!orv_export_read_origin(item.text, &scene))
                return command_line_refuse(
                    &line, command_line_bad_value(item.option, item.text, "three numbers X,Y,Z"));
        } else if (item.option->id == SHOT_TURNTABLE || item.option->id == SHOT_FPS) {
            // The row accepts any number in its range, so fractions are turned away here: 12.5 has
            // the floor 12 and is refused, while 12 equals its floor and the cast to int loses
            // nothing. The ranges in the two messages repeat those of the table rows.
            if (item.number != std::floor(item.number))
                return command_line_refuse(
                    &line, command_line_bad_value(item.option, item.text,
                                                  item.option->id == SHOT_FPS
                                                      ? "a whole number from 1 to 60"
                                                      : "a whole number from 1 to 3600"));
            (item.option->id == SHOT_TURNTABLE ? turntable : fps) = (int)item.number;
        } else if (item.option->id == SHOT_WAIT) {
            wait_seconds = item.number;
        } else if (item.option->id == PICTURE_RENDER) {
            if (!picture_read_render(item.text, &render))
                return command_line_refuse(
                    &line, command_line_bad_value(item.option, item.text, "memory or window"));
        }
    }
    // From here on both pointers are known to be set, which the calls below rely on.
    if (recording == nullptr || output == nullptr) {
        return command_line_refuse(&line, "a recording and --output FILE.png are needed");
    }
    // The turntable is tested before the output's kind, so with --turntable even an output named
    // .glb goes to the turntable code. It returns at once, and none of the checks further down are
    // made for it.
    if (turntable > 0)
        return orv_turntable_tool("orvshot", viewer.c_str(), recording, output, width, height,
                                  turntable, fps);
    // A scene output also leaves here, before the probe of the recording and the picture output
    // check, so its errors and exit status come from the export call alone.
    if (orv_export_wants(output)) {
        scene.width = width;
        scene.height = height;
        return orv_export_tool_recording("orvshot", recording, output, &scene);
    }
    // NOTE: the viewer waits five seconds before it reports a recording it cannot open;
    // the tool says so at once.
    struct stat info;
    // The file is opened only to learn whether it can be read, and errno gives the reason while it
    // is still fresh. The drawing code opens the recording again by its name.
    FILE *probe = std::fopen(recording, "rb");
    if (probe == nullptr) {
        std::fprintf(stderr, "%s: cannot read the recording: %s\n", recording,
                     std::strerror(errno));
        return 1;
    }
    std::fclose(probe);
    // The order matters: info is looked at only when stat has filled it. A directory can pass the
    // fopen above on Linux, so S_ISREG is needed to stop it. One whole record is enough, so a file
    // with a cut last record still goes on to be drawn.
    if (stat(recording, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < RECORD_BYTES) {
        std::fprintf(stderr, "%s: not a recording (it holds no whole %d-byte record)\n", recording,
                     RECORD_BYTES);
        return 1;
    }
    char why[1024];
    // Checked before anything is drawn, so an unusable output path fails at once and not after a
    // whole replay.
    if (!orv_picture_check_output(output, why, sizeof why)) {
        std::fprintf(stderr, "%s\n", why);
        return 1;
    }
    // Whether --orv was given is part of the choice, since the in-memory route runs
    // tool_default_renderer() and would leave the named viewer unused.
    if (picture_render_path(render, viewer_named) == RENDER_MEMORY) {
        // NOTE: orvrender plays the recording in the viewer's place; the picture is put in
        // place by the same rules and messages as the window's.
        orv_memory_picture *picture = orv_memory_picture_recording(
            tool_default_renderer().c_str(), recording, output, width, height);
        // The null test comes first, so finish is never called without a picture. The 1 stands
        // where orvdemo passes whether its scene was sent in full; here the recording is the whole
        // input and this tool sends nothing itself.
        if (picture == nullptr || !orv_memory_picture_finish(picture, 1)) {
            std::fprintf(stderr, "orvshot: %s\n", orv_picture_error());
            return 1;
        }
        std::printf("%s\n", output);
        return 0;
    }
    // Once this succeeds the session has to be ended on every path, which is why nothing returns
    // between here and orv_picture_end.
    orv_picture_session *session =
        orv_picture_replay(viewer.c_str(), recording, width, height, nullptr);
    if (session == nullptr) {
        std::fprintf(stderr, "orvshot: %s\n", orv_picture_error());
        return 1;
    }
    // Seconds become whole milliseconds, 2.5 giving 2500. The largest value the row allows, 86400,
    // gives 86400000, which fits an int; a higher limit in the table must keep that true. The
    // limit is set before the picture is taken, as that is the step it applies to.
    orv_picture_set_paint_limit(session, (int)(wait_seconds * 1000));
    int ok = orv_picture_take(session, output);
    // The message is copied before the session ends, so that nothing done while ending it can
    // replace the reason the picture failed. The result is tested only afterwards, which lets
    // success and failure share one orv_picture_end.
    std::string error = orv_picture_error();
    orv_picture_end(session);
    if (!ok) {
        std::fprintf(stderr, "orvshot: %s\n", error.c_str());
        return 1;
    }
    // The path is printed only after success and errors go to standard error, so a script can take
    // standard output as the picture's name.
    std::printf("%s\n", output);
    return 0;
}
