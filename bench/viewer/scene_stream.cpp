// The benchmark's scene as a parent sends it.
#include "bench/viewer/scene_stream.h"

#include <cmath>
#include <cstring>

#include "generic/protocol/protocol.h"
#include "generic/protocol/op_codes.h"

// Builds the bytes of one whole drawing session: a colour table, an object filled with triangles
// over a wavy surface, the show command and a last view query. A square grid is walked cell by
// cell, each cell is cut into two triangles, and their op units go to a writer that packs them
// into messages. Everything lands in one vector, and one sequence counter passed by pointer
// numbers the messages in the order they are appended. The writer must therefore be flushed before
// a later message is added.
const char SCENE_OBJECT_NAME[] = "$wirefm$";

void append_message(std::vector<uint8_t> *stream, int32_t sequence, int32_t code,
                    const uint8_t *arguments, int length) {
    // The offset is kept instead of a pointer because resize may move the bytes. For the same
    // reason arguments must not point into *stream.
    size_t at = stream->size();
    stream->resize(at + MESSAGE_HEADER_BYTES + 4 + (size_t)length);
    uint8_t *p = stream->data() + at;
    put_i32(p, sequence);
    put_i32(p + 4, 4 + length);
    put_i32(p + 8, code);
    if (length > 0) std::memcpy(p + 12, arguments, (size_t)length);
}

namespace {

// Collects op units and sends them in full command-15 messages.
struct unit_writer {
    std::vector<uint8_t> *stream;
    int32_t *sequence;
    // The first 4 bytes are kept free for the unit count, which is known only when the batch is
    // flushed.
    uint8_t pending[4 + SCENE_OPS_PER_MESSAGE * OP_UNIT_BYTES];
    int count;
    long total;
};

void flush_units(unit_writer *w) {
    if (w->count == 0) return;
    put_i32(w->pending, w->count);
    append_message(w->stream, (*w->sequence)++, CMD_ADD_OPS, w->pending,
                   4 + w->count * OP_UNIT_BYTES);
    w->count = 0;
}

void unit(unit_writer *w, int32_t op, float a, float b, float c) {
    uint8_t *p = w->pending + 4 + w->count * OP_UNIT_BYTES;
    put_f32(p, a);
    put_f32(p + 4, b);
    put_f32(p + 8, c);
    put_i32(p + 12, op);
    w->total++;
    // Flushing as soon as the batch is full leaves room in pending for the next unit.
    if (++w->count == SCENE_OPS_PER_MESSAGE) flush_units(w);
}

void unit_int(unit_writer *w, int32_t op, int32_t value) {
    float f;
    // The bits are copied, not the value converted: the receiver reads the same four bytes back as
    // an integer.
    std::memcpy(&f, &value, sizeof f);
    unit(w, op, f, 0.0f, 0.0f);
}

// Height of the surface at (x, y): gentle hills well inside the depth range.
float height(float x, float y) {
    return 0.08f * std::sin(4.0f * x) * std::cos(3.0f * y);
}

void name_message(std::vector<uint8_t> *stream, int32_t *sequence, int32_t code) {
    uint8_t name[OBJECT_NAME_BYTES];
    std::memcpy(name, SCENE_OBJECT_NAME, OBJECT_NAME_BYTES);
    append_message(stream, (*sequence)++, code, name, OBJECT_NAME_BYTES);
}

} // namespace

std::vector<uint8_t> scene_stream(int triangles, int32_t *sequence, long *ops_out) {
    std::vector<uint8_t> stream;
    // NOTE: a command-15 message of 63 units is 1024 bytes on the wire with its header.
    stream.reserve((size_t)triangles * 4 * OP_UNIT_BYTES * 64 / 63 + 4096);
    // NOTE: seven colours for the runs, so both programs draw the scene in colour.
    const float rgb[7][3] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.9f, 0.2f}, {0.2f, 0.3f, 0.9f},
                             {0.9f, 0.9f, 0.2f}, {0.9f, 0.2f, 0.9f}, {0.2f, 0.9f, 0.9f},
                             {0.8f, 0.8f, 0.8f}};
    uint8_t colours[4 + 7 * 12];
    put_i32(colours, 7);
    for (int k = 0; k < 7; k++)
        for (int c = 0; c < 3; c++)
            put_f32(colours + 4 + k * 12 + c * 4, rgb[k][c]);
    append_message(&stream, (*sequence)++, CMD_COLOURS, colours, (int)sizeof colours);
    name_message(&stream, sequence, CMD_BEGIN_OBJECT);

    // Two triangles fit a cell, so 10000 triangles give sqrt(5000) = 70.7 and a side of 71. That
    // grid could hold 10082; the tests on made stop at 10000.
    int side = (int)std::ceil(std::sqrt((double)triangles / 2.0));
    if (side < 1) side = 1;
    const float lo = -0.9f, step = 1.8f / (float)side;
    unit_writer w = {&stream, sequence, {}, 0, 0};
    int made = 0, in_run = 0;
    for (int row = 0; row < side && made < triangles; row++) {
        for (int col = 0; col < side && made < triangles; col++) {
            float x0 = lo + step * (float)col, y0 = lo + step * (float)row;
            float x1 = x0 + step, y1 = y0 + step;
            const float corners[4][3] = {{x0, y0, height(x0, y0)},
                                         {x1, y0, height(x1, y0)},
                                         {x1, y1, height(x1, y1)},
                                         {x0, y1, height(x0, y1)}};
            const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto &t : halves) {
                if (made == triangles) break;
                if (in_run == 0) {
                    // Colour indices run from 1 to 7 and wrap: triangle 6000 starts a run with
                    // index 7, triangle 7000 one with index 1.
                    unit_int(&w, OP_COLOUR_INDEX, 1 + (made / SCENE_TRIANGLES_PER_RUN) % 7);
                    unit(&w, OP_BEGIN_TRIANGLES, 0, 0, 0);
                }
                const float *a = corners[t[0]], *b = corners[t[1]], *c = corners[t[2]];
                float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                // The cross product of two edges. The corners run counter-clockwise seen from +z,
                // so n[2] is step squared and len is not zero.
                float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                              u[0] * v[1] - u[1] * v[0]};
                float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                unit(&w, OP_NORMAL, n[0] / len, n[1] / len, n[2] / len);
                unit(&w, OP_VECTOR, a[0], a[1], a[2]);
                unit(&w, OP_VECTOR, b[0], b[1], b[2]);
                unit(&w, OP_VECTOR, c[0], c[1], c[2]);
                made++;
                if (++in_run == SCENE_TRIANGLES_PER_RUN) {
                    unit(&w, OP_END_TRIANGLES, 0, 0, 0);
                    in_run = 0;
                }
            }
        }
    }
    // Closes a last run that is not full; after 10000 triangles in_run is 0 and nothing is added.
    if (in_run > 0) unit(&w, OP_END_TRIANGLES, 0, 0, 0);
    // Sends the rest before show: 10000 triangles make 40030 units, which is 635 full messages and
    // one of 25.
    flush_units(&w);
    name_message(&stream, sequence, CMD_SHOW);
    append_message(&stream, (*sequence)++, CMD_QUERY_VIEW, nullptr, 0);
    if (ops_out) *ops_out = w.total;
    return stream;
}
