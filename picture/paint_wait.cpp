// Waiting for the paint: the view query's answer (the viewer has then taken in every
// command sent before it), a redraw, and the timing line -t prints after the buffer swap;
// the viewer's end noticed on the way, with the tail of its diagnostics.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "picture/picture_session.h"
#include "picture/signals.h"

namespace picture {

namespace {

// The log's bytes from offset on.
std::string read_from(const orv_picture_session *session, long offset) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = pread(session->log_fd, buffer, sizeof buffer, (off_t)offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, (size_t)n);
        offset += n;
    }
    return text;
}

// The last lines of the viewer's diagnostics, without our own paint lines, each
// indented, for the message that tells why the viewer ended early.
std::string log_tail(const orv_picture_session *session, int lines) {
    long size = log_size(session);
    std::string text = read_from(session, size > 16384 ? size - 16384 : 0);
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

// Processor time the process has used so far, in seconds (utime and stime of its stat
// line); 0 when it cannot be read.
double cpu_seconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    char line[1024];
    size_t n = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[n] = 0;
    // NOTE: the command name in parentheses may hold blanks; the fields follow its end.
    const char *at = std::strrchr(line, ')');
    if (at == nullptr) return 0;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return 0;
    return (double)(user + system) / (double)sysconf(_SC_CLK_TCK);
}

// The number after "nocb=" in a refresh trace line, -1 when the line is none.
long objects_in_refresh(const std::string &line) {
    const char marker[] = "cb_refresh : nocb=";
    size_t at = line.find(marker);
    if (at == std::string::npos) return -1;
    return std::strtol(line.c_str() + at + sizeof marker - 1, nullptr, 10);
}

// Waits for a paint line in the viewer's log after offset; 1 when one is there. In replay
// mode (the viewer traces each record it replays and each refresh) the paint that
// follows the last record is waited for however long it takes, up to the limit, once a
// refresh holding objects has begun; a refresh without objects after the last record,
// or none within a grace period, means the recording shows nothing. The log is read on
// from where the last look ended, whole lines at a time.
int wait_for_paint(orv_picture_session *session, long offset) {
    int limit_ms = session->paint_limit_ms;
    auto end = clock_type::now() + std::chrono::milliseconds(limit_ms);
    auto replayed_at = clock_type::time_point::max();
    long scanned = offset, replayed = 0;
    int painting = 0;
    double cpu_before = cpu_seconds(session->link->pid);
    while (clock_type::now() < end) {
        std::string fresh = read_from(session, scanned);
        size_t whole = fresh.rfind('\n');
        if (whole != std::string::npos) {
            fresh.resize(whole + 1);
            scanned += (long)fresh.size();
            for (size_t start = 0; start < fresh.size();) {
                size_t stop = fresh.find('\n', start);
                std::string line = fresh.substr(start, stop - start);
                start = stop + 1;
                if (line.find(paint_line) != std::string::npos) return 1;
                if (!session->replay) continue;
                if (line.find("gzread cmd=") != std::string::npos) replayed++;
                if (replayed < session->replay_records) continue;
                if (replayed_at == clock_type::time_point::max()) replayed_at = clock_type::now();
                long objects = objects_in_refresh(line);
                if (objects > 0) painting = 1;
                if (objects == 0 && !painting) {
                    note("the recording shows nothing: its %ld records were replayed and the "
                         "viewer holds no object to paint",
                         session->replay_records);
                    return 0;
                }
            }
        }
        if (viewer_ended(session, "before it painted the scene")) return 0;
        if (!painting &&
            clock_type::now() - replayed_at > std::chrono::milliseconds(REPLAY_GRACE_MS)) {
            note("the recording shows nothing: its %ld records were replayed and the viewer, "
                 "which paints only when it holds objects, did not paint",
                 session->replay_records);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (painting) {
        note("the viewer did not finish painting the recording within %g s (a longer wait "
             "may be asked for)",
             limit_ms / 1000.0);
    } else if (cpu_seconds(session->link->pid) - cpu_before > limit_ms / 4000.0) {
        // NOTE: a viewer that worked all the while is painting a scene too large for the
        // wait, not showing a hidden window.
        note("the viewer was still painting after %g s: the scene is too large to paint "
             "within the wait",
             limit_ms / 1000.0);
    } else {
        note("the viewer painted nothing within %g s (%s)", limit_ms / 1000.0,
             session->replay ? "does the recording show any object?" : "is its window hidden?");
    }
    return 0;
}

} // namespace

// stat's size.
long file_size(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : 0;
}

// fstat's size of the open log.
long log_size(const orv_picture_session *session) {
    struct stat info;
    return fstat(session->log_fd, &info) == 0 ? (long)info.st_size : 0;
}

// orv_wait without waiting; the note names the log when it is the caller's.
int viewer_ended(orv_picture_session *session, const char *when) {
    int status;
    if (!orv_wait(session->link, 0, &status)) return 0;
    active_viewer = -1;
    std::string where = session->own_log ? "" : " (" + session->log_path + ")";
    note("the viewer ended %s with status %d; its last diagnostics%s:%s", when, status,
         where.c_str(), log_tail(session, 8).c_str());
    return 1;
}

// Whether the log holds a paint line between the offsets.
bool painted_between(const orv_picture_session *session, long from, long to) {
    std::string text = read_from(session, from);
    text.resize(std::min(text.size(), (size_t)std::max(to - from, 0L)));
    return text.find(paint_line) != std::string::npos;
}

// A redraw and the view query, then a paint line written after the answer.
// NOTE: the redraw goes before the query rather than after its answer, so that a scene
// whose last commands, the redraw and the query come in one pass is painted once, not a
// second time for the picture. The viewer paints and answers on one thread, so a paint
// line written after the answer was read comes from a paint that began after the query
// was handled; and one does come, as the redraw was handled no later. Only when a paint
// line was written while the answer was on its way (a paint that may have begun before
// the query) is another redraw asked for, as one was every time before.
int wait_and_grab(orv_picture_session *session, std::vector<unsigned char> *rgb, int *width,
                  int *height) {
    if (session->window == 0 && !find_viewer_window(session)) return 0;
    auto start = clock_type::now();
    long offset = 0;
    if (!session->replay) {
        long before = log_size(session);
        if (!orv_redraw(session->link)) {
            viewer_ended(session, "while the redraw was asked for");
            return 0;
        }
        view_frame frame;
        if (!orv_query_view(session->link, &frame, session->paint_limit_ms)) {
            if (!viewer_ended(session, "before it answered the view query"))
                note("the viewer did not answer the view query within %g s",
                     session->paint_limit_ms / 1000.0);
            return 0;
        }
        offset = log_size(session);
        session->times.settle_ms = ms_since(start);
        start = clock_type::now();
        if (painted_between(session, before, offset) && !orv_redraw(session->link)) {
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
