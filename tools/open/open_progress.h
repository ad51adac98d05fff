// Progress on standard error while a load takes long: nothing for the first two seconds,
// then once a second the file being read, the bytes read and the rate, or the stage the
// tool is at (building the scene, sending it). Only for a person at a terminal.
#pragma once

// Starts the clock, and the reporting thread when enabled.
void open_progress_start(bool enabled);

// The stage now, shown once the file reading is done ("building the scene", ...).
void open_progress_stage(const char *stage);

// A line of its own ("orvopen: " before it), over the progress line when one is shown.
void open_progress_note(const char *text);

// Stops the reporting; a line it left open is ended.
void open_progress_stop();
