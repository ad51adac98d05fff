// Waiting for the paint: the view query's answer (the viewer has then taken in every
// command sent before it), a redraw, and the timing line -t prints after the buffer swap;
// the viewer's end noticed on the way, with the tail of its diagnostics.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "picture/picture_session.h"
#include "picture/signals.h"

namespace picture {

namespace {

// The file's bytes from offset on.
std::string read_from(const std::string &path, long offset) {
    std::string text;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    if (std::fseek(file, offset, SEEK_SET) == 0) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

// The last lines of the viewer's diagnostics, without our own paint lines, each
// indented, for the message that tells why the viewer ended early.
std::string log_tail(const std::string &path, int lines) {
    long size = file_size(path);
    std::string text = read_from(path, size > 16384 ? size - 16384 : 0);
    std::vector<std::string> kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.compare(0, sizeof paint_line - 1, paint_line) != 0)
            kept.push_back(line);
        start = end + 1;
    }
    std::string tail;
    size_t first = kept.size() > (size_t)lines ? kept.size() - lines : 0;
    for (size_t k = first; k < kept.size(); k++)
        tail += "\n  " + kept[k];
    return tail.empty() ? std::string("\n  (it printed nothing)") : tail;
}

// Times text holds needle.
long count_of(const std::string &text, const char *needle) {
    long n = 0;
    size_t length = std::strlen(needle);
    for (size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + length))
        n++;
    return n;
}

// Waits for a paint line in the viewer's log after offset; 1 when one is there. A replay
// whose every record has been played (the viewer traces each) and that has not painted
// within a grace period shows nothing: the viewer paints only when it holds objects.
// The log is read on from where the last look ended, whole lines at a time.
int wait_for_paint(orv_picture_session *session, long offset) {
    auto end = clock_type::now() + std::chrono::milliseconds(PAINT_TIMEOUT_MS);
    auto replayed_at = clock_type::time_point::max();
    long scanned = offset, replayed = 0;
    while (clock_type::now() < end) {
        std::string fresh = read_from(session->log_path, scanned);
        size_t whole = fresh.rfind('\n');
        if (whole != std::string::npos) {
            fresh.resize(whole + 1);
            scanned += (long)fresh.size();
            if (fresh.find(paint_line) != std::string::npos) return 1;
            replayed += count_of(fresh, "gzread cmd=");
        }
        if (viewer_ended(session, "before it painted the scene")) return 0;
        if (session->replay && replayed_at == clock_type::time_point::max() &&
            replayed >= session->replay_records)
            replayed_at = clock_type::now();
        if (clock_type::now() - replayed_at > std::chrono::milliseconds(REPLAY_GRACE_MS)) {
            note("the recording shows nothing: its %ld records were replayed and the viewer, "
                 "which paints only when it holds objects, did not paint",
                 session->replay_records);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    note("the viewer painted nothing within %d s (%s)", PAINT_TIMEOUT_MS / 1000,
         session->replay ? "does the recording show any object?" : "is its window hidden?");
    return 0;
}

} // namespace

// stat's size.
long file_size(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : 0;
}

// orv_wait without waiting; the note names the log when it is the caller's.
int viewer_ended(orv_picture_session *session, const char *when) {
    int status;
    if (!orv_wait(session->link, 0, &status)) return 0;
    active_viewer = -1;
    std::string where = session->own_log ? "" : " (" + session->log_path + ")";
    note("the viewer ended %s with status %d; its last diagnostics%s:%s", when, status,
         where.c_str(), log_tail(session->log_path, 8).c_str());
    return 1;
}

// The view query, then a redraw, then a paint line written after the answer.
int wait_and_grab(orv_picture_session *session, std::vector<unsigned char> *rgb, int *width,
                  int *height) {
    if (session->window == 0 && !find_viewer_window(session)) return 0;
    auto start = clock_type::now();
    long offset = 0;
    if (!session->replay) {
        view_frame frame;
        if (!orv_query_view(session->link, &frame, PAINT_TIMEOUT_MS)) {
            if (!viewer_ended(session, "before it answered the view query"))
                note("the viewer did not answer the view query within %d s",
                     PAINT_TIMEOUT_MS / 1000);
            return 0;
        }
        // NOTE: every paint line written after the answer belongs to a paint that began
        // after the query was handled, so after every earlier command.
        offset = file_size(session->log_path);
        session->times.settle_ms = ms_since(start);
        start = clock_type::now();
        if (!orv_redraw(session->link)) {
            viewer_ended(session, "while the redraw was asked for");
            return 0;
        }
    } else {
        session->times.settle_ms = 0;
    }
    if (!wait_for_paint(session, offset)) return 0;
    session->times.paint_ms = ms_since(start);
    start = clock_type::now();
    int ok = grab_settled(session, rgb, width, height);
    session->times.grab_ms = ms_since(start);
    return ok;
}

} // namespace picture
