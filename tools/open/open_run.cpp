// Starting the viewer, the first view, the wait for its end and the reloads of --watch.
#include "tools/open/open_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/orv_export_tool.h"
#include "picture/orv_memory_picture.h"
#include "picture/orv_picture.h"
#include "tools/command_line.h"
#include "tools/open/open_answers.h"
#include "tools/open/open_progress.h"
#include "generic/protocol/op_codes.h"
#include "loaders/load_progress.h"

namespace {

volatile sig_atomic_t stop_requested = 0;

// After a stop signal: the longest wait for the quit command to go, and then for the
// viewer's end.
constexpr int STOP_SEND_MS = 300;
constexpr int STOP_WAIT_MS = 600;

// The object of the label that says the scene is coming, and how long a load goes on
// before it is shown (a quick load shows the scene alone, as it always did).
constexpr const char *LOADING_OBJECT = "$loading";
constexpr double LOADING_LABEL_SECONDS = 0.5;

// The stop signals' handler: only the flag, which the wait loop reads.
void on_stop(int) {
    stop_requested = 1;
}

// SIGINT, SIGTERM and SIGHUP only raise the flag (no restart: the wait returns).
void catch_stops() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// What a file looked like on disk at the last look.
struct file_stamp {
    std::string path;
    long long mtime_ns;
    long long size;
    int exists;
};

// The file's modification time and size now (exists 0 when it is gone).
file_stamp stamp_of(const std::string &path) {
    file_stamp s{path, 0, 0, 0};
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        s.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        s.size = (long long)st.st_size;
        s.exists = 1;
    }
    return s;
}

// Unchanged on disk between the two looks?
bool same_stamp(const file_stamp &a, const file_stamp &b) {
    return a.mtime_ns == b.mtime_ns && a.size == b.size && a.exists == b.exists;
}

// Progress only for a person watching a terminal.
bool show_progress(const open_options &options) {
    return !options.quiet && isatty(2);
}

// Reloads every file whose stamp changed and has stayed so for one look. True when
// something was reloaded.
bool watch_reload(const open_options &options, open_data *data, std::vector<file_stamp> *seen,
                  std::vector<file_stamp> *pending) {
    bool changed = false;
    for (size_t k = 0; k < seen->size(); k++) {
        file_stamp now = stamp_of((*seen)[k].path);
        if (same_stamp(now, (*seen)[k])) {
            (*pending)[k] = now;
            continue;
        }
        // NOTE: a file still being written changes between two looks; it is read
        // once it has stood still for one.
        if (!same_stamp(now, (*pending)[k])) {
            (*pending)[k] = now;
            continue;
        }
        (*seen)[k] = now;
        if (!now.exists) {
            // NOTE: said once per deletion, whatever --quiet says: the scene no longer
            // follows the file until it is there again.
            std::fprintf(stderr, "orvopen: %s was deleted; the viewer keeps what it showed\n",
                         now.path.c_str());
            continue;
        }
        load_error error;
        if (!open_reload(options, now.path, data, &error)) {
            std::fprintf(stderr, "%s\norvopen: %s keeps what it showed before\n",
                         format_load_error(error).c_str(), now.path.c_str());
            continue;
        }
        if (show_progress(options))
            std::fprintf(stderr, "orvopen: reloaded %s\n", now.path.c_str());
        changed = true;
    }
    return changed;
}

// Builds the scene again from the reloaded data and sends the groups that changed. The
// camera is not touched.
void send_reloaded(orv_link *link, const open_options &options, const open_data &data,
                   open_scene *scene) {
    open_scene next;
    open_scene_init(&next);
    next.origin = scene->origin;
    open_scene_build(options, data, 1, &next);
    if (open_scene_send(link, &next, scene)) orv_redraw(link);
    // NOTE: the next reload compares with the lists' digests; the lists go.
    open_scene_free(&next);
    open_scene_free(scene);
    *scene = next;
}

} // namespace

