// Pictures in memory for the tools that send their scene over a link (orvdemo, orvopen):
// orvrender is started in the viewer's place, takes the same messages on its standard
// input, answers the view query the same way, and draws the frame the window would show
// on an off-screen buffer when its input ends. No X server and no window are involved.
//
// The output rules are those of the window's pictures (parent/orv_output_file.h): the
// path is checked and its symbolic links followed here, and orvrender writes the file
// they lead to as an unnamed file of its folder, named and renamed over it (with the
// replaced file's permission bits) only once whole, so no end of the tool or of
// orvrender leaves a file behind. orvrender asks the kernel to end it with the tool,
// and the signal handlers of the picture library end it on SIGINT, SIGTERM and SIGHUP.
#pragma once
#include "parent/orv_link.h"

struct orv_memory_picture; // orvrender and its log

// Starts orvrender (its path) for a width x height picture to be written at path (checked
// beforehand with orv_picture_check_output). nullptr with the reason in
// orv_picture_error() when it cannot be started.
orv_memory_picture *orv_memory_picture_start(const char *orvrender, const char *path, int width,
                                             int height);
// The same for a recording (orv -s) that orvrender plays by itself; orvshot's picture.
orv_memory_picture *orv_memory_picture_recording(const char *orvrender, const char *recording,
                                                 const char *path, int width, int height);
// The link to send the scene on, as to the viewer.
orv_link *orv_memory_picture_link(orv_memory_picture *picture);
// Ends orvrender's input and waits for its picture; with sent 0 (the scene did not go
// whole) orvrender is ended and nothing is written. 1 when the picture is at its path; 0
// with the reason in orv_picture_error(), and then what was at the path is left as it
// was. The record is released either way.
int orv_memory_picture_finish(orv_memory_picture *picture, int sent);
