// The writing thread of orv_sender.h: two buffers under one lock, a condition the thread
// waits on for bytes, and a pipe the thread writes a byte into whenever it has written a
// buffer, which the caller waits on in poll(), so that a signal can end the caller's wait.
// A second pipe, the output end's wake descriptor, ends the thread's wait for the viewer.
#include "parent/orv_sender.h"

#include "generic/protocol/framing.h"
#include "plumbing/channel.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

struct orv_sender {
    orv_link *link;                 // whose counter numbers the messages
    channel *ch;                    // the link's channel; its output end is the thread's
    pthread_t thread;               // the writer
    std::mutex lock;                // guards every field below
    std::condition_variable work;   // the caller framed bytes, or asks the thread to end
    std::vector<uint8_t> buffer[2]; // framed messages: filling, and being written
    int filling;                    // the buffer the caller frames into
    int writing;                    // 1 while the thread writes the other buffer
    int failed;                     // a write failed: nothing more is written
    int interrupted;                // a signal ended a wait of the caller's
    int ending;                     // the caller has framed its last list
    int written[2];                 // the thread writes a byte here after each buffer
    int wake[2];                    // the caller writes a byte here to end the thread's wait
    int held;                       // the link held its messages when the sender started
};

namespace {

// Counts a list that is not written: its messages advance the link's counter as they
// would have had they been sent.
void count_unsent(orv_sender *s, const orv_ops *ops) {
    s->link->send_sequence =
        (int32_t)((uint32_t)s->link->send_sequence + (uint32_t)orv_ops_messages(ops));
}

// The writer: takes the filled buffer whenever there is one, writes it whole, tells the
// caller; ends when asked with nothing left, after a failed write, or when interrupted.
void *write_buffers(void *context) {
    orv_sender *s = (orv_sender *)context;
    std::unique_lock<std::mutex> held(s->lock);
    for (;;) {
        s->work.wait(held,
                     [s] { return !s->buffer[s->filling].empty() || s->ending || s->interrupted; });
        if (s->interrupted || s->buffer[s->filling].empty()) break;
        int taken = s->filling;
        s->filling = 1 - taken;
        s->writing = 1;
        held.unlock();
        int r = write_frames(s->ch, s->buffer[taken].data(), s->buffer[taken].size());
        held.lock();
        s->buffer[taken].clear();
        s->writing = 0;
        if (r != 1) s->failed = 1;
        const uint8_t byte = 1;
        ssize_t ignored = write(s->written[1], &byte, 1);
        (void)ignored;
        if (s->failed) break;
    }
    return nullptr;
}

// Waits, with the lock released, until the thread has written a buffer. 0 when a signal
// ended the wait on an interruptible link: the thread is then told to stop, and its wait
// for the viewer ends too.
int wait_for_thread(orv_sender *s, std::unique_lock<std::mutex> *held) {
    held->unlock();
    pollfd p = {s->written[0], POLLIN, 0};
    int r = poll(&p, 1, -1);
    int stopped = r < 0 && errno == EINTR && s->ch->output->write_interruptible;
    uint8_t drained[64];
    while (read(s->written[0], drained, sizeof drained) > 0) {
    }
    held->lock();
    if (!stopped) return 1;
    s->interrupted = 1;
    const uint8_t byte = 1;
    ssize_t ignored = write(s->wake[1], &byte, 1);
    (void)ignored;
    s->work.notify_one();
    return 0;
}

void close_pair(int fds[2]) {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
}

} // namespace

orv_sender *orv_sender_start(orv_link *link) {
    if (link == nullptr || link->to_child < 0 || orv_send_error(link) == ETIMEDOUT ||
        orv_send_error(link) == EINTR)
        return nullptr;
    // NOTE: the thread takes no signals, and only a wait in poll() can be ended from
    // here; a blocking pipe would wait in write() itself, past both, so it is left to
    // orv_send_ops. A regular file (a capture) never waits.
    struct stat target;
    int flags = fcntl(link->to_child, F_GETFL);
    if (flags < 0 || fstat(link->to_child, &target) != 0 ||
        (!(flags & O_NONBLOCK) && !S_ISREG(target.st_mode)))
        return nullptr;
    // NOTE: what the link holds goes first, and it holds again once the sender is done.
    int held = link->held != nullptr;
    if (held && !orv_release(link)) return nullptr;
    orv_sender *s = new (std::nothrow) orv_sender();
    if (s == nullptr) {
        if (held) orv_hold(link);
        return nullptr;
    }
    s->held = held;
    s->link = link;
    s->written[0] = s->written[1] = s->wake[0] = s->wake[1] = -1;
    if (pipe2(s->written, O_CLOEXEC | O_NONBLOCK) != 0 ||
        pipe2(s->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close_pair(s->written);
        close_pair(s->wake);
        if (s->held) orv_hold(link);
        delete s;
        return nullptr;
    }
    // NOTE: the channel follows the link's descriptor, as every send brings it up to
    // date; from here the thread alone uses its output end.
    s->ch = link->wire;
    s->ch->output->write_fd = s->ch->output_fd = link->to_child;
    s->ch->output->wake_fd = s->wake[0];
    // NOTE: the thread starts with every signal blocked, so that a signal the program
    // catches is taken by the caller, which is where the program acts on it.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    int started = pthread_create(&s->thread, nullptr, write_buffers, s);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started != 0) {
        s->ch->output->wake_fd = -1;
        close_pair(s->written);
        close_pair(s->wake);
        if (s->held) orv_hold(link);
        delete s;
        return nullptr;
    }
    return s;
}

int orv_sender_ops(orv_sender *s, const orv_ops *ops) {
    std::unique_lock<std::mutex> held(s->lock);
    if (ops->count == 0) return !s->failed && !s->interrupted;
    // NOTE: the buffer is full only while the thread writes the other; when the thread
    // is done it takes this one, and the caller goes on with the other.
    while (!s->failed && !s->interrupted && s->writing &&
           s->buffer[s->filling].size() >= ORV_SENDER_BUFFER_BYTES)
        wait_for_thread(s, &held);
    if (s->failed || s->interrupted) {
        count_unsent(s, ops);
        return 0;
    }
    std::vector<uint8_t> *out = &s->buffer[s->filling];
    for (int start = 0; start < ops->count;)
        start = orv_frame_ops(&s->link->send_sequence, ops, start, out, (size_t)-1);
    s->work.notify_one();
    return 1;
}

int orv_sender_finish(orv_sender *s) {
    {
        std::unique_lock<std::mutex> held(s->lock);
        s->ending = 1;
        s->work.notify_one();
        while (!s->failed && !s->interrupted && (s->writing || !s->buffer[s->filling].empty()))
            wait_for_thread(s, &held);
    }
    pthread_join(s->thread, nullptr);
    pipe_end *output = s->ch->output;
    output->wake_fd = -1;
    // NOTE: a thread told to stop between two writes wrote nothing more; the stream
    // may still hold all it wrote, but the link is taken as torn, as after any
    // interrupted send.
    if (s->interrupted && output->write_error != EINTR) output->write_error = EINTR;
    int ok = !s->failed && !s->interrupted;
    if (!ok) {
        // NOTE: what was framed and not written is counted already; it is dropped.
        errno = output->write_error;
    }
    s->ch->send_sequence = s->link->send_sequence;
    close_pair(s->written);
    close_pair(s->wake);
    if (s->held) orv_hold(s->link);
    delete s;
    return ok;
}
