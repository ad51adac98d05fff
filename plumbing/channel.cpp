// The pipe channel over POSIX descriptors: FIONREAD tells how many bytes wait, poll()
// waits for them, read() and write() move them. Reads go through a 1 MiB buffer of the
// channel's own, so a stream of small messages costs one read() per buffer-full rather
// than system calls per message. Any blocking call cut short by a signal is simply made
// again.
#include "plumbing/channel.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

// Reply pipes whose reader has gone make write() fail with EPIPE instead of ending us.
static void ignore_broken_pipes() {
    signal(SIGPIPE, SIG_IGN);
}

channel *channel_open(int input_fd, int output_fd) {
    ignore_broken_pipes();
    channel *ch = new (std::nothrow) channel();
    pipe_end *input =
        input_fd >= 0 ? new (std::nothrow) pipe_end{input_fd, -1, 0, 0, 0, -1} : nullptr;
    pipe_end *output =
        output_fd >= 0 ? new (std::nothrow) pipe_end{-1, output_fd, 0, 0, 0, -1} : nullptr;
    transfer_area *transfer = new (std::nothrow) transfer_area();
    // NOTE: the buffer's bytes are left as they are: a page of it is touched only when
    // the input comes that far.
    input_buffer *buffer = input_fd >= 0 ? new (std::nothrow) input_buffer : nullptr;
    if (buffer) buffer->start = buffer->end = buffer->kernel_waiting = 0;
    if (!ch || !transfer || (input_fd >= 0 && (!input || !buffer)) || (output_fd >= 0 && !output)) {
        delete ch;
        delete input;
        delete output;
        delete transfer;
        delete buffer;
        return nullptr;
    }
    ch->process = -1;
    ch->input_fd = input ? input->read_fd : -1;
    ch->output_fd = output ? output->write_fd : -1;
    ch->input = input;
    ch->output = output;
    ch->transfer = transfer;
    ch->buffer = buffer;
    ch->send_sequence = 0;
    ch->last_received_sequence = -1;
    return ch;
}

channel *channel_open_std() {
    return channel_open(STDIN_FILENO, STDOUT_FILENO);
}

void channel_free(channel *ch) {
    if (!ch) return;
    delete ch->input;
    delete ch->output;
    delete ch->transfer;
    delete ch->buffer;
    delete ch;
}

int end_available(pipe_end *end, int *waiting) {
    *waiting = 0;
    if (!end || end->read_fd < 0) return -1;
    int count = 0;
    int r;
    do {
        r = ioctl(end->read_fd, FIONREAD, &count);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    *waiting = std::max(count, 0);
    return 1;
}

int end_wait(pipe_end *end) {
    return end_wait_for(end, -1);
}

int end_wait_for(pipe_end *end, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int waiting;
        if (end_available(end, &waiting) < 0) return -1;
        if (waiting > 0) return 1;
        int left = -1;
        if (timeout_ms >= 0) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
            left = ms > 0 ? (int)ms : 0;
        }
        pollfd p = {end->read_fd, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (p.revents & (POLLERR | POLLNVAL))) return -1;
        if (r == 0) return 2;
        if (end_available(end, &waiting) < 0) return -1;
        if (waiting > 0) return 1;
        // NOTE: readable or hung up with nothing waiting is the end of the input: a pipe
        // whose writers are all gone, or a regular file read to its end.
        if (p.revents & (POLLIN | POLLHUP)) return 0;
    }
}

int end_read_some(pipe_end *end, uint8_t *destination, int n) {
    if (!end || end->read_fd < 0 || n <= 0) return -1;
    for (;;) {
        ssize_t r = read(end->read_fd, destination, (size_t)n);
        if (r >= 0) return (int)r;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // NOTE: a descriptor in non-blocking mode has nothing yet; wait for it as a
        // blocking read would, so the bytes already taken of a message are not lost.
        pollfd p = {end->read_fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return -1;
    }
}

int end_write_bytes(pipe_end *end, const uint8_t *source, int n) {
    if (!end || end->write_fd < 0 || n <= 0) return 0;
    int limited = end->write_limit_ms > 0;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(end->write_limit_ms);
    for (;;) {
        ssize_t r = write(end->write_fd, source, (size_t)n);
        if (r >= 0) return (int)r;
        if (errno == EINTR && !end->write_interruptible) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            end->write_error = errno;
            return -1;
        }
        // NOTE: a non-blocking output that is full waits for room as a blocking one
        // would, for at most the limit when there is one.
        int wait_ms = -1;
        if (limited) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            wait_ms = left > 0 ? (int)left : 0;
        }
        pollfd p[2] = {{end->write_fd, POLLOUT, 0}, {end->wake_fd, POLLIN, 0}};
        int ready = poll(p, end->wake_fd >= 0 ? 2 : 1, wait_ms);
        if (ready < 0 && errno == EINTR && !end->write_interruptible) continue;
        if (ready < 0) {
            end->write_error = errno;
            return -1;
        }
        if (ready == 0) {
            end->write_error = errno = ETIMEDOUT;
            return -1;
        }
        if (end->wake_fd >= 0 && p[1].revents != 0) {
            end->write_error = errno = EINTR;
            return -1;
        }
    }
}

int end_write(pipe_end *end, transfer_area *transfer) {
    if (!end || end->write_fd < 0) return 0;
    int requested = transfer->requested;
    if (requested <= 0 || requested > TRANSFER_BYTES) return 0;
    return end_write_bytes(end, transfer->data, requested);
}

