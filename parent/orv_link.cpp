// The parent side of the viewer's protocol: process start-up on pipes, framed
// messages with the parent's own sequence counter, the typed argument layouts of the
// 25 commands, and op-code lists split over command-15 messages.
#include "parent/orv_link.h"

#include "generic/protocol/deadline.h"
#include "generic/protocol/framing.h"
#include "generic/protocol/op_codes.h"
#include "plumbing/channel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The link's channel brought up to date with its public fields (a caller may have
// closed a pipe or moved the counter), ready for the framing.
channel *link_channel(orv_link *link) {
    channel *ch = link->wire;
    ch->input->read_fd = ch->input_fd = link->from_child;
    ch->output->write_fd = ch->output_fd = link->to_child;
    ch->send_sequence = link->send_sequence;
    return ch;
}

// 1 when an earlier send was cut short and the stream may hold part of a message.
int stream_torn(const orv_link *link) {
    int error = link->wire->output != nullptr ? link->wire->output->write_error : 0;
    return error == ETIMEDOUT || error == EINTR;
}

// A send refused before it starts: the reason kept for orv_send_error, 0.
int refuse_send(orv_link *link, int error) {
    if (link->wire->output != nullptr && !stream_torn(link))
        link->wire->output->write_error = error;
    errno = stream_torn(link) ? link->wire->output->write_error : error;
    return 0;
}

// Held bytes past which they are written, the link still holding.
constexpr size_t HELD_BYTES = 64 * 1024;

// Writes the bytes the link holds, if any; 1 when all went out (or none were held).
int write_held(orv_link *link) {
    if (link->held == nullptr || link->held->empty()) return 1;
    int ok = link->to_child >= 0 && !stream_torn(link) &&
             write_frames(link_channel(link), link->held->data(), link->held->size()) == 1;
    link->held->clear();
    if (!ok && link->wire->output != nullptr && link->wire->output->write_error != 0)
        errno = link->wire->output->write_error;
    return ok;
}

// Keeps one message framed under the next number; written at once past HELD_BYTES.
int hold_message(orv_link *link, int32_t code, const void *args, int length) {
    uint8_t head[MESSAGE_HEADER_BYTES + 4];
    frame_command(head, link->send_sequence, code, length);
    link->send_sequence = (int32_t)((uint32_t)link->send_sequence + 1u);
    link->held->insert(link->held->end(), head, head + sizeof head);
    if (length > 0 && args != nullptr) {
        const uint8_t *from = static_cast<const uint8_t *>(args);
        link->held->insert(link->held->end(), from, from + length);
    } else if (length > 0) {
        link->held->insert(link->held->end(), (size_t)length, 0);
    }
    return link->held->size() > HELD_BYTES ? write_held(link) : 1;
}

// Writes a name as the 8 blank-padded bytes of an object_name.
void put_name(uint8_t *p, const char *name) {
    std::memset(p, ' ', OBJECT_NAME_BYTES);
    if (name == nullptr) return;
    size_t n = strnlen(name, OBJECT_NAME_BYTES);
    std::memcpy(p, name, n);
}

// Sends a command whose only argument is a name.
int send_name(orv_link *link, int32_t code, const char *name) {
    uint8_t args[OBJECT_NAME_BYTES];
    put_name(args, name);
    return orv_send(link, code, args, sizeof args);
}

// Sends a command with n float arguments.
int send_floats(orv_link *link, int32_t code, const float *values, int n) {
    uint8_t args[12 * 4];
    for (int i = 0; i < n; i++)
        put_f32(args + 4 * i, values[i]);
    return orv_send(link, code, args, 4 * n);
}

int group_units(const orv_ops *ops, int i);

// Where the command-15 message that begins at unit start ends: after as many whole groups
// as it holds. Past the list's end when its last group is cut short.
// NOTE: a group is never parted; the first group of a message always goes in, so the
// messages advance even on a group above the limit.
int message_end(const orv_ops *ops, int start) {
    // NOTE: without texts every unit is a group of its own, and a message is 63 of them.
    if (!ops->has_texts) return std::max(start, std::min(start + ORV_OPS_PER_MESSAGE, ops->count));
    int end = start;
    while (end < ops->count) {
        int units = group_units(ops, end);
        if (end > start && end - start + units > ORV_OPS_PER_MESSAGE) break;
        end += units;
    }
    return end;
}

