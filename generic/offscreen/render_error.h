// The off-screen pictures' last error: the failing routine writes it, orv_render_error()
// reads it.
#pragma once

// Notes why the current call fails (printf format); returns 0 for the caller to return.
int render_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Forgets the last error, at the start of a public call.
void render_error_clear();
