// One run of orvopen once the data is loaded: the viewer started (a window, or a
// picture on a private X server), the scene sent and fitted, and then the wait for the
// window to close, reloading changed files meanwhile with --watch.
#pragma once
#include <string>

#include "tools/open/open_data.h"
#include "tools/open/open_scene.h"

// Light and view constants of the first view.
constexpr float OPEN_LIGHT_AZIMUTH = 0.8f;   // radians
constexpr float OPEN_LIGHT_ELEVATION = 0.9f; // radians
constexpr float OPEN_LIGHT_AMBIENT = 0.35f;

// Widens the pipe to the viewer to 1 MiB (or what the system allows): the viewer sleeps
// a millisecond whenever it finds its input empty, so a 64 KiB pipe caps a large scene's
// transfer at about 64 MB/s. 1 when the pipe was widened.
int open_widen_pipe(orv_link *link);

// Sends everything for the first view: the scene, background, light, the camera the
// scene was built for (the data filling the window, the depth range kept for turning),
// a redraw. 1 when every command was written.
int open_show(orv_link *link, const open_scene *scene);

// The fitted view in true coordinates, one line ("view: centre X Y Z, size ..."), printed
// on out after asking the viewer; 0 when the viewer does not answer.
int open_print_view(orv_link *link, const open_scene *scene, FILE *out);

struct orv_memory_picture;
struct orv_picture_session;

// What orvopen starts before the files are loaded, so that the viewer's start-up goes on
// while they are read: the in-memory renderer, the viewer on a private X server for a
// picture, or the viewer's window (when there is a display to open it on).
struct open_start {
    orv_memory_picture *picture = nullptr;  // --output FILE.png drawn in memory
    orv_picture_session *session = nullptr; // --output FILE.png drawn in a window
    orv_link *link = nullptr;               // the link of whichever was started
    bool window = false;                    // link is a window a person sees
    bool failed = false;                    // the start failed; why says why
    std::string why;                        // printed once the files are loaded
    bool label = false;                     // the "loading" label is in the window
    double label_at = 0;                    // seconds of loading at its last update
};

// Starts what the run needs before the files are loaded (nothing for a scene file, or
// for a window without a display: those start after the load as before). A failure is
// kept in start and said after the load, as before.
void open_run_start(const open_options &options, open_start *start);
// While the files load (seconds so far): in a window, after half a second, a label that
// says which file is read and how far, updated once a second. Only the calling thread
// sends on the link.
void open_run_waiting(open_start *start, double seconds);
// Ends what open_run_start started (the files could not be loaded): the viewer is asked
// to quit and waited for, a picture is not written.
void open_run_abort(open_start *start);

// Runs the viewer on the loaded data until its window closes (or, with --output, until
// the picture is written); returns orvopen's exit status: the viewer's, or 1 when it
// could not be started or fed or the picture failed. SIGINT, SIGTERM and SIGHUP make
// orvopen send command 0 and pass on the viewer's status.
int open_run(const open_options &options, open_data *data, open_start *start);