// Units at the front of the list that make whole messages as orv_send_ops parts them:
// every message that a following group closed (the last may still take more).
int closed_units(const orv_ops *ops) {
    if (!ops->has_texts)
        return ops->count > 0 ? (ops->count - 1) / ORV_OPS_PER_MESSAGE * ORV_OPS_PER_MESSAGE : 0;
    int closed = 0;
    for (int start = 0; start < ops->count;) {
        int end = message_end(ops, start);
        if (end >= ops->count) break;
        closed = start = end;
    }
    return closed;
}

// Hands the first n units to the list's flush and moves the rest to the front.
void flush_front(orv_ops *ops, int n) {
    if (n <= 0) return;
    orv_ops messages = *ops;
    messages.count = messages.capacity = n;
    messages.flush = nullptr;
    if (!ops->flush(ops->flush_context, &messages)) ops->flush_failed = 1;
    std::memmove(ops->units, ops->units + (size_t)n * OP_UNIT_BYTES,
                 (size_t)(ops->count - n) * OP_UNIT_BYTES);
    ops->count -= n;
}

// Makes room for n more units; 0 when memory is short. A streaming list hands its whole
// messages on first.
int reserve_units(orv_ops *ops, int n) {
    if (ops->count + n <= ops->capacity) return 1;
    if (ops->flush != nullptr && ops->count > 0) {
        flush_front(ops, closed_units(ops));
        if (ops->count + n <= ops->capacity) return 1;
    }
    int capacity = ops->capacity > 0 ? ops->capacity : 64;
    while (capacity < ops->count + n)
        capacity *= 2;
    void *grown = std::realloc(ops->units, (size_t)capacity * OP_UNIT_BYTES);
    if (grown == nullptr) return 0;
    ops->units = (uint8_t *)grown;
    ops->capacity = capacity;
    return 1;
}

// Appends one op entry from its four raw words.
int append_entry(orv_ops *ops, int32_t op, const uint32_t words[3]) {
    if (!reserve_units(ops, 1)) return 0;
    uint8_t *unit = ops->units + (size_t)ops->count * OP_UNIT_BYTES;
    for (int k = 0; k < 3; k++)
        put_i32(unit + 4 * k, (int32_t)words[k]);
    put_i32(unit + 12, op);
    ops->count++;
    return 1;
}

// The bits of a float as an operand word.
uint32_t float_bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Units taken by the entry at unit i: 1, plus its text units for a text entry. Lists are
// only built through the appenders above, so a text entry always has its text behind it.
int group_units(const orv_ops *ops, int i) {
    const uint8_t *unit = ops->units + (size_t)i * OP_UNIT_BYTES;
    int32_t op = get_i32(unit + 12);
    if (!op_is_text(op)) return 1;
    return 1 + (get_i32(unit) + OP_UNIT_BYTES) / OP_UNIT_BYTES;
}

} // namespace

