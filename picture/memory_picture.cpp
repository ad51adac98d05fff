// orvrender in the viewer's place: its start with a temporary file beside the target,
// the wait for its picture, and the rename into place.
#include "picture/orv_memory_picture.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parent/orv_output_file.h"
#include "picture/picture_session.h"
#include "picture/signals.h"

using namespace picture;

struct orv_memory_picture {
    orv_link *link;
    std::string output; // the path as the user gave it
    std::string target; // the file the picture replaces, which orvrender writes
    int log_fd;         // orvrender's standard error, its name already gone
};

namespace {

// orvrender's last line of diagnostics, without its name, and with the file it wrote
// named as the output the user gave.
std::string last_words(const orv_memory_picture *picture, const char *path) {
    std::string text;
    char buffer[4096];
    lseek(picture->log_fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(picture->log_fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, (size_t)n);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    size_t start = text.rfind('\n');
    text = start == std::string::npos ? text : text.substr(start + 1);
    const std::string own = "orvrender: ";
    if (text.compare(0, own.size(), own) == 0) text.erase(0, own.size());
    if (picture->target != path)
        for (size_t at; (at = text.find(picture->target)) != std::string::npos;)
            text.replace(at, picture->target.size(), path);
    return text;
}

// Closes the log and releases the record.
void release(orv_memory_picture *picture) {
    if (picture->link != nullptr) orv_free(picture->link);
    active_viewer = -1;
    if (picture->log_fd >= 0) close(picture->log_fd);
    restore_handlers();
    delete picture;
}

// The longest wait for orvrender's picture once the scene is sent.
constexpr int RENDER_WAIT_MS = 60000;

// orvrender with the recording, or with the messages on its standard input.
orv_memory_picture *start(const char *orvrender, const char *recording, const char *path, int width,
                          int height) {
    last_error[0] = 0;
    if (width < 16 || height < 16 || width > 8192 || height > 8192) {
        note("a picture of %dx%d pixels is out of range (16 to 8192 on each side)", width, height);
        return nullptr;
    }
    install_handlers();
    orv_memory_picture *picture = new orv_memory_picture{nullptr, path, "", -1};
    char why[1024];
    if (!orv_output_target(path, &picture->target, why, sizeof why)) {
        note("%s", why);
        release(picture);
        return nullptr;
    }
    const char *folder = std::getenv("TMPDIR");
    std::string log = std::string(folder != nullptr && folder[0] != 0 ? folder : "/tmp") +
                      "/orv-render-log.XXXXXX";
    picture->log_fd = mkostemp(&log[0], O_CLOEXEC);
    if (picture->log_fd < 0) {
        note("cannot make a log file for orvrender: %s", std::strerror(errno));
        release(picture);
        return nullptr;
    }
    // NOTE: the log has no name from here on (read and handed on through its descriptor,
    // which the renderer opens as /proc/PID/fd/N), so no end of the tool, SIGKILL
    // included, leaves it behind.
    unlink(log.c_str());
    const std::string handed =
        "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(picture->log_fd);
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    const char *args[] = {
        "--output", picture->target.c_str(), "--size", size.c_str(), "--", recording, nullptr};
    begin_child_start();
    picture->link = orv_spawn_tied(orvrender, args, handed.c_str());
    if (picture->link != nullptr) active_viewer = picture->link->pid;
    end_child_start();
    if (picture->link == nullptr) {
        if (std::strchr(orvrender, '/') != nullptr && access(orvrender, X_OK) != 0)
            note("cannot start the in-memory renderer %s: %s", orvrender, std::strerror(errno));
        else
            note("cannot start the in-memory renderer %s", orvrender);
        release(picture);
        return nullptr;
    }
    return picture;
}

} // namespace

orv_memory_picture *orv_memory_picture_start(const char *orvrender, const char *path, int width,
                                             int height) {
    return start(orvrender, nullptr, path, width, height);
}

orv_memory_picture *orv_memory_picture_recording(const char *orvrender, const char *recording,
                                                 const char *path, int width, int height) {
    return start(orvrender, recording, path, width, height);
}

orv_link *orv_memory_picture_link(orv_memory_picture *picture) {
    return picture->link;
}

int orv_memory_picture_finish(orv_memory_picture *picture, int sent) {
    last_error[0] = 0;
    int status = -1;
    if (!sent) {
        orv_kill(picture->link);
        orv_wait(picture->link, -1, &status);
        release(picture);
        return 0;
    }
    orv_close_input(picture->link);
    int ended = orv_wait(picture->link, RENDER_WAIT_MS, &status) == 1;
    if (!ended) {
        orv_kill(picture->link);
        orv_wait(picture->link, -1, &status);
        note("the in-memory renderer did not finish the picture within %d s",
             RENDER_WAIT_MS / 1000);
        release(picture);
        return 0;
    }
    if (status != 0) {
        std::string words = last_words(picture, picture->output.c_str());
        note("%s%sthe in-memory renderer ended with status %d", words.c_str(),
             words.empty() ? "" : " (", status);
        if (!words.empty())
            std::strncat(last_error, ")", sizeof last_error - 1 - std::strlen(last_error));
        release(picture);
        return 0;
    }
    release(picture);
    return 1;
}
