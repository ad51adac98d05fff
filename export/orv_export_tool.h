// The exporter as the tools call it: what orvshot, orvdemo and orvopen do with an
// --output that names a scene (.glb or .html) or with --turntable. Each entry plays the
// stream, writes the file, prints its path on standard output when done or one line
// saying why on standard error (the file's name first, else the tool's), and returns the
// tool's exit status: 0, or 1.
#pragma once
#include "orv_export.h"

// Reads "X,Y,Z" (three finite numbers) into options->origin and sets has_origin; 0 when
// the text is not three numbers, options unchanged.
int orv_export_read_origin(const char *text, orv_export_options *options);

// A recording (orv -s) to the scene at output.
int orv_export_tool_recording(const char *tool, const char *recording, const char *output,
                              const orv_export_options *options);
// What a parent sent on a capture link (orv_export_capture) to the scene at output.
int orv_export_tool_captured(const char *tool, orv_link *link, const char *output,
                             const orv_export_options *options);