namespace {

// Starts the child on fresh pipes; none when a pipe, the fork or the exec fails. A tied
// child asks the kernel for SIGTERM when the thread that started it ends.
orv_link *spawn(const char *binary, const char *const *args, const char *stderr_path, int tied) {
    if (binary == nullptr) return nullptr;
    // NOTE: the argument vector and the log descriptor are made before the fork, so the
    // child only calls functions that are safe between fork and exec.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(binary));
    for (int i = 0; args != nullptr && args[i] != nullptr; i++)
        argv.push_back(const_cast<char *>(args[i]));
    argv.push_back(nullptr);
    int log_fd = -1;
    if (stderr_path != nullptr) {
        log_fd = open(stderr_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log_fd < 0) return nullptr;
    }
    int input[2], output[2], failure[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        if (log_fd >= 0) close(log_fd);
        return nullptr;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]), close(input[1]);
        if (log_fd >= 0) close(log_fd);
        return nullptr;
    }
    // NOTE: the child writes its errno here when exec fails; a successful exec closes
    // the pipe unwritten, which is how the parent tells the two apart.
    if (pipe2(failure, O_CLOEXEC) != 0) {
        close(input[0]), close(input[1]), close(output[0]), close(output[1]);
        if (log_fd >= 0) close(log_fd);
        return nullptr;
    }
    signal(SIGPIPE, SIG_IGN);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // NOTE: a parent that died before the request was made is seen in getppid.
        if (tied && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)) _exit(127);
        // NOTE: a parent started with descriptor 0, 1 or 2 closed gets those numbers for
        // its pipes and its log, where one dup2 below would overwrite another, or meet
        // itself and leave close-on-exec set. So every descriptor the child keeps is
        // moved above 2 first.
        int report = fcntl(failure[1], F_DUPFD_CLOEXEC, 3);
        int kept[3] = {fcntl(input[0], F_DUPFD_CLOEXEC, 3), fcntl(output[1], F_DUPFD_CLOEXEC, 3),
                       log_fd >= 0 ? fcntl(log_fd, F_DUPFD_CLOEXEC, 3) : -1};
        int error = 0;
        if (report < 0 || kept[0] < 0 || kept[1] < 0 || (log_fd >= 0 && kept[2] < 0)) error = errno;
        // NOTE: dup2 clears close-on-exec on the copies, so exactly these three survive.
        for (int k = 0; k < 3 && error == 0; k++)
            if (kept[k] >= 0 && dup2(kept[k], k) < 0) error = errno;
        if (error == 0) {
            signal(SIGPIPE, SIG_DFL);
            execvp(binary, argv.data());
            error = errno;
        }
        ssize_t ignored = write(report >= 0 ? report : failure[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    close(failure[1]);
    // NOTE: the parent's end is non-blocking, so a send that finds the pipe full waits
    // in poll, where its time-out and a signal can end the wait; the viewer's end is a
    // description of its own and stays blocking.
    fcntl(input[1], F_SETFL, fcntl(input[1], F_GETFL) | O_NONBLOCK);
    if (log_fd >= 0) close(log_fd);
    int exec_error = 0;
    ssize_t got = -1;
    if (pid > 0) {
        do
            got = read(failure[0], &exec_error, sizeof exec_error);
        while (got < 0 && errno == EINTR);
    }
    close(failure[0]);
    if (pid < 0 || got > 0) {
        close(input[1]);
        close(output[0]);
        if (pid > 0) waitpid(pid, nullptr, 0);
        return nullptr;
    }
    // NOTE: both ends are opened present, so the framing can follow the descriptors as
    // orv_close_input and orv_close_output set them to -1.
    channel *wire = channel_open(output[0], input[1]);
    if (!wire) {
        close(input[1]);
        close(output[0]);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return nullptr;
    }
    orv_link *link = new orv_link;
    link->wire = wire;
    link->pid = pid;
    link->to_child = input[1];
    link->from_child = output[0];
    link->send_sequence = 0;
    link->reaped = 0;
    link->status = -1;
    link->pending = nullptr;
    link->held = nullptr;
    wire->output->write_limit_ms = ORV_SEND_TIMEOUT_MS;
    return link;
}

} // namespace

// An independent child: it outlives the parent.
orv_link *orv_spawn(const char *binary, const char *const *args, const char *stderr_path) {
    return spawn(binary, args, stderr_path, 0);
}

// A child that ends with the parent.
orv_link *orv_spawn_tied(const char *binary, const char *const *args, const char *stderr_path) {
    return spawn(binary, args, stderr_path, 1);
}

// One message under the next sequence number; 1 when written whole.
int orv_send(orv_link *link, int32_t code, const void *args, int length) {
    if (length < 0) return 0;
    if (stream_torn(link) || link->to_child < 0) {
        // NOTE: the counter advances whatever the outcome, as for a send that is tried.
        link->send_sequence = (int32_t)((uint32_t)link->send_sequence + 1u);
        return refuse_send(link, EBADF);
    }
    if (link->held != nullptr) return hold_message(link, code, args, length);
    channel *ch = link_channel(link);
    int sent = send_command(ch, code, args, length);
    link->send_sequence = ch->send_sequence;
    return sent;
}

int orv_hold(orv_link *link) {
    if (link->held != nullptr) return 1;
    link->held = new (std::nothrow) std::vector<uint8_t>();
    return link->held != nullptr;
}

int orv_release(orv_link *link) {
    int ok = write_held(link);
    delete link->held;
    link->held = nullptr;
    return ok;
}

// The bytes as they are; 1 when written whole.
int orv_send_raw(orv_link *link, const void *bytes, int n) {
    if (n < 0 || !write_held(link)) return 0;
    if (stream_torn(link)) return refuse_send(link, EBADF);
    if (n == 0) return link->to_child >= 0 ? 1 : 0;
    return write_all(link_channel(link), bytes, n) > 0 ? 1 : 0;
}

