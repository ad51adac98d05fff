// A turntable: the scene of a recording seen turning, as the viewer's automatic spin
// turns it (the azimuth rising, everything else still), written as an animated PNG that
// loops for ever. Each frame is the viewer's own picture of its window (orv_picture: the
// viewer on a private X server, the window's pixels read back); the frames are encoded
// with the FFmpeg libraries' APNG encoder and muxer.
#pragma once

// Plays the recording into a live viewer of width x height, then takes frames pictures at
// the recording's azimuth plus k / frames of a whole turn (k = 0 to frames - 1), and
// writes them to path (a temporary file beside it, renamed when whole) at fps frames a
// second. 1, or 0 with orv_turntable_error() saying why; nothing is left at the path then.
int orv_turntable(const char *viewer, const char *recording, const char *path, int width,
                  int height, int frames, int fps);
// Why the last call that failed did.
const char *orv_turntable_error();
// The tools' entry: the turntable written, its path printed, or one line on standard
// error (after the tool's name); the exit status, 0 or 1.
int orv_turntable_tool(const char *tool, const char *viewer, const char *recording,
                       const char *output, int width, int height, int frames, int fps);
