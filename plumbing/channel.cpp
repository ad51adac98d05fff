// The pipe channel over POSIX descriptors: FIONREAD tells how many bytes wait, poll()
// waits for them, read() and write() move them. Any blocking call cut short by a signal
// is simply made again.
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
    pipe_end *input = input_fd >= 0 ? new (std::nothrow) pipe_end{input_fd, -1} : nullptr;
    pipe_end *output = output_fd >= 0 ? new (std::nothrow) pipe_end{-1, output_fd} : nullptr;
    transfer_area *transfer = new (std::nothrow) transfer_area();
    if (!ch || !transfer || (input_fd >= 0 && !input) || (output_fd >= 0 && !output)) {
        delete ch;
        delete input;
        delete output;
        delete transfer;
        return nullptr;
    }
    ch->process = -1;
    ch->input_fd = input ? input->read_fd : -1;
    ch->output_fd = output ? output->write_fd : -1;
    ch->input = input;
    ch->output = output;
    ch->transfer = transfer;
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

int end_read(pipe_end *end, transfer_area *transfer) {
    transfer->count = 0;
    transfer->end_of_pipe = 0;
    int requested = transfer->requested;
    if (requested <= 0 || requested > TRANSFER_BYTES) return 0;
    int waiting;
    if (end_available(end, &waiting) < 0) return -1;
    if (waiting == 0) return 0;
    int got = 0;
    while (got < requested) {
        // NOTE: never more than the bytes still missing, so the bytes of the next
        // message stay in the pipe for whoever reads them next.
        ssize_t r = read(end->read_fd, transfer->data + got, (size_t)(requested - got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) {
            transfer->end_of_pipe = 1;
            transfer->count = got;
            return got;
        }
        got += (int)r;
    }
    transfer->count = requested;
    return requested;
}

int end_write(pipe_end *end, transfer_area *transfer) {
    if (!end || end->write_fd < 0) return 0;
    int requested = transfer->requested;
    if (requested <= 0 || requested > TRANSFER_BYTES) return 0;
    ssize_t r;
    do {
        r = write(end->write_fd, transfer->data, (size_t)requested);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : (int)r;
}

int channel_available(channel *ch) {
    if (!ch || !ch->input) return 0;
    int waiting;
    return end_available(ch->input, &waiting) == 1 && waiting > 0;
}

int channel_wait(channel *ch) {
    return channel_wait_for(ch, -1);
}

int channel_wait_for(channel *ch, int timeout_ms) {
    if (!ch || !ch->input) return -1;
    int r = end_wait_for(ch->input, timeout_ms);
    if (r == 0) ch->transfer->end_of_pipe = 1;
    return r == 1 ? 1 : r == 2 ? 0 : -1;
}

int channel_read(channel *ch, void *destination, int n) {
    if (!ch || !ch->input) return 0;
    uint8_t *to = static_cast<uint8_t *>(destination);
    transfer_area *transfer = ch->transfer;
    int delivered = 0;
    while (delivered < n) {
        transfer->requested = std::min(n - delivered, TRANSFER_BYTES);
        int r = end_read(ch->input, transfer);
        if (r == 0) break;
        if (r < 0) return delivered == 0 ? -1 : delivered;
        // NOTE: a transfer cut short by the end of the input is dropped whole.
        if (transfer->end_of_pipe) break;
        std::memcpy(to + delivered, transfer->data, (size_t)transfer->count);
        delivered += transfer->count;
    }
    return delivered;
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