// A header of the caller's choosing and a payload; 1 when written whole.
int orv_send_frame(orv_link *link, int32_t sequence, int32_t length_field, const void *payload,
                   int payload_bytes) {
    if (!write_held(link)) return 0;
    return send_frame(link_channel(link), sequence, length_field, payload, payload_bytes);
}

// One reply within the time-out; the argument bytes stored, or -1.
int orv_receive(orv_link *link, int32_t *sequence, int32_t *code, uint8_t *args, int capacity,
                int timeout_ms) {
    if (link->from_child < 0) return -1;
    return receive_reply(link_channel(link), sequence, code, args, capacity, timeout_ms);
}

// Events kept while a view answer was awaited: a growable ring, oldest at first.
struct orv_event_queue {
    orv_event *items; // capacity slots
    int capacity;
    int first;           // slot of the oldest event
    int count;           // events kept
    int32_t ready_kinds; // the kinds of the viewer's last OVERLAY_READY; 0 before one
    int answers_due;     // commands 1000 with the overlay bit whose answer is not yet read
    int answers_stale;   // of those, the ones sent before a command 1000 without the bit
};

// The link's queue, made empty the first time; none when memory is short.
static orv_event_queue *queue_of(orv_link *link) {
    if (link->pending == nullptr)
        link->pending = static_cast<orv_event_queue *>(std::calloc(1, sizeof(orv_event_queue)));
    return link->pending;
}

// Keeps an event at the end of the queue; 0 when memory is short (the event is lost).
static int keep_event(orv_link *link, const orv_event *event) {
    orv_event_queue *q = queue_of(link);
    if (q == nullptr) return 0;
    if (q->count == q->capacity) {
        int capacity = q->capacity ? 2 * q->capacity : 16;
        auto *items = static_cast<orv_event *>(std::malloc(sizeof(orv_event) * capacity));
        if (items == nullptr) return 0;
        for (int i = 0; i < q->count; i++)
            items[i] = q->items[(q->first + i) % q->capacity];
        std::free(q->items);
        q->items = items;
        q->capacity = capacity;
        q->first = 0;
    }
    q->items[(q->first + q->count) % q->capacity] = *event;
    q->count++;
    return 1;
}

// The oldest kept event into out: 1, or 0 when none is kept.
static int take_event(orv_link *link, orv_event *out) {
    orv_event_queue *q = link->pending;
    if (q == nullptr || q->count == 0) return 0;
    *out = q->items[q->first];
    q->first = (q->first + 1) % q->capacity;
    q->count--;
    return 1;
}

static void free_events(orv_link *link) {
    if (link->pending) std::free(link->pending->items);
    std::free(link->pending);
    link->pending = nullptr;
}

// Reads one message within timeout_ms into out when it is an event or a view answer:
// 1 then; 2 for a message of another code or size (read and passed over); 0 on time-out;
// -1 at the end of the pipe or on failure.
static int read_event(orv_link *link, orv_event *out, int timeout_ms) {
    if (link->from_child < 0) return -1;
    channel *ch = link_channel(link);
    // NOTE: waiting for the first byte apart tells a time-out from the end of the pipe;
    // the viewer writes each message whole, so the rest follows at once.
    int waited = channel_wait_for(ch, timeout_ms);
    if (waited <= 0) return waited;
    uint8_t args[CLICK_EVENT_BYTES > (int)sizeof(view_frame) ? CLICK_EVENT_BYTES
                                                             : (int)sizeof(view_frame)];
    int32_t sequence, code;
    int n = receive_reply(ch, &sequence, &code, args, (int)sizeof args, -1);
    if (n < 0) return -1;
    *out = orv_event{};
    out->code = code;
    out->sequence = sequence;
    if (code == EVENT_CLICK && get_click_event(args, n, &out->click)) return 1;
    if (code == EVENT_KEY && get_key_event(args, n, &out->key)) return 1;
    if (code == OVERLAY_READY && n == OVERLAY_READY_BYTES) {
        orv_event_queue *q = queue_of(link);
        if (q && q->answers_due > 0) q->answers_due--;
        if (q && q->answers_stale > 0)
            q->answers_stale--;
        else if (q)
            q->ready_kinds = get_i32(args);
        return 2;
    }
    if (code == CMD_FIT && n == (int)sizeof(view_frame)) {
        float *fields = &out->view.centre[0];
        for (int i = 0; i < 12; i++)
            fields[i] = get_f32(args + 4 * i);
        return 1;
    }
    return 2;
}

