// Command streams played into the viewer's own logic, as the viewer's replay and its
// idle pass hand them to the dispatcher, with the recording gx back end in place of
// OpenGL: a recording's 1024-byte records, a file of framed messages, or what a parent
// sent on a capture link.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "export/scene_replay.h"
#include "generic/protocol/framing.h"
#include "generic/viewer/dispatcher.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/view_state.h"
#include "openglgx/colour_table.h"
#include "openglgx/recording/gx_recording.h"

namespace {

// Hands one command to the dispatcher; 0 once the stream is over (command 0).
int play_command(int32_t code, const uint8_t *arguments, int area_bytes) {
    // NOTE: command 0 would end this process; in the viewer it ends the stream, and so
    // it does here. A view query has no one to answer and changes nothing.
    if (code == CMD_QUIT) return 0;
    if (code == CMD_QUERY_VIEW) return 1;
    do_cmd(code, arguments, area_bytes);
    // The gx calls are not needed; the list is kept from filling.
    if (gx_call_count > GX_CALLS_MAX / 2) gx_recording_clear();
    return 1;
}

} // namespace

void replay_begin(int width, int height) {
    verbose = 0;
    parent_channel = nullptr;
    window_width = width;
    window_height = height;
    view_state_init();
    palette_reset();
    reset_scene();
    set_category("unknown");
    gx_recording_clear();
    redraw_pending = menu_rebuild_pending = 0;
}

int replay_recording(const char *path, std::string *why) {
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        *why = std::string(path) + ": cannot read the recording: " + std::strerror(errno);
        return 0;
    }
    uint8_t record[RECORD_BYTES];
    uint8_t arguments[ARG_AREA_BYTES] = {};
    int records = 0;
    while (std::fread(record, 1, sizeof record, file) == sizeof record) {
        records++;
        std::memcpy(arguments, record + 4, RECORD_ARG_BYTES);
        if (!play_command(get_i32(record), arguments, RECORD_ARG_BYTES)) break;
    }
    std::fclose(file);
    if (records == 0) {
        *why = std::string(path) + ": not a recording (it holds no whole " +
               std::to_string(RECORD_BYTES) + "-byte record)";
        return 0;
    }
    return 1;
}

int replay_messages(int fd) {
    channel *ch = channel_open(fd, -1);
    if (ch == nullptr) return 0;
    int32_t code;
    uint8_t arguments[ARG_AREA_BYTES];
    while (channel_available(ch))
        if (receive_command(ch, &code, arguments) && !play_command(code, arguments, ARG_AREA_BYTES))
            break;
    channel_free(ch);
    return 1;
}

int replay_stream(const char *path, std::string *why) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::string(path) + ": cannot read the stream: " + std::strerror(errno);
        return 0;
    }
    int ok = replay_messages(fd);
    close(fd);
    if (!ok) *why = "out of memory";
    return ok;
}

orv_link *capture_link() {
    int fd = memfd_create("orv-scene", MFD_CLOEXEC);
    // NOTE: the answers come from an empty input, so a view query fails at once.
    int answers = open("/dev/null", O_RDONLY | O_CLOEXEC);
    channel *wire = fd >= 0 && answers >= 0 ? channel_open(answers, fd) : nullptr;
    if (wire == nullptr) {
        if (fd >= 0) close(fd);
        if (answers >= 0) close(answers);
        return nullptr;
    }
    orv_link *link = new orv_link();
    link->pid = -1;
    link->to_child = fd;
    link->from_child = answers;
    link->send_sequence = 0;
    // NOTE: there is no child: marked as collected, so waiting never asks the system.
    link->reaped = 1;
    link->status = 0;
    link->wire = wire;
    link->pending = nullptr;
    link->held = nullptr;
    return link;
}

int replay_capture(orv_link *link, std::string *why) {
    if (link == nullptr || link->to_child < 0) {
        *why = "the capture link is closed";
        return 0;
    }
    // NOTE: the one descriptor is read from the start and left where the writes go on.
    off_t end = lseek(link->to_child, 0, SEEK_END);
    int fd =
        open(("/proc/self/fd/" + std::to_string(link->to_child)).c_str(), O_RDONLY | O_CLOEXEC);
    if (end < 0 || fd < 0) {
        *why = std::string("cannot read what was sent: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return 0;
    }
    int ok = replay_messages(fd);
    close(fd);
    if (!ok) *why = "out of memory";
    return ok;
}
