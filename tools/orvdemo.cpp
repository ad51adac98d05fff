// orvdemo: a parent program that shows what orv is for. It starts orv, sends it the
// demo scene of an open pit, fits the view around it, and waits for the viewer to be
// closed; with --output it writes one picture instead, with --record it leaves a
// recording that orv -r plays without a parent.
#include <unistd.h>

#include <cerrno>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_link.h"
#include "parent/orv_output_file.h"
#include "export/orv_export_tool.h"
#include "picture/orv_memory_picture.h"
#include "picture/orv_picture.h"
#include "tools/demo_scene.h"
#include "tools/command_line.h"

namespace {

// orvdemo's own options (the picture options have their shared ids).
enum demo_option_id { DEMO_RECORD = 1, DEMO_SECONDS, DEMO_ORV };

const char synopsis[] =
    "Usage: orvdemo [OPTION]... [ORV OPTION]...\n"
    "Starts orv (by default the one beside orvdemo), sends it a demo scene of an open\n"
    "pit and waits until the viewer is closed. Options of one dash (but -o) go to orv.\n";

const char closing[] =
    "--output SCENE.glb or SCENE.html writes the demo's scene itself, in true\n"
    "coordinates, as glTF binary or as one web page that shows it, with no viewer.\n"
    "\n"
    "The exit status is orv's, 1 when the viewer could not be started or fed, 2 for a\n"
    "bad command line.\n";

// What the command line asks for.
struct demo_options {
    std::string viewer;
    const char *output = nullptr;
    const char *record = nullptr;
    int width = PICTURE_DEFAULT_WIDTH, height = PICTURE_DEFAULT_HEIGHT;
    double azimuth_deg = 0, dip_deg = 0, zoom = 1; // set from the demo's camera
    double seconds = -1;
    picture_render render = RENDER_BY_DISPLAY;
    bool viewer_named = false; // --orv was given
    std::vector<const char *> viewer_args;
};

// The table, with the camera's defaults as the demo frames its pit.
command_line demo_command_line(const demo_options &o) {
    static char azimuth[32], dip[32];
    std::snprintf(azimuth, sizeof azimuth, "%g", o.azimuth_deg);
    std::snprintf(dip, sizeof dip, "%g", o.dip_deg);
    command_line line;
    line.tool = "orvdemo";
    line.synopsis = synopsis;
    line.closing = closing;
    line.dash_words_are_operands = true;
    picture_option_rows(&line.options,
                        PICTURE_TAKES_OUTPUT | PICTURE_TAKES_SIZE | PICTURE_TAKES_CAMERA |
                            PICTURE_TAKES_RENDER,
                        azimuth, dip);
    line.options.insert(line.options.end(),
                        {
                            {DEMO_RECORD, "--record", 0, OPTION_TEXT, "FILE", 0, 0, nullptr,
                             "write a recording that orv -r FILE shows, and end"},
                            {DEMO_SECONDS, "--seconds", 0, OPTION_NUMBER, "N", 0, 1e9, nullptr,
                             "send the quit command after N seconds"},
                            {DEMO_ORV, "--orv", 0, OPTION_TEXT, "PATH", 0, 0, nullptr,
                             "the viewer to use (default: the orv beside orvdemo)"},
                        });
    return line;
}

// Reads the command line; -1 to go on, else the exit status.
int parse_command_line(int argc, char **argv, demo_options *o) {
    command_line line = demo_command_line(*o);
    command_scan scan{argc, argv};
    command_item item;
    std::string why;
    for (;;) {
        command_step step = command_line_next(&line, &scan, &item, &why);
        if (step == STEP_END) return -1;
        if (step == STEP_HELP || step == STEP_VERSION) return command_line_answer(&line, step);
        if (step == STEP_ERROR) return command_line_refuse(&line, why);
        if (step == STEP_OPERAND) {
            o->viewer_args.push_back(item.text);
            continue;
        }
        switch (item.option->id) {
        case PICTURE_OUTPUT:
            o->output = item.text;
            break;
        case PICTURE_SIZE:
            o->width = item.width;
            o->height = item.height;
            break;
        case PICTURE_AZIMUTH:
            // NOTE: whole turns are the same view; taken off, an azimuth of any size stays
            // within the float the viewer takes.
            o->azimuth_deg = std::fmod(item.number, 360.0);
            break;
        case PICTURE_DIP:
            o->dip_deg = item.number;
            break;
        case PICTURE_ZOOM:
            o->zoom = item.number;
            break;
        case PICTURE_RENDER:
            if (!picture_read_render(item.text, &o->render))
                return command_line_refuse(
                    &line, command_line_bad_value(item.option, item.text, "memory or window"));
            break;
        case DEMO_RECORD:
            o->record = item.text;
            break;
        case DEMO_SECONDS:
            o->seconds = item.number;
            break;
        case DEMO_ORV:
            o->viewer = item.text;
            o->viewer_named = true;
            break;
        }
    }
}

int send_scene(orv_link *link, const demo_options &o);

// The scene sent to a capture link and written as glTF binary or a web page, with the
// local origin the demo chose so that the file keeps true coordinates.
int run_scene(const demo_options &o) {
    orv_link *link = orv_export_capture();
    if (link == nullptr) {
        std::fprintf(stderr, "orvdemo: %s\n", orv_export_error());
        return 1;
    }
    demo_camera camera = {(float)(o.azimuth_deg * 3.14159265358979323846 / 180),
                          (float)(o.dip_deg * 3.14159265358979323846 / 180), (float)o.zoom};
    demo_summary summary;
    std::memset(&summary, 0, sizeof summary);
    demo_send_scene(link, &camera, o.width, o.height, &summary);
    orv_export_options options = orv_export_defaults();
    options.width = o.width;
    options.height = o.height;
    for (int k = 0; k < 3; k++)
        options.origin[k] = summary.origin[k];
    options.has_origin = 1;
    int status = orv_export_tool_captured("orvdemo", link, o.output, &options);
    orv_free(link);
    return status;
}

// --output FILE.png in memory: orvrender takes the scene in the viewer's place.
int run_in_memory(const demo_options &o) {
    char why[1024];
    if (!orv_picture_check_output(o.output, why, sizeof why)) {
        std::fprintf(stderr, "%s\n", why);
        return 1;
    }
    orv_memory_picture *picture =
        orv_memory_picture_start(tool_default_renderer().c_str(), o.output, o.width, o.height);
    if (picture == nullptr) {
        std::fprintf(stderr, "orvdemo: %s\n", orv_picture_error());
        return 1;
    }
    orv_link *link = orv_memory_picture_link(picture);
    int sent = send_scene(link, o);
    std::string sending;
    if (!sent)
        sending = std::string("the in-memory renderer stopped taking commands (") +
                  std::strerror(orv_send_error(link)) + ")";
    if (!orv_memory_picture_finish(picture, sent)) {
        std::fprintf(stderr, "orvdemo: %s\n", sent ? orv_picture_error() : sending.c_str());
        return 1;
    }
    std::printf("%s\n", o.output);
    return 0;
}

// Sends the whole scene and the camera for a window of the size asked for.
int send_scene(orv_link *link, const demo_options &o) {
    demo_camera camera = {(float)(o.azimuth_deg * 3.14159265358979323846 / 180),
                          (float)(o.dip_deg * 3.14159265358979323846 / 180), (float)o.zoom};
    return demo_send_scene(link, &camera, o.width, o.height, nullptr);
}

// A fresh empty file beside the target of path, noted for removal on an interrupt; its
// name and the target, or "" with the reason in error.
std::string temp_beside(const char *path, std::string *target, std::string *error) {
    char why[1024];
    std::string temp;
    int fd = -1;
    if (!orv_output_target(path, target, why, sizeof why) ||
        (fd = orv_open_beside(*target, &temp, why, sizeof why)) < 0) {
        *error = why;
        return "";
    }
    close(fd);
    orv_picture_note_temp(temp.c_str());
    return temp;
}

// Removes a temporary file that is not wanted any more.
void drop_temp(const std::string &temp) {
    if (temp.empty()) return;
    unlink(temp.c_str());
    orv_picture_forget_temp(temp.c_str());
}

// --output and --record: the scene on a display or a private X server, a picture and
// a recording as asked, then the end. The picture's pixels are kept until the recording
// is known to be complete, and both files are written beside their targets and renamed
// into place only then, so a run that fails leaves what was there.
int run_without_window(const demo_options &o) {
    char why[1024];
    for (const char *path : {o.output, o.record}) {
        if (path != nullptr && !orv_picture_check_output(path, why, sizeof why)) {
            std::fprintf(stderr, "%s\n", why);
            return 1;
        }
    }
    std::string record_temp, record_target, error;
    std::vector<const char *> args = o.viewer_args;
    // NOTE: the recording goes to an unnamed file where the folder's file system makes
    // one, which the viewer opens through this process's descriptor: whatever ends the
    // tool, SIGKILL included, no recording's file is left. Elsewhere a named temporary
    // file is used, removed on a stop.
    int unnamed = -1;
    std::string unnamed_path;
    if (o.record != nullptr) {
        if (orv_output_target(o.record, &record_target, why, sizeof why))
            unnamed = orv_open_unnamed_beside(record_target, why, sizeof why);
        if (unnamed >= 0) {
            unnamed_path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(unnamed);
        } else {
            record_temp = temp_beside(o.record, &record_target, &error);
            if (record_temp.empty()) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
        }
        args.push_back("-s");
        args.push_back(unnamed >= 0 ? unnamed_path.c_str() : record_temp.c_str());
    }
    args.push_back(nullptr);
    orv_picture_session *session =
        orv_picture_start(o.viewer.c_str(), args.data(), o.width, o.height, nullptr);
    if (session == nullptr) {
        std::fprintf(stderr, "orvdemo: %s\n", orv_picture_error());
        drop_temp(record_temp);
        if (unnamed >= 0) close(unnamed);
        return 1;
    }
    int ok = send_scene(orv_picture_link(session), o);
    std::string sending;
    if (!ok) {
        sending = std::string("the viewer stopped taking commands (") +
                  std::strerror(orv_send_error(orv_picture_link(session))) + ")";
    }
    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    if (ok && o.output != nullptr) {
        rgb.resize((size_t)o.width * o.height * 3);
        ok = orv_picture_pixels(session, rgb.data(), (long)rgb.size(), &width, &height);
    }
    error = !sending.empty() ? sending : orv_picture_error();
    // NOTE: the viewer closes the recording when it takes the quit command, after every
    // command sent before it has been written.
    int status = orv_picture_end(session);
    if (ok && o.record != nullptr && status != 0) {
        error = "the viewer did not end cleanly (status " + std::to_string(status) +
                "); the recording may be incomplete";
        ok = 0;
    }
    if (ok && o.output != nullptr && !orv_picture_write(o.output, rgb.data(), width, height)) {
        error = orv_picture_error();
        ok = 0;
    }
    if (ok && o.record != nullptr &&
        !(unnamed >= 0 ? orv_output_commit_unnamed(unnamed, record_target, why, sizeof why)
                       : orv_output_commit(record_temp, record_target, why, sizeof why))) {
        error = why;
        ok = 0;
    }
    drop_temp(record_temp);
    if (unnamed >= 0) close(unnamed);
    if (!ok) {
        std::fprintf(stderr, "orvdemo: %s\n",
                     error.empty() ? "the viewer stopped taking commands" : error.c_str());
        return 1;
    }
    if (o.output != nullptr) std::printf("%s\n", o.output);
    if (o.record != nullptr) std::printf("%s\n", o.record);
    return 0;
}

} // namespace