// F_SETPIPE_SZ on the write end.
int open_widen_pipe(orv_link *link) {
    if (!link || link->to_child < 0) return 0;
    return fcntl(link->to_child, F_SETPIPE_SZ, 1 << 20) > 0;
}

// Background, light, fit, then the kept scene and a redraw.
// NOTE: the camera goes first: a viewer that paints while the scene is still coming
// would otherwise draw it from the default camera, inside a large model, where every
// face is in view and must be compiled.
int open_show(orv_link *link, const open_scene *scene) {
    return orv_background(link, COLOUR_BLACK) &&
           orv_light(link, OPEN_LIGHT_AZIMUTH, OPEN_LIGHT_ELEVATION, OPEN_LIGHT_AMBIENT) &&
           orv_fill_send(link, &scene->view) && open_scene_send(link, scene, nullptr) &&
           orv_redraw(link);
}

// The view query's frame with the origin added back to its centre.
int open_print_view(orv_link *link, const open_scene *scene, FILE *out) {
    view_frame f;
    if (!orv_query_view(link, &f, 20000)) return 0;
    std::fprintf(out,
                 "view: centre %.3f %.3f %.3f, size %.3f x %.3f x %.3f, across %.4f %.4f %.4f, "
                 "up %.4f %.4f %.4f\n",
                 orv_origin_true(&scene->origin, 0, f.centre[0]),
                 orv_origin_true(&scene->origin, 1, f.centre[1]),
                 orv_origin_true(&scene->origin, 2, f.centre[2]), f.size[0], f.size[1], f.size[2],
                 f.horizontal_axis[0], f.horizontal_axis[1], f.horizontal_axis[2],
                 f.vertical_axis[0], f.vertical_axis[1], f.vertical_axis[2]);
    std::fflush(out);
    return 1;
}

namespace {

// The viewer's command line for a window of the options' size.
struct window_args {
    std::string geometry;
    const char *args[5];
};
void window_command(const open_options &options, window_args *w) {
    w->geometry = std::to_string(options.width) + "x" + std::to_string(options.height);
    const char *args[] = {"-geometry", w->geometry.c_str(), "-b", "orvopen", nullptr};
    for (int k = 0; k < 5; k++)
        w->args[k] = args[k];
}

// The viewer to start: --orv's, else the one beside the tool.
std::string viewer_of(const open_options &options) {
    return options.viewer.empty() ? tool_default_viewer() : options.viewer;
}

// Sends the label of the load: what is read and how far.
int send_loading_label(orv_link *link, bool first) {
    std::string path;
    long long size = 0, read = 0, total = 0;
    load_progress_now(&path, &size, &read, &total);
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const double mb = 1048576.0;
    char text[160];
    if (name.empty())
        std::snprintf(text, sizeof text, "loading...");
    else if (size > 0)
        std::snprintf(text, sizeof text, "loading %.60s... %.0f of %.0f MB", name.c_str(),
                      read / mb, size / mb);
    else
        std::snprintf(text, sizeof text, "loading %.60s... %.0f MB", name.c_str(), read / mb);
    orv_ops ops;
    orv_ops_init(&ops);
    orv_op_int(&ops, OP_COLOUR_INDEX, COLOUR_WHITE);
    orv_op3(&ops, OP_STATIC_TEXT_POSITION, 0, 0, 0);
    orv_op_text(&ops, OP_STATIC_TEXT, text);
    int ok = 1;
    if (first) {
        orv_palette palette;
        open_palette(&palette);
        ok = orv_background(link, COLOUR_BLACK) && orv_palette_send(link, &palette);
    } else {
        ok = orv_delete(link, LOADING_OBJECT);
    }
    ok = ok && orv_begin_object(link, LOADING_OBJECT) && orv_send_ops(link, &ops) &&
         orv_show(link, LOADING_OBJECT) && orv_redraw(link);
    orv_ops_free(&ops);
    return ok;
}

// Background, light and fit: what goes before a streamed scene.
int show_head(orv_link *link, const open_scene *scene) {
    return orv_background(link, COLOUR_BLACK) &&
           orv_light(link, OPEN_LIGHT_AZIMUTH, OPEN_LIGHT_ELEVATION, OPEN_LIGHT_AMBIENT) &&
           orv_fill_send(link, &scene->view);
}

// The first view built and sent as it goes, the label of the load deleted once the scene
// is in, and the redraw. An empty scene sends nothing (open_scene_empty then says so).
int show_streamed(orv_link *link, const open_options &options, const open_data &data,
                  open_scene *scene, open_start *start) {
    if (!open_scene_stream(link, options, data, scene, show_head)) return 0;
    if (open_scene_empty(scene)) return 1;
    if (start->label) {
        start->label = false;
        if (!orv_delete(link, LOADING_OBJECT)) return 0;
    }
    return orv_redraw(link);
}

// Lets the loaded data go once a picture's scene is sent, unless a file may change.
// NOTE: while the viewer paints, rather than as the tool ends after it: the pages of a
// large surface take a tenth of a second to give back.
void drop_data(const open_options &options, open_data *data) {
    if (!options.watch) *data = open_data();
}

} // namespace