// The deadline timeout_ms from now (not looked at when timeout_ms is negative).
static std::chrono::steady_clock::time_point deadline_in(int timeout_ms) {
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
}

// Command 18 and its 48-byte code-9 answer; 1 with the frame. Events before it are kept.
int orv_query_view(orv_link *link, view_frame *out, int timeout_ms) {
    int sent = orv_send(link, CMD_QUERY_VIEW, nullptr, 0);
    if (link->held != nullptr && !orv_release(link)) sent = 0;
    if (!sent) return 0;
    auto deadline = deadline_in(timeout_ms);
    for (;;) {
        orv_event event;
        int r = read_event(link, &event, remaining_ms(deadline, timeout_ms));
        if (r <= 0) return 0;
        if (r == 2) continue;
        if (event.code == CMD_FIT) {
            *out = event.view;
            return 1;
        }
        keep_event(link, &event);
    }
}

int orv_events(orv_link *link, int32_t kinds) {
    uint8_t args[4];
    put_i32(args, kinds);
    // NOTE: without the bit the viewer turns the overlay off and answers nothing; the
    // answers still to come belong to the earlier commands and are passed over.
    orv_event_queue *q = queue_of(link);
    if (q && (kinds & EVENTS_OVERLAY)) q->answers_due++;
    if (q && !(kinds & EVENTS_OVERLAY)) {
        q->answers_stale = q->answers_due;
        q->ready_kinds = 0;
    }
    return orv_send(link, CMD_EVENTS, args, 4);
}

int orv_events_with_overlay(orv_link *link, int32_t kinds) {
    return orv_events(link, kinds | EVENTS_OVERLAY);
}

int32_t orv_ready_kinds(const orv_link *link) {
    return link->pending ? link->pending->ready_kinds : 0;
}

int orv_overlay_ready(const orv_link *link) {
    return (orv_ready_kinds(link) & EVENTS_OVERLAY) != 0;
}

int orv_overlay(orv_link *link, const overlay_item *items, int count) {
    uint8_t args[RECORD_ARG_BYTES];
    int first = 0, flags = OVERLAY_REPLACE;
    // NOTE: a message no larger than a record's argument bytes, so a recording keeps it whole.
    do {
        int at = OVERLAY_FIRST_OFFSET, n = 0;
        while (first + n < count &&
               at + overlay_item_bytes(&items[first + n]) <= (int)sizeof args) {
            at += put_overlay_item(args + at, &items[first + n]);
            n++;
        }
        put_i32(args, flags);
        put_i32(args + 4, n);
        if (!orv_send(link, CMD_OVERLAY, args, at)) return 0;
        first += n;
        flags = 0;
    } while (first < count);
    return 1;
}

int orv_next_event(orv_link *link, orv_event *out, int timeout_ms) {
    if (take_event(link, out)) return 1;
    auto deadline = deadline_in(timeout_ms);
    for (;;) {
        int r = read_event(link, out, remaining_ms(deadline, timeout_ms));
        if (r != 2) return r;
    }
}

int orv_pending_events(const orv_link *link) {
    return link->pending ? link->pending->count : 0;
}

// The typed senders: each lays out its command's arguments little-endian and sends.
int orv_quit(orv_link *link) {
    return orv_send(link, CMD_QUIT, nullptr, 0);
}

int orv_reset(orv_link *link) {
    return orv_send(link, CMD_RESET, nullptr, 0);
}

int orv_redraw(orv_link *link) {
    return orv_send(link, CMD_REDRAW, nullptr, 0);
}

int orv_azimuth(orv_link *link, float azimuth) {
    return send_floats(link, CMD_AZIMUTH, &azimuth, 1);
}

int orv_dip(orv_link *link, float dip) {
    return send_floats(link, CMD_DIP, &dip, 1);
}

int orv_fov(orv_link *link, float fov) {
    return send_floats(link, CMD_FOV, &fov, 1);
}

int orv_depth(orv_link *link, float near_z, float far_z) {
    const float values[] = {near_z, far_z};
    return send_floats(link, CMD_DEPTH, values, 2);
}

int orv_target(orv_link *link, float x, float y, float z) {
    const float values[] = {x, y, z};
    return send_floats(link, CMD_TARGET, values, 3);
}

