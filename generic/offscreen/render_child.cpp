// orvrender as the viewer's stand-in, through the parent library's child process.
#include "generic/offscreen/render_child.h"

#include <cstdio>
#include <string>

// Hands the output path and a size such as 640x480 to a spawned process and later turns its exit
// status into a result. The link from the start call carries the scene; the finish call closes its
// input, waits and frees it, so the caller must not use the link afterwards.
orv_link *orv_render_child_start(const char *orvrender, const char *png_path, int width, int height,
                                 const char *stderr_path) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    const char *args[] = {"--output", png_path, "--size", size.c_str(), nullptr};
    return orv_spawn(orvrender, args, stderr_path);
}

int orv_render_child_finish(orv_link *link, int timeout_ms, char *why, int why_size) {
    if (!link) {
        std::snprintf(why, (size_t)why_size, "orvrender was not started");
        return 0;
    }
    orv_close_input(link);
    int status = -1;
    bool ended = orv_wait(link, timeout_ms, &status) == 1;
    if (!ended) {
        // The second wait has no limit, so the killed child has ended before its link is freed.
        orv_kill(link);
        orv_wait(link, -1, &status);
    }
    orv_free(link);
    if (!ended)
        std::snprintf(why, (size_t)why_size, "orvrender did not end within %d ms", timeout_ms);
    else if (status != 0)
        std::snprintf(why, (size_t)why_size, "orvrender ended with status %d", status);
    else
        why[0] = 0;
    return ended && status == 0;
}
