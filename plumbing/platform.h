// The few services of the operating system the viewer needs beyond the channel.
#pragma once

void platform_sleep_ms(int milliseconds); // yields the processor for about that long
// Waits up to timeout_ms for any of the count descriptors to have something to read;
// negative descriptors are left out. ready[k] becomes 1 when descriptor k is readable,
// 2 when it hung up or failed (nothing more will come), else 0. Returns the number of
// descriptors ready, 0 when the time ran out or a signal came, -1 when the wait failed.
int platform_wait_readable(const int *fds, int *ready, int count, int timeout_ms);
// Keeps the memory the C library's heap has taken: freed memory is not handed back to
// the system, and blocks up to 32 MiB come from the heap instead of fresh mappings, so
// the per-draw allocations of the GL driver do not fault pages in again and again.
// 1 when both thresholds were taken.
int platform_keep_heap();
bool platform_debugger_attached(); // a tracer is attached to this process
// Stops in the attached debugger; without one it returns at once (a trap would kill us).
void platform_debug_break();
// The diagnostics stream is standard error, which needs no console of its own here:
// this makes sure it is unbuffered and changes nothing else.
void platform_open_console();
// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open, so that no later
// connection or file (the X server's above all) takes a standard descriptor's number
// and receives what is meant for standard output or error.
void platform_fill_standard_descriptors();