// Runs the demo; the viewer's exit status, or 1 when it could not be started or fed.
int main(int argc, char **argv) {
    demo_options o;
    o.viewer = tool_default_viewer();
    demo_camera camera = demo_default_camera();
    o.azimuth_deg = camera.azimuth * 180 / 3.14159265358979323846;
    o.dip_deg = camera.dip * 180 / 3.14159265358979323846;
    int done = parse_command_line(argc, argv, &o);
    if (done >= 0) return done;
    if (o.output != nullptr && orv_export_wants(o.output)) {
        if (o.record != nullptr) {
            command_line line = demo_command_line(o);
            return command_line_refuse(&line, "--record takes a picture's --output "
                                              "(FILE.png), not a scene's");
        }
        return run_scene(o);
    }
    // NOTE: a recording is the viewer's own (orv -s), so it keeps the window; a viewer
    // named with --orv, or options for orv, keep it too unless memory is asked for.
    if (o.output != nullptr && o.record == nullptr &&
        picture_render_path(o.render, o.viewer_named || !o.viewer_args.empty()) == RENDER_MEMORY)
        return run_in_memory(o);
    if (o.output != nullptr || o.record != nullptr) return run_without_window(o);
    // NOTE: the fit is made for this window size, so the window is opened at it.
    std::vector<const char *> viewer_args;
    char geometry[64];
    std::snprintf(geometry, sizeof geometry, "%dx%d", o.width, o.height);
    viewer_args.push_back("-geometry");
    viewer_args.push_back(geometry);
    viewer_args.insert(viewer_args.end(), o.viewer_args.begin(), o.viewer_args.end());
    viewer_args.push_back(nullptr);
    orv_link *link = orv_spawn_tied(o.viewer.c_str(), viewer_args.data(), nullptr);
    if (link == nullptr) {
        std::fprintf(stderr, "orvdemo: cannot start %s\n", o.viewer.c_str());
        return 1;
    }
    int sent = send_scene(link, o);
    if (!sent) std::fprintf(stderr, "orvdemo: the viewer stopped taking commands\n");
    int status = 1;
    if (o.seconds < 0) {
        orv_wait(link, -1, &status);
    } else if (!orv_wait(link, (int)(o.seconds * 1000), &status)) {
        orv_quit(link);
        if (!orv_wait(link, 10000, &status)) {
            std::fprintf(stderr, "orvdemo: the viewer did not end; stopping it\n");
            orv_kill(link);
            orv_wait(link, -1, &status);
        }
    }
    orv_free(link);
    return sent ? status : 1;
}