// The picture's renderer or viewer, or the window on a display; nothing for a scene file.
void open_run_start(const open_options &options, open_start *start) {
    *start = open_start();
    if (!options.output.empty() && orv_export_wants(options.output.c_str())) return;
    if (!options.output.empty() &&
        picture_render_path(options.render, !options.viewer.empty()) == RENDER_MEMORY) {
        start->picture = orv_memory_picture_start(
            tool_default_renderer().c_str(), options.output.c_str(), options.width, options.height);
        if (!start->picture) {
            start->failed = true;
            start->why = std::string("orvopen: ") + orv_picture_error();
            return;
        }
        start->link = orv_memory_picture_link(start->picture);
        open_widen_pipe(start->link);
        return;
    }
    std::string viewer = viewer_of(options);
    if (!options.output.empty()) {
        const char *args[] = {"-b", "orvopen", nullptr};
        start->session =
            orv_picture_start(viewer.c_str(), args, options.width, options.height, nullptr);
        if (!start->session) {
            start->failed = true;
            start->why = std::string("orvopen: ") + orv_picture_error();
            return;
        }
        start->link = orv_picture_link(start->session);
        open_widen_pipe(start->link);
        return;
    }
    // NOTE: without a display the viewer can only fail; it is started after the load, so
    // that a file that cannot be read is said alone, as before.
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    window_args w;
    window_command(options, &w);
    start->link = orv_spawn_tied(viewer.c_str(), w.args, nullptr);
    if (!start->link) {
        start->failed = true;
        start->why = "orvopen: cannot start the viewer " + viewer;
        return;
    }
    start->window = true;
    open_widen_pipe(start->link);
    // NOTE: a stop signal ends a send that waits for a viewer that has stopped reading.
    orv_set_send_interruptible(start->link, 1);
}

// Half a second in, the label; then an update a second.
void open_run_waiting(open_start *start, double seconds) {
    if (!start->window || !start->link || seconds < LOADING_LABEL_SECONDS) return;
    if (start->label && seconds - start->label_at < 1) return;
    bool first = !start->label;
    start->label = true;
    start->label_at = seconds;
    send_loading_label(start->link, first);
}

// Quit for a window, no picture for the others.
void open_run_abort(open_start *start) {
    if (start->picture) orv_memory_picture_finish(start->picture, 0);
    if (start->session) orv_picture_end(start->session);
    if (start->window && start->link) {
        int status = 0;
        orv_set_send_timeout(start->link, STOP_SEND_MS);
        if (!orv_quit(start->link) || !orv_wait(start->link, STOP_WAIT_MS * 5, &status)) {
            orv_kill(start->link);
            orv_wait(start->link, -1, &status);
        }
        orv_free(start->link);
    }
    *start = open_start();
}

