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
#include "picture/orv_picture.h"
#include "tools/demo_scene.h"
#include "tools/tool_options.h"

namespace {

const char usage[] =
    "Usage: orvdemo [options] [orv options...]\n"
    "Starts orv (by default the one beside orvdemo), sends it a demo scene of an open\n"
    "pit and waits until the viewer is closed. Options of one dash go to orv.\n"
    "\n"
    "  --output FILE.png  write what the window shows as a PNG picture and end; without\n"
    "                     a display the viewer runs on an X server of its own (Xvfb)\n"
    "  --record FILE      write the scene as a recording that orv -r FILE shows, and end\n"
    "  --size WxH         window size in pixels (default 800x600)\n"
    "  --azimuth DEG      turn of the view about the vertical, as orv's azimuth\n"
    "                     (default 30: from the south-west)\n"
    "  --dip DEG          tilt of the view from plan, as orv's dip: 0 looks straight\n"
    "                     down, 90 along the horizon (default 45)\n"
    "  --zoom F           closer by this factor than the fitted view (default 1)\n"
    "  --seconds N        send the quit command after N seconds\n"
    "  --orv PATH         the viewer to use\n"
    "  --help, --version\n"
    "The exit status is orv's, 1 when the viewer could not be started or fed, 2 for a\n"
    "bad command line.\n";

// What the command line asks for.
struct demo_options {
    std::string viewer;
    const char *output = nullptr;
    const char *record = nullptr;
    int width = 800, height = 600;
    int size_given = 0;
    double azimuth_deg = 0, dip_deg = 0, zoom = 1; // set from the demo's camera
    double seconds = -1;
    std::vector<const char *> viewer_args;
};

// Reads the value of a numeric option into out; false, with the message, when it is
// missing, not a number or outside low to high.
bool read_number(const char *name, const char *value, double low, double high, double *out) {
    double number;
    if (value == nullptr || !tool_parse_number(value, &number) || number < low || number > high) {
        std::fprintf(stderr, "orvdemo: %s needs a number from %g to %g\n", name, low, high);
        return false;
    }
    *out = number;
    return true;
}

// Reads the command line; -1 to go on, else the exit status.
int parse_command_line(int argc, char **argv, demo_options *o) {
    for (int i = 1; i < argc; i++) {
        const char *value = nullptr;
        if (tool_answers_at_once("orvdemo", argv[i], usage)) {
            return 0;
        } else if (tool_option(argc, argv, &i, "--orv", &value)) {
            if (value == nullptr) return tool_usage_error("orvdemo", argv[i], usage);
            o->viewer = value;
        } else if (tool_option(argc, argv, &i, "--output", &value)) {
            if (value == nullptr) return tool_usage_error("orvdemo", argv[i], usage);
            o->output = value;
        } else if (tool_option(argc, argv, &i, "--record", &value)) {
            if (value == nullptr) return tool_usage_error("orvdemo", argv[i], usage);
            o->record = value;
        } else if (tool_option(argc, argv, &i, "--size", &value)) {
            if (!tool_read_size("orvdemo", value, &o->width, &o->height)) return 2;
            o->size_given = 1;
        } else if (tool_option(argc, argv, &i, "--seconds", &value)) {
            if (!read_number("--seconds", value, 0, 1e9, &o->seconds)) return 2;
        } else if (tool_option(argc, argv, &i, "--azimuth", &value)) {
            if (!read_number("--azimuth", value, -1e6, 1e6, &o->azimuth_deg)) return 2;
        } else if (tool_option(argc, argv, &i, "--dip", &value)) {
            if (!read_number("--dip", value, -90, 90, &o->dip_deg)) return 2;
        } else if (tool_option(argc, argv, &i, "--zoom", &value)) {
            if (!read_number("--zoom", value, 0.01, 100, &o->zoom)) return 2;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return tool_usage_error("orvdemo", argv[i], usage);
        } else {
            o->viewer_args.push_back(argv[i]);
        }
    }
    return -1;
}

// Sends the whole scene and the camera for a window of the size asked for.
int send_scene(orv_link *link, const demo_options &o) {
    demo_camera camera = {(float)(o.azimuth_deg * 3.14159265358979323846 / 180),
                          (float)(o.dip_deg * 3.14159265358979323846 / 180), (float)o.zoom};
    return demo_send_scene(link, &camera, o.width, o.height, nullptr);
}

// A fresh empty file beside path for the recording; its name, or "" with a message.
std::string recording_beside(const char *path) {
    char why[1024];
    std::string temp;
    int fd = orv_open_beside(path, &temp, why, sizeof why);
    if (fd < 0) {
        std::fprintf(stderr, "%s\n", why);
        return "";
    }
    close(fd);
    return temp;
}

// --output and --record: the scene on a display or a private X server, a picture and
// a recording as asked, then the end. Both files appear whole or not at all.
int run_without_window(const demo_options &o) {
    char why[1024];
    for (const char *path : {o.output, o.record}) {
        if (path != nullptr && !orv_picture_check_output(path, why, sizeof why)) {
            std::fprintf(stderr, "%s\n", why);
            return 1;
        }
    }
    std::string temp;
    std::vector<const char *> args = o.viewer_args;
    if (o.record != nullptr) {
        temp = recording_beside(o.record);
        if (temp.empty()) return 1;
        args.push_back("-s");
        args.push_back(temp.c_str());
    }
    args.push_back(nullptr);
    orv_picture_session *session =
        orv_picture_start(o.viewer.c_str(), args.data(), o.width, o.height, nullptr);
    if (session == nullptr) {
        std::fprintf(stderr, "orvdemo: %s\n", orv_picture_error());
        if (!temp.empty()) unlink(temp.c_str());
        return 1;
    }
    int ok = send_scene(orv_picture_link(session), o);
    if (ok && o.output != nullptr) ok = orv_picture_take(session, o.output);
    std::string error = orv_picture_error();
    // NOTE: the viewer closes the recording when it takes the quit command, after every
    // command sent before it has been written.
    int status = orv_picture_end(session);
    if (ok && o.record != nullptr && status != 0) {
        error = "the viewer did not end cleanly (status " + std::to_string(status) +
                "); the recording may be incomplete";
        ok = 0;
    }
    if (ok && o.record != nullptr && std::rename(temp.c_str(), o.record) != 0) {
        error = std::string(o.record) + ": " + std::strerror(errno);
        ok = 0;
    }
    if (!temp.empty() && !ok) unlink(temp.c_str());
    if (!ok) {
        if (o.output != nullptr) unlink(o.output);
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
    if (o.output != nullptr || o.record != nullptr) return run_without_window(o);
    // NOTE: the fit is made for this window size, so the window is opened at it.
    std::vector<const char *> viewer_args;
    char geometry[64];
    std::snprintf(geometry, sizeof geometry, "%dx%d", o.width, o.height);
    viewer_args.push_back("-geometry");
    viewer_args.push_back(geometry);
    viewer_args.insert(viewer_args.end(), o.viewer_args.begin(), o.viewer_args.end());
    viewer_args.push_back(nullptr);
    orv_link *link = orv_spawn(o.viewer.c_str(), viewer_args.data(), nullptr);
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