int orv_eye(orv_link *link, float pan_x, float pan_y, float distance) {
    const float values[] = {pan_x, pan_y, distance};
    return send_floats(link, CMD_EYE, values, 3);
}

int orv_fit(orv_link *link, const view_frame *frame) {
    return send_floats(link, CMD_FIT, &frame->centre[0], 12);
}

int orv_category(orv_link *link, const char *name) {
    return send_name(link, CMD_CATEGORY, name);
}

int orv_reserved_11(orv_link *link, const char *name1, const char *name2, const char *name3,
                    int32_t value1, int32_t value2) {
    uint8_t args[3 * OBJECT_NAME_BYTES + 8];
    put_name(args, name1);
    put_name(args + 8, name2);
    put_name(args + 16, name3);
    put_i32(args + 24, value1);
    put_i32(args + 28, value2);
    return orv_send(link, CMD_RESERVED_11, args, sizeof args);
}

int orv_delete(orv_link *link, const char *name) {
    return send_name(link, CMD_DELETE, name);
}

int orv_colours(orv_link *link, const float *rgb, int n) {
    int entries = n > 0 ? n : 0;
    std::vector<uint8_t> args(4 + (size_t)entries * COLOUR_ENTRY_BYTES);
    put_i32(args.data(), n);
    for (int i = 0; i < 3 * entries; i++)
        put_f32(args.data() + COLOURS_FIRST_OFFSET + 4 * i, rgb[i]);
    return orv_send(link, CMD_COLOURS, args.data(), (int)args.size());
}

int orv_begin_object(orv_link *link, const char *name) {
    return send_name(link, CMD_BEGIN_OBJECT, name);
}

int orv_add_ops(orv_link *link, const uint8_t *units, int count) {
    int bytes = count > 0 ? count * OP_UNIT_BYTES : 0;
    std::vector<uint8_t> args(4 + (size_t)bytes);
    put_i32(args.data(), count);
    if (bytes > 0) std::memcpy(args.data() + 4, units, (size_t)bytes);
    return orv_send(link, CMD_ADD_OPS, args.data(), (int)args.size());
}

int orv_hide(orv_link *link, const char *name) {
    return send_name(link, CMD_HIDE, name);
}

int orv_show(orv_link *link, const char *name) {
    return send_name(link, CMD_SHOW, name);
}

int orv_light(orv_link *link, float a, float b, float level) {
    const float values[] = {a, b, level};
    return send_floats(link, CMD_LIGHT, values, 3);
}

int orv_background(orv_link *link, int32_t colour_index) {
    uint8_t args[4];
    put_i32(args, colour_index);
    return orv_send(link, CMD_BACKGROUND, args, sizeof args);
}

int orv_clip_planes(orv_link *link, const double planes[][4], int n) {
    int count = n > 0 ? n : 0;
    // NOTE: the 4 bytes after the count are not read by the viewer; they are sent as 0.
    std::vector<uint8_t> args(8 + (size_t)count * CLIP_PLANE_BYTES, 0);
    put_i32(args.data(), n);
    for (int i = 0; i < count; i++)
        for (int k = 0; k < 4; k++)
            put_f64(args.data() + CLIP_PLANES_FIRST_OFFSET + CLIP_PLANE_BYTES * i + 8 * k,
                    planes[i][k]);
    return orv_send(link, CMD_CLIP_PLANES, args.data(), (int)args.size());
}

int orv_reserved_22(orv_link *link) {
    return orv_send(link, CMD_RESERVED_22, nullptr, 0);
}

int orv_transparency(orv_link *link, float alpha) {
    return send_floats(link, CMD_TRANSPARENCY, &alpha, 1);
}

int orv_object_mode(orv_link *link, const char *name, int32_t mode) {
    uint8_t args[OBJECT_NAME_BYTES + 4];
    put_name(args, name);
    put_i32(args + OBJECT_MODE_VALUE_OFFSET, mode);
    return orv_send(link, CMD_OBJECT_MODE, args, sizeof args);
}

// An empty list with nothing allocated.
void orv_ops_init(orv_ops *ops) {
    ops->units = nullptr;
    ops->count = 0;
    ops->capacity = 0;
    ops->flush = nullptr;
    ops->flush_context = nullptr;
    ops->flush_failed = 0;
    ops->has_texts = 0;
}

// Releases the units and leaves an empty list.
void orv_ops_free(orv_ops *ops) {
    std::free(ops->units);
    orv_ops_init(ops);
}

