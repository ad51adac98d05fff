// The command streams the speed benchmark feeds to the viewer and to its reference
// programs: framed messages exactly as a parent writes them.
#pragma once
#include <cstdint>
#include <vector>

// Op units one command-15 message of the scene carries (a parent's usual fill).
constexpr int SCENE_OPS_PER_MESSAGE = 63;
// Triangles between one "begin triangles" and its "end triangles".
constexpr int SCENE_TRIANGLES_PER_RUN = 1000;
// Name of the one object the scene is drawn in.
extern const char SCENE_OBJECT_NAME[];

// Appends one framed message: sequence number, length 4 + argument bytes, the code and
// the arguments.
void append_message(std::vector<uint8_t> *stream, int32_t sequence, int32_t code,
                    const uint8_t *arguments, int length);
// The scene of about triangles triangles (a height field over the square -0.9..0.9,
// facing the default camera): a colour table, begin object, the op units in command-15
// messages, show, and a closing view query. Sequence numbers start at *sequence, which is left at
// the next free number. ops_out (when given) receives the count of op units sent.
std::vector<uint8_t> scene_stream(int triangles, int32_t *sequence, long *ops_out);
