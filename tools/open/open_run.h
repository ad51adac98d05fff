// One run of orvopen once the data is loaded: the viewer started (a window, or a
// picture on a private X server), the scene sent and fitted, and then the wait for the
// window to close, reloading changed files meanwhile with --watch.
#pragma once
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

// Runs the viewer on the loaded data until its window closes (or, with --output, until
// the picture is written); returns orvopen's exit status: the viewer's, or 1 when it
// could not be started or fed or the picture failed. SIGINT, SIGTERM and SIGHUP make
// orvopen send command 0 and pass on the viewer's status.
int open_run(const open_options &options, open_data *data);