// Start (unless open_run_start did), show, then the picture (its path printed once it is
// written) or the wait.
int open_run(const open_options &options, open_data *data, open_start *start) {
    open_scene scene;
    open_scene_init(&scene);
    std::string viewer = viewer_of(options);
    catch_stops();
    auto nothing_to_draw = [&]() {
        std::fprintf(stderr,
                     "orvopen: nothing is left to draw: the files hold no surface, "
                     "hole, cell or point%s\n",
                     options.cutoff_set ? " at or above the --cutoff" : "");
        open_run_abort(start);
        open_scene_free(&scene);
        return 1;
    };
    // NOTE: the viewer paints only when it holds objects, so an empty scene would give no
    // picture and an empty window; it is said at once. Watching, a file may still fill.
    if (start->failed) {
        if (!open_scene_drawable(options, *data) && !options.watch) return nothing_to_draw();
        std::fprintf(stderr, "%s\n", start->why.c_str());
        return 1;
    }

    if (!options.output.empty() && orv_export_wants(options.output.c_str())) {
        open_scene_build(options, *data, 0, &scene);
        if (open_scene_empty(&scene) && !options.watch) return nothing_to_draw();
        // NOTE: a capture link keeps what is sent; the scene's origin is the one the
        // ops were made relative to, so the file keeps true coordinates.
        orv_link *link = orv_export_capture();
        int status = 1;
        if (!link) {
            std::fprintf(stderr, "orvopen: %s\n", orv_export_error());
        } else {
            open_show(link, &scene);
            orv_export_options scene_options = orv_export_defaults();
            scene_options.width = options.width;
            scene_options.height = options.height;
            for (int k = 0; k < 3; k++)
                scene_options.origin[k] = scene.origin.offset[k];
            scene_options.has_origin = 1;
            status =
                orv_export_tool_captured("orvopen", link, options.output.c_str(), &scene_options);
            orv_free(link);
        }
        open_scene_free(&scene);
        return status;
    }

    if (start->picture) {
        orv_memory_picture *picture = start->picture;
        orv_link *link = start->link;
        int ok = show_streamed(link, options, *data, &scene, start);
        if (ok && open_scene_empty(&scene)) {
            if (!options.watch) return nothing_to_draw();
            ok = open_show(link, &scene);
        }
        *start = open_start();
        drop_data(options, data);
        if (!ok)
            std::fprintf(stderr, "orvopen: the in-memory renderer stopped taking commands (%s)\n",
                         std::strerror(orv_send_error(link)));
        if (ok && options.print_view && !(ok = open_print_view(link, &scene, stdout)))
            std::fprintf(stderr, "orvopen: the in-memory renderer did not answer the view query\n");
        if (!orv_memory_picture_finish(picture, ok)) {
            if (ok) std::fprintf(stderr, "orvopen: %s\n", orv_picture_error());
            ok = 0;
        }
        open_scene_free(&scene);
        if (!ok) return 1;
        std::printf("%s\n", options.output.c_str());
        std::fflush(stdout);
        return 0;
    }

    if (start->session) {
        orv_picture_session *session = start->session;
        orv_link *link = start->link;
        open_progress_stage("sending the scene");
        // NOTE: the scene's last commands wait for the picture's view query and go with
        // it, so that the viewer takes them in one pass and paints the scene once, after
        // its answer, rather than a first time as they come and again for the picture.
        orv_hold(link);
        int ok = show_streamed(link, options, *data, &scene, start);
        if (ok && open_scene_empty(&scene)) {
            if (!options.watch) return nothing_to_draw();
            ok = open_show(link, &scene);
        }
        *start = open_start();
        open_progress_stop();
        drop_data(options, data);
        if (!ok) {
            std::fprintf(stderr, "orvopen: the viewer stopped taking commands (%s)\n",
                         std::strerror(orv_send_error(link)));
        }
        if (ok && options.print_view) ok = open_print_view(link, &scene, stdout);
        if (ok && !orv_picture_take(session, options.output.c_str())) {
            std::fprintf(stderr, "orvopen: %s\n", orv_picture_error());
            ok = 0;
        }
        int status = orv_picture_end(session);
        open_scene_free(&scene);
        if (ok && status == 0) {
            std::printf("%s\n", options.output.c_str());
            std::fflush(stdout);
        }
        return ok ? (status < 0 ? 1 : status) : 1;
    }

    orv_link *link = start->link;
    if (!link) {
        if (!open_scene_drawable(options, *data) && !options.watch) return nothing_to_draw();
        window_args w;
        window_command(options, &w);
        link = orv_spawn_tied(viewer.c_str(), w.args, nullptr);
        if (!link) {
            std::fprintf(stderr, "orvopen: cannot start the viewer %s\n", viewer.c_str());
            open_scene_free(&scene);
            return 1;
        }
        open_widen_pipe(link);
        // NOTE: a stop signal ends a send that waits for a viewer that has stopped reading.
        orv_set_send_interruptible(link, 1);
        start->link = link;
        start->window = true;
    }
    if (show_progress(options)) open_progress_note("sending the scene");
    open_progress_stage("sending the scene");
    int sent = show_streamed(link, options, *data, &scene, start);
    if (sent && open_scene_empty(&scene)) {
        if (!options.watch) return nothing_to_draw();
        sent = open_show(link, &scene);
    }
    *start = open_start();
    open_progress_stop();
    if (sent && options.print_view) open_print_view(link, &scene, stdout);
    if (!sent && !stop_requested) {
        std::fprintf(stderr, "orvopen: the viewer stopped taking commands (%s)\n",
                     std::strerror(orv_send_error(link)));
    }

    std::vector<file_stamp> seen, pending;
    if (options.watch)
        for (const open_source &s : data->sources) {
            seen.push_back(stamp_of(s.path));
            pending.push_back(seen.back());
        }
    int status = 1;
    bool quit_sent = false;
    // The window's clicks and keys are answered while it is open (unless --no-answers).
    open_answers answers;
    bool answering = sent && options.answers &&
                     open_answers_start(&answers, link, options, data, &scene, stdout);
    for (;;) {
        if (answering) {
            orv_event event;
            int got = orv_next_event(link, &event, options.watch ? 250 : 200);
            if (got > 0) open_answers_event(&answers, event);
            answering = got >= 0;
            if (orv_wait(link, 0, &status)) break;
        } else if (orv_wait(link, options.watch ? 250 : 200, &status)) {
            break;
        }
        if (stop_requested && !quit_sent) {
            // NOTE: the tool ends within a second of the signal: a viewer that does not
            // take the quit command at once, or does not end soon after it, is killed.
            orv_set_send_timeout(link, STOP_SEND_MS);
            quit_sent = true;
            if (!orv_quit(link) || !orv_wait(link, STOP_WAIT_MS, &status)) {
                std::fprintf(stderr, "orvopen: the viewer did not end; stopping it\n");
                orv_kill(link);
                orv_wait(link, -1, &status);
            }
            break;
        }
        // NOTE: while answering, the answers build and send the reloaded scene with their
        // own state (cutoff step, colour column, ramp); sending it here as well would send
        // each changed group twice, the first time without that state.
        if (options.watch && sent && watch_reload(options, data, &seen, &pending)) {
            if (answering)
                open_answers_reloaded(&answers);
            else
                send_reloaded(link, options, *data, &scene);
        }
    }
    if (status != 0 && !quit_sent)
        std::fprintf(stderr, "orvopen: the viewer ended with status %d%s\n", status,
                     status == 2 ? " (no window: is there a display? --output FILE.png needs none)"
                                 : "");
    orv_free(link);
    open_scene_free(&scene);
    // NOTE: a viewer that ends at once (no display) may do so before the scene is sent;
    // its own status still says why, so it is passed on unless it claims success.
    return sent || status != 0 ? status : 1;
}