// The room is taken at once, so the list never grows past it while whole messages can go.
void orv_ops_stream(orv_ops *ops, int (*flush)(void *context, const orv_ops *messages),
                    void *context) {
    ops->flush = flush;
    ops->flush_context = context;
    ops->flush_failed = 0;
    reserve_units(ops, ORV_OPS_STREAM_UNITS);
}

// The rest, whole or not: the list's last message.
int orv_ops_flush(orv_ops *ops) {
    if (ops->flush == nullptr) return 0;
    flush_front(ops, ops->count);
    return !ops->flush_failed;
}

// One entry without operands; the text op-codes are refused.
int orv_op(orv_ops *ops, int32_t op) {
    if (op_is_text(op)) return 0;
    const uint32_t words[3] = {0, 0, 0};
    return append_entry(ops, op, words);
}

// One entry with three floats; the text op-codes are refused.
int orv_op3(orv_ops *ops, int32_t op, float x, float y, float z) {
    if (op_is_text(op)) return 0;
    const uint32_t words[3] = {float_bits(x), float_bits(y), float_bits(z)};
    return append_entry(ops, op, words);
}

// One entry with an integer; the text op-codes are refused.
int orv_op_int(orv_ops *ops, int32_t op, int32_t value) {
    if (op_is_text(op)) return 0;
    const uint32_t words[3] = {(uint32_t)value, 0, 0};
    return append_entry(ops, op, words);
}

// A rendering style entry: the style, then the float.
int orv_op_style(orv_ops *ops, int32_t style, float value) {
    const uint32_t words[3] = {(uint32_t)style, float_bits(value), 0};
    return append_entry(ops, OP_RENDERING_STYLE, words);
}

// A text entry and its zero-padded text units; 0 for a text that cannot travel.
int orv_op_text(orv_ops *ops, int32_t op, const char *text) {
    if (!op_is_text(op) || text == nullptr) return 0;
    size_t length = std::strlen(text);
    if (length == 0 || length > (size_t)ORV_TEXT_MAX) return 0;
    int text_units = ((int)length + OP_UNIT_BYTES) / OP_UNIT_BYTES;
    if (!reserve_units(ops, 1 + text_units)) return 0;
    ops->has_texts = 1;
    const uint32_t words[3] = {(uint32_t)length, 0, 0};
    append_entry(ops, op, words);
    uint8_t *first = ops->units + (size_t)ops->count * OP_UNIT_BYTES;
    std::memset(first, 0, (size_t)text_units * OP_UNIT_BYTES);
    std::memcpy(first, text, length);
    ops->count += text_units;
    return 1;
}

// The other list's units behind this one's.
int orv_ops_append(orv_ops *ops, const orv_ops *more) {
    if (more->count == 0) return 1;
    if (!reserve_units(ops, more->count)) return 0;
    std::memcpy(ops->units + (size_t)ops->count * OP_UNIT_BYTES, more->units,
                (size_t)more->count * OP_UNIT_BYTES);
    ops->count += more->count;
    ops->has_texts |= more->has_texts;
    return 1;
}

// The room made as for any entry, and taken.
uint8_t *orv_ops_extend(orv_ops *ops, int n) {
    if (n <= 0 || !reserve_units(ops, n)) return nullptr;
    uint8_t *first = ops->units + (size_t)ops->count * OP_UNIT_BYTES;
    ops->count += n;
    return first;
}

// Messages of a list that go out in one write: enough that the pipe's lock and the
// system call are paid once for many messages, few enough that a kept list of any
// length is framed in a buffer of bounded size.
constexpr size_t OPS_BATCH_BYTES = 256 * 1024;

// Whole messages behind one another, each as orv_add_ops would frame it.
int orv_frame_ops(int32_t *sequence, const orv_ops *ops, int start, std::vector<uint8_t> *out,
                  size_t max_bytes) {
    size_t first = out->size();
    while (start < ops->count) {
        int end = std::min(message_end(ops, start), ops->count);
        int count = end - start;
        size_t bytes = (size_t)count * OP_UNIT_BYTES;
        if (out->size() > first && out->size() + MESSAGE_HEADER_BYTES + 8 + bytes > max_bytes)
            break;
        // NOTE: inserted, not resized into: a resize would clear the bytes first.
        uint8_t head[MESSAGE_HEADER_BYTES + 8];
        put_i32(frame_command(head, *sequence, CMD_ADD_OPS, 4 + (int)bytes), count);
        *sequence = (int32_t)((uint32_t)*sequence + 1u);
        const uint8_t *units = ops->units + (size_t)start * OP_UNIT_BYTES;
        out->insert(out->end(), head, head + sizeof head);
        out->insert(out->end(), units, units + bytes);
        start = end;
    }
    return start;
}