namespace {

int buffered(const channel *ch) {
    return ch->buffer->end - ch->buffer->start;
}

// Bytes known to wait in the pipe behind the buffer: the count remembered from the last
// query, less what was read since; asks the pipe only when that is used up. -1 when
// the query fails, and then nothing is remembered.
int pipe_waiting(channel *ch) {
    input_buffer *b = ch->buffer;
    if (b->kernel_waiting > 0) return b->kernel_waiting;
    int waiting;
    if (end_available(ch->input, &waiting) < 0) {
        b->kernel_waiting = 0;
        return -1;
    }
    b->kernel_waiting = waiting;
    return waiting;
}

// Room behind the buffered bytes: moves them to the front when the end is reached.
int make_room(input_buffer *b) {
    if (b->start > 0 && b->end == CHANNEL_BUFFER_BYTES) {
        std::memmove(b->data, b->data + b->start, (size_t)(b->end - b->start));
        b->end -= b->start;
        b->start = 0;
    }
    if (b->start == b->end) b->start = b->end = 0;
    return CHANNEL_BUFFER_BYTES - b->end;
}

// Takes what waits in the pipe into the buffer without waiting: the bytes taken, 0 when
// none wait, -1 when the query or the read fails. After a failed read or the end of the
// input the count is forgotten, so the next test asks the pipe again.
int fill_waiting(channel *ch) {
    int waiting = pipe_waiting(ch);
    if (waiting <= 0) return waiting;
    input_buffer *b = ch->buffer;
    int room = make_room(b);
    if (room == 0) return 0;
    // NOTE: never more than the pipe reported, so this read cannot block.
    int r = end_read_some(ch->input, b->data + b->end, std::min(waiting, room));
    if (r <= 0) {
        // NOTE: a count kept past a failed read would report those bytes waiting for
        // ever, and a caller that reads while bytes wait would never stop.
        b->kernel_waiting = 0;
        return r;
    }
    b->end += r;
    b->kernel_waiting = std::max(b->kernel_waiting - r, 0);
    return r;
}

// Waits for at least one more byte in the buffer: 1, 0 at the end of the input, -1 on
// failure. What the pipe holds is asked again afterwards in every case.
int fill_blocking(channel *ch) {
    input_buffer *b = ch->buffer;
    int r = end_read_some(ch->input, b->data + b->end, make_room(b));
    b->kernel_waiting = 0;
    if (r <= 0) return r;
    b->end += r;
    return 1;
}

} // namespace

int channel_waiting(channel *ch) {
    if (!ch || !ch->input) return 0;
    int waiting = pipe_waiting(ch);
    return buffered(ch) + std::max(waiting, 0);
}

int channel_available(channel *ch) {
    if (!ch || !ch->input) return 0;
    return buffered(ch) > 0 || pipe_waiting(ch) > 0;
}

int channel_wait(channel *ch) {
    return channel_wait_for(ch, -1);
}

int channel_wait_for(channel *ch, int timeout_ms) {
    if (!ch || !ch->input) return -1;
    if (channel_available(ch)) return 1;
    int r = end_wait_for(ch->input, timeout_ms);
    if (r == 0) ch->transfer->end_of_pipe = 1;
    return r == 1 ? 1 : r == 2 ? 0 : -1;
}

int channel_read(channel *ch, void *destination, int n) {
    if (!ch || !ch->input) return 0;
    uint8_t *to = static_cast<uint8_t *>(destination);
    transfer_area *transfer = ch->transfer;
    input_buffer *b = ch->buffer;
    int delivered = 0;
    while (delivered < n) {
        int want = std::min(n - delivered, TRANSFER_BYTES);
        transfer->requested = want;
        transfer->count = 0;
        transfer->end_of_pipe = 0;
        if (buffered(ch) == 0) {
            int r = fill_waiting(ch);
            if (r < 0) return delivered == 0 ? -1 : delivered;
            if (r == 0) break; // nothing waits: the transfer does not begin
        }
        // NOTE: a transfer that has begun waits for its last byte, as a blocking read of
        // the bytes still missing would.
        while (buffered(ch) < want) {
            int r = fill_waiting(ch);
            if (r == 0) r = fill_blocking(ch);
            if (r < 0) {
                b->start = b->end = 0; // the bytes of a failed transfer are lost
                return delivered == 0 ? -1 : delivered;
            }
            if (r == 0) {
                // NOTE: a transfer cut short by the end of the input is dropped whole.
                transfer->end_of_pipe = 1;
                b->start = b->end = 0;
                return delivered;
            }
        }
        std::memcpy(to + delivered, b->data + b->start, (size_t)want);
        b->start += want;
        transfer->count = want;
        delivered += want;
    }
    return delivered;
}

int channel_can_write(channel *ch) {
    if (!ch || !ch->output || ch->output->write_fd < 0) return 0;
    // NOTE: a pipe polls writable only while it has room for PIPE_BUF bytes, and a write
    // of no more than that is atomic, so a message of that size never waits.
    pollfd p = {ch->output->write_fd, POLLOUT, 0};
    int r;
    do
        r = poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    return r == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

int channel_write(channel *ch, const void *source, int n) {
    if (!ch || !ch->output || n <= 0) return 0;
    const uint8_t *from = static_cast<const uint8_t *>(source);
    transfer_area *transfer = ch->transfer;
    int sent = 0;
    while (sent < n) {
        int chunk = std::min(n - sent, TRANSFER_BYTES);
        std::memcpy(transfer->data, from + sent, (size_t)chunk);
        transfer->count = transfer->requested = chunk;
        int r = end_write(ch->output, transfer);
        if (r <= 0) return r;
        sent += r;
        // NOTE: after a short chunk the next chunk would leave a hole in the stream;
        // stop and report what went out, so the caller can resend from there.
        if (r < chunk) return sent;
    }
    return n;
}
