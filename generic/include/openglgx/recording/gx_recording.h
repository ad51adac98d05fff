// The recording back end of the gx layer: a test double that OpenGL never sees. Each gx
// call the viewer's logic makes is noted with its arguments, in order, and the little
// state the logic reads back (clip-plane switches, polygon mode, background) is kept,
// so tests and fuzz targets see what a command asked of gx without a window. A program
// links orv_gx_recording in place of orv_gx.
#pragma once

constexpr int GX_CALL_ARGS_MAX = 10; // arguments noted per call; a context counts as one
constexpr int GX_CALLS_MAX = 4096;   // calls kept; later ones are counted in gx_calls_dropped
constexpr int GX_CALL_NAME_MAX = 23; // longest gx function name

struct gx_call {
    char name[GX_CALL_NAME_MAX + 1]; // the gx function, e.g. "gxclipon"
    int arg_count;                   // arguments noted in args
    double args[GX_CALL_ARGS_MAX];   // numbers as passed; a context as 1 (present) or 0
};

extern gx_call gx_calls[GX_CALLS_MAX];  // the calls since the last gx_recording_clear, in order
extern int gx_call_count;               // entries of gx_calls in use
extern int gx_calls_dropped;            // calls that found gx_calls full
extern bool gx_recording_compiles_fail; // gxcompile makes no list (until the next clear)

// Forgets every call and puts the kept state back: all clip planes off, polygons filled,
// compiles that succeed.
void gx_recording_clear();
// How many noted calls have this name.
int gx_recording_count(const char *name);
// The last noted call with this name, or none.
const gx_call *gx_recording_last(const char *name);
// Is clip plane index (0 to 5) switched on in the recording's state.
bool gx_recording_clip_on(int index);
// The number gxcompile and gxdraw note for a stream (its address, exact in a double).
struct op_stream;
double gx_recording_stream_id(const op_stream *stream);
