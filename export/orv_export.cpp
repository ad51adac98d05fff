// The exporter's entry for the tools: the stream played into the viewer's logic, the
// scene read back, and the file its name asks for (.glb or .html) written to a
// temporary file beside the target and renamed once whole.
#include "export/orv_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "export/export_scene.h"
#include "export/scene_replay.h"

namespace {

// The reason for the latest failure, shared by the entries below. No function in this namespace
// clears it on success, so it is meaningful only right after a call that returned 0 or null.
std::string last_error;

enum scene_format { NOT_A_SCENE, GLB, HTML };

scene_format format_of(const char *path) {
    // A null path counts as length 0 and so falls through to NOT_A_SCENE. The strict comparisons
    // want at least one character before the ending: ".glb" alone is 4 long and is refused,
    // "a.GLB" is taken.
    size_t n = path ? std::strlen(path) : 0;
    if (n > 4 && strcasecmp(path + n - 4, ".glb") == 0) return GLB;
    if (n > 5 && strcasecmp(path + n - 5, ".html") == 0) return HTML;
    return NOT_A_SCENE;
}

// "out/a.glb" gives "out", "a.glb" gives "." and "/a.glb" gives "/", so the result is never empty
// and can be passed to access or put before a file name.
std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string stem_of(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Only the last ending goes: "out/pit.v2.glb" gives "pit.v2". A dot in first place is kept, or
    // the name would come out empty.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Writes bytes to a temporary file beside path and renames it over path; 0 with the
// reason in last_error, nothing left behind.
int write_whole(const std::string &path, const std::string &bytes) {
    // The temporary file shares the target's folder because rename cannot cross file systems.
    // mkstemp overwrites the six X's in place, so it needs the string's own writable buffer.
    std::string temporary = folder_of(path) + "/.orv-scene-XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        last_error = path + ": cannot write the scene: " + std::strerror(errno);
        return 0;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so each turn resumes at done; an interrupted call
        // has written nothing and is tried again.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    int failed = done != bytes.size() ? errno : 0;
    // NOTE: mkstemp makes the file for its owner alone; a scene is for handing on.
    if (!failed && fchmod(fd, 0644) != 0) failed = errno;
    // close can report a write error that came late, so it counts as a failure too, but an earlier
    // error keeps its place as the reason.
    if (close(fd) != 0 && !failed) failed = errno;
    if (!failed && std::rename(temporary.c_str(), path.c_str()) != 0) failed = errno;
    if (failed) {
        unlink(temporary.c_str());
        last_error = path + ": cannot write the scene: " + std::strerror(failed ? failed : EIO);
        return 0;
    }
    return 1;
}

// The logic's scene written to path as its name asks.
int write_scene(const char *path, const orv_export_options *options) {
    export_scene scene;
    export_collect(&scene);
    // The origin and title come from the caller's options, so they are set after the collection,
    // which fills the whole scene.
    std::memcpy(scene.origin, options->origin, sizeof scene.origin);
    scene.has_origin = options->has_origin;
    scene.title = options->title ? options->title : stem_of(path);
    std::string glb, why;
    // Both formats need the GLB: it is either the file itself or the data embedded in the page.
    if (!export_glb(scene, &glb, &why)) {
        last_error = std::string(path) + ": " + why;
        return 0;
    }
    if (format_of(path) == GLB) return write_whole(path, glb);
    std::string page;
    export_html(scene, glb, &page);
    return write_whole(path, page);
}

// The checks every entry makes before it plays anything.
int ready(const char *path, const orv_export_options *options) {
    char why[1024];
    if (!orv_export_check_output(path, why, sizeof why)) {
        last_error = why;
        return 0;
    }
    if (options->width <= 0 || options->height <= 0) {
        last_error = "the window size must be above 0";
        return 0;
    }
    // The replay starts only once path and size have passed, so a bad request fails before any
    // stream is played.
    replay_begin(options->width, options->height);
    return 1;
}

} // namespace

orv_export_options orv_export_defaults() {
    orv_export_options options;
    options.origin[0] = options.origin[1] = options.origin[2] = 0;
    options.has_origin = 0;
    // ready refuses a size of 0, so callers should start from these defaults instead of a zeroed
    // struct. The null title makes write_scene use the file's stem.
    options.width = 800;
    options.height = 600;
    options.title = nullptr;
    return options;
}

int orv_export_wants(const char *path) {
    return format_of(path) != NOT_A_SCENE;
}

int orv_export_check_output(const char *path, char *why, int why_bytes) {
    // This check comes first because it also stops a null path, which the calls below could not
    // take.
    if (format_of(path) == NOT_A_SCENE) {
        std::snprintf(why, (size_t)why_bytes, "%s: a scene is written as .glb or .html",
                      path ? path : "");
        return 0;
    }
    struct stat info;
    // A target that does not exist yet passes, since stat fails for it; an existing one must be a
    // regular file, as the rename will replace it.
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        std::snprintf(why, (size_t)why_bytes, "%s: cannot write the scene: %s", path,
                      S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
        return 0;
    }
    std::string folder = folder_of(path);
    // Making and renaming the temporary file needs write and search permission on the folder, not
    // on the target.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        std::snprintf(why, (size_t)why_bytes, "%s: cannot write the scene: %s: %s", path,
                      folder.c_str(), std::strerror(errno));
        return 0;
    }
    return 1;
}

int orv_export_recording(const char *recording, const char *path,
                         const orv_export_options *options) {
    if (!ready(path, options)) return 0;
    if (!replay_recording(recording, &last_error)) return 0;
    return write_scene(path, options);
}

int orv_export_stream(const char *stream, const char *path, const orv_export_options *options) {
    if (!ready(path, options)) return 0;
    if (!replay_stream(stream, &last_error)) return 0;
    return write_scene(path, options);
}

orv_link *orv_export_capture() {
    orv_link *link = capture_link();
    if (link == nullptr) last_error = std::string("cannot keep the scene: ") + std::strerror(errno);
    return link;
}

int orv_export_captured(orv_link *link, const char *path, const orv_export_options *options) {
    // When this check fails, the link has not been handed to replay_capture.
    if (!ready(path, options)) return 0;
    if (!replay_capture(link, &last_error)) return 0;
    return write_scene(path, options);
}

const char *orv_export_error() {
    // The pointer leads into last_error, so copy the text before another call that may change it.
    return last_error.c_str();
}