// The number of command-15 messages the list makes.
int orv_ops_messages(const orv_ops *ops) {
    int messages = 0;
    for (int start = 0; start < ops->count; messages++)
        start = std::min(message_end(ops, start), ops->count);
    return messages;
}

// The list in command-15 messages of whole groups, many to a write; 1 when all were
// written. The counter advances by every message of the list whatever the outcome, as
// it would for the messages sent one by one.
int orv_send_ops(orv_link *link, const orv_ops *ops) {
    if (ops->count == 0) return 1;
    if (stream_torn(link) || link->to_child < 0) {
        int messages = orv_ops_messages(ops);
        link->send_sequence = (int32_t)((uint32_t)link->send_sequence + (uint32_t)messages);
        return refuse_send(link, EBADF);
    }
    if (link->held != nullptr) {
        for (int start = 0; start < ops->count;)
            start = orv_frame_ops(&link->send_sequence, ops, start, link->held, (size_t)-1);
        return link->held->size() > HELD_BYTES ? write_held(link) : 1;
    }
    channel *ch = link_channel(link);
    std::vector<uint8_t> batch;
    batch.reserve(std::min(OPS_BATCH_BYTES, (size_t)ops->count * OP_UNIT_BYTES + 4096));
    for (int start = 0; start < ops->count;) {
        batch.clear();
        start = orv_frame_ops(&link->send_sequence, ops, start, &batch, OPS_BATCH_BYTES);
        if (write_frames(ch, batch.data(), batch.size()) == 1) continue;
        // NOTE: the viewer has gone or the stream is torn: every later message would
        // fail too. They are counted, not written.
        orv_ops rest = *ops;
        rest.units += (size_t)start * OP_UNIT_BYTES;
        rest.count -= start;
        link->send_sequence =
            (int32_t)((uint32_t)link->send_sequence + (uint32_t)orv_ops_messages(&rest));
        ch->send_sequence = link->send_sequence;
        if (ch->output->write_error != 0) errno = ch->output->write_error;
        return 0;
    }
    ch->send_sequence = link->send_sequence;
    return 1;
}

// The limit on the output end's waits for room.
void orv_set_send_timeout(orv_link *link, int timeout_ms) {
    link->wire->output->write_limit_ms = timeout_ms > 0 ? timeout_ms : 0;
}

int orv_send_timeout(const orv_link *link) {
    return link->wire->output->write_limit_ms;
}

void orv_set_send_interruptible(orv_link *link, int on) {
    link->wire->output->write_interruptible = on ? 1 : 0;
}

int orv_send_error(const orv_link *link) {
    return link->wire->output != nullptr ? link->wire->output->write_error : 0;
}

// Closes the child's standard input; 0 when already closed.
int orv_close_input(orv_link *link) {
    if (link->to_child < 0) return 0;
    write_held(link);
    close(link->to_child);
    link->to_child = -1;
    return 1;
}

// Closes the read end of the child's output; 0 when already closed.
int orv_close_output(orv_link *link) {
    if (link->from_child < 0) return 0;
    close(link->from_child);
    link->from_child = -1;
    return 1;
}

// 1 once the child has ended, with its status; 0 when the time ran out.
int orv_wait(orv_link *link, int timeout_ms, int *status) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!link->reaped) {
        int raw = 0;
        pid_t r = waitpid(link->pid, &raw, timeout_ms < 0 ? 0 : WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return 0;
        if (r == link->pid) {
            link->reaped = 1;
            link->status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (remaining_ms(deadline, timeout_ms) == 0) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (status != nullptr) *status = link->status;
    return 1;
}

// SIGKILL to a child not yet collected.
void orv_kill(orv_link *link) {
    if (!link->reaped) kill(link->pid, SIGKILL);
}

// Closes the pipes, collects an ended child and releases the link.
void orv_free(orv_link *link) {
    if (link == nullptr) return;
    orv_close_input(link);
    orv_close_output(link);
    orv_wait(link, 0, nullptr);
    channel_free(link->wire);
    free_events(link);
    delete link->held;
    delete link;
}
