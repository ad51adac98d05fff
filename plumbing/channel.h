// The pipe channel over a pair of descriptors (standard input and output for the
// viewer): a non-blocking test for waiting bytes, a blocking wait, reads served from a
// buffer of the channel's own, and writes in chunks of 1024. The buffer changes nothing
// a reader sees: the same bytes in the same order, the same end of the input, and the
// waiting-byte test counts the bytes it holds.
#pragma once
#include <cstdint>

constexpr int TRANSFER_BYTES = 1024; // a transfer moves at most this many bytes
// Bytes the input buffer holds: as many as a widened pipe (1 MiB), so that a reader
// behind a fast writer empties the pipe in one read and the two take its lock in turn
// once a megabyte rather than once every 64 KiB.
constexpr int CHANNEL_BUFFER_BYTES = 1024 * 1024;

struct pipe_end {
    int read_fd;  // descriptor read from, -1 for an output end
    int write_fd; // descriptor written to, -1 for an input end
    // An output end's waits for room (all 0 as channel_open makes an end: no limit, a
    // signal resumes the wait): the longest wait in milliseconds, 1 when a signal ends
    // the wait, and errno of the last write that failed (ETIMEDOUT when the limit ran
    // out, EINTR when a signal ended the wait).
    int write_limit_ms;
    int write_interruptible;
    int write_error;
    // -1 as channel_open makes an end; else a descriptor that, once readable, ends an
    // output end's wait for room as a signal would (EINTR), so that another thread can
    // end the wait of a thread that writes.
    int wake_fd;
};

struct transfer_area {
    int32_t count;       // bytes moved by the last transfer
    int32_t requested;   // bytes asked for by the current transfer
    int32_t end_of_pipe; // 1 when the last read met the end of the pipe
    uint8_t data[TRANSFER_BYTES];
};

// Bytes taken from the input end and not yet delivered, and what is known of the rest.
struct input_buffer {
    int start;          // first byte not yet delivered
    int end;            // one past the last byte read
    int kernel_waiting; // bytes known to wait in the pipe behind the buffer; 0: ask again
    uint8_t data[CHANNEL_BUFFER_BYTES];
};

struct channel {
    int process;                    // -1: no child process attached
    int input_fd;                   // copied from the input end
    int output_fd;                  // copied from the output end
    pipe_end *input;                // where commands arrive
    pipe_end *output;               // where replies go
    transfer_area *transfer;        // one area shared by reads and writes
    input_buffer *buffer;           // the input end's bytes read ahead; absent without one
    int32_t send_sequence;          // framing: number of the next message sent; starts at 0
    int32_t last_received_sequence; // framing: last message accepted; starts at -1
};

channel *channel_open_std(); // descriptors 0 and 1; absent when out of memory
channel *channel_open(int input_fd, int output_fd); // any pair; -1 leaves that end absent
void channel_free(channel *ch);                     // closes nothing (tests)

int channel_available(channel *ch); // 1 when a byte waits (buffered or in the pipe); never blocks
// The bytes that can be delivered without blocking (buffered and in the pipe); 0 without
// an input end or when the query fails. Never blocks.
int channel_waiting(channel *ch);
int channel_wait(channel *ch); // 1 once a byte waits; -1 on failure, end of input or no channel
// channel_wait for at most timeout_ms (negative: no limit): 1 once a byte waits, 0 when the
// time ran out first, -1 on failure, end of input (end_of_pipe set) or no channel.
int channel_wait_for(channel *ch, int timeout_ms);
// Up to n bytes in transfers of at most 1024: n, fewer (possibly 0) when nothing more
// waits or the input ended, -1 when a read failed before anything was delivered. A
// transfer that has begun waits for its last byte; one cut short by the end of the input
// is dropped whole and sets end_of_pipe. A descriptor in non-blocking mode is waited on
// the same way, so a message that arrives in pieces is never cut.
int channel_read(channel *ch, void *destination, int n);
// n when every byte went out; fewer when a chunk went out short (the caller may resend the
// rest); 0 without a channel, an output end or bytes; -1 when a chunk failed.
int channel_write(channel *ch, const void *source, int n);
// 1 when a write of at most CHANNEL_ATOMIC_BYTES goes out whole now without waiting (a pipe
// with that much room, or any other descriptor that polls writable); 0 when it would
// wait, the reader has gone, or there is no output end. Never blocks.
int channel_can_write(channel *ch);
constexpr int CHANNEL_ATOMIC_BYTES = 4096; // POSIX's smallest PIPE_BUF: written whole or not at all

// 1 and the bytes waiting (never negative); -1 when the query fails or end is absent.
int end_available(pipe_end *end, int *waiting);
// Blocks until a byte waits (1); 0 once the input has ended; -1 when the query fails.
int end_wait(pipe_end *end);
// end_wait for at most timeout_ms (negative: no limit); 2 when the time ran out first.
int end_wait_for(pipe_end *end, int timeout_ms);
// Reads up to n bytes that are there (at least one, waiting for it when none is there,
// also in non-blocking mode): the count, 0 at the end of the input, -1 on failure.
int end_read_some(pipe_end *end, uint8_t *destination, int n);
// Writes requested bytes (1 to 1024) once, waiting for room when a non-blocking output is
// full (for at most write_limit_ms when that is set, and only until a signal when
// write_interruptible is): the count written, -1 on failure (errno in write_error), 0
// for no end. A blocking output waits in write() itself, where no limit applies.
int end_write(pipe_end *end, transfer_area *transfer);
// The same for n bytes straight from source, in one write() of as many as the output
// takes (a pipe takes what it has room for): the count written (possibly fewer than n),
// -1 on failure (errno in write_error), 0 for no end or no bytes.
int end_write_bytes(pipe_end *end, const uint8_t *source, int n);
