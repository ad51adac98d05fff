// The few services of the operating system the viewer needs beyond the channel.
#pragma once

void platform_sleep_ms(int milliseconds); // yields the processor for about that long
bool platform_debugger_attached();        // a tracer is attached to this process
// Stops in the attached debugger; without one it returns at once (a trap would kill us).
void platform_debug_break();
// The diagnostics stream is standard error, which needs no console of its own here:
// this makes sure it is unbuffered and changes nothing else.
void platform_open_console();
// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open, so that no later
// connection or file (the X server's above all) takes a standard descriptor's number
// and receives what is meant for standard output or error.
void platform_fill_standard_descriptors();
