// Throughput and memory of the op-code store: appending a million entries to one stream
// against a plain copy of the same entries, and add_ops on full 63-unit messages, with
// and without texts. Figures only; nothing here judges them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "generic/viewer/object_store.h"
#include "generic/protocol/protocol.h"
#include "openglgx/op_stream.h"

namespace {

constexpr int MILLION = 1000000;
constexpr int UNITS_PER_MESSAGE = (ARG_AREA_BYTES - 4) / OP_UNIT_BYTES; // 63

// Bytes the stream's blocks (single blocks and slabs) and header take per entry.
double stream_bytes_per_entry(const op_stream *stream, long entries) {
    double bytes = (double)stream->single_blocks * sizeof(op_block) + (double)stream->slab_bytes +
                   sizeof(op_stream) + (double)stream->text_capacity * sizeof(char *);
    return bytes / (double)entries;
}

// One million vectors appended to a new stream, then released.
void BM_AppendMillion(benchmark::State &state) {
    double per_entry = 0;
    for (auto _ : state) {
        op_stream *stream = new_op_stream();
        if (!stream) {
            state.SkipWithError("new_op_stream failed");
            return;
        }
        for (int i = 0; i < MILLION; i++) {
            op_word w[3];
            w[0].f = (float)i;
            w[1].f = 1.0f;
            w[2].f = 2.0f;
            append_op(stream, OP_VECTOR, w, nullptr);
        }
        benchmark::DoNotOptimize(stream->last_block->count);
        per_entry = stream_bytes_per_entry(stream, MILLION);
        free_op_stream(stream);
    }
    state.SetItemsProcessed(state.iterations() * MILLION);
    state.counters["bytes_per_entry"] = per_entry;
    state.counters["entry_bytes"] = sizeof(op_entry);
}
BENCHMARK(BM_AppendMillion)->Unit(benchmark::kMillisecond);

// The floor appending is held against: the same million entries copied into a growing
// array of 16-byte entries.
void BM_CopyMillionIntoArray(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<op_entry> entries;
        for (int i = 0; i < MILLION; i++) {
            op_entry e;
            e.value0.f = (float)i;
            e.value1.f = 1.0f;
            e.value2.f = 2.0f;
            e.op = OP_VECTOR;
            entries.push_back(e);
        }
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * MILLION);
    state.counters["bytes_per_entry"] = sizeof(op_entry);
}
BENCHMARK(BM_CopyMillionIntoArray)->Unit(benchmark::kMillisecond);

// A full live argument area: 63 vectors.
std::vector<uint8_t> vector_message() {
    std::vector<uint8_t> area(ARG_AREA_BYTES, 0);
    put_i32(area.data(), UNITS_PER_MESSAGE);
    for (int u = 0; u < UNITS_PER_MESSAGE; u++) {
        uint8_t *p = area.data() + 4 + OP_UNIT_BYTES * u;
        put_f32(p, (float)u);
        put_f32(p + 4, 1.0f);
        put_f32(p + 8, 2.0f);
        put_i32(p + 12, OP_VECTOR);
    }
    return area;
}

// A full live argument area of 21 labelled points: a 12-byte text (two units) and a
// vector each, 42 entries.
std::vector<uint8_t> text_message() {
    std::vector<uint8_t> area(ARG_AREA_BYTES, 0);
    put_i32(area.data(), UNITS_PER_MESSAGE);
    for (int k = 0; k < UNITS_PER_MESSAGE / 3; k++) {
        uint8_t *p = area.data() + 4 + OP_UNIT_BYTES * 3 * k;
        put_i32(p, 12);
        put_i32(p + 12, OP_STATIC_TEXT);
        std::memcpy(p + OP_UNIT_BYTES, "drillhole 01", 12);
        put_f32(p + 32, (float)k);
        put_i32(p + 44, OP_VECTOR);
    }
    return area;
}

// Messages handed to add_ops until the current object holds about a million entries,
// then the object is deleted; arg 0 picks the vector or the text message.
void BM_AddOpsFullMessages(benchmark::State &state) {
    bool texts = state.range(0) != 0;
    std::vector<uint8_t> area = texts ? text_message() : vector_message();
    int entries_per_message = texts ? 2 * UNITS_PER_MESSAGE / 3 : UNITS_PER_MESSAGE;
    int messages = MILLION / entries_per_message;
    char name[OBJECT_NAME_BYTES] = {'$', 'b', 'e', 'n', 'c', 'h', '$', ' '};
    double per_entry = 0;
    for (auto _ : state) {
        current_object = create_object(name);
        if (!current_object) {
            state.SkipWithError("create_object failed");
            return;
        }
        for (int m = 0; m < messages; m++)
            add_ops(area.data(), ARG_AREA_BYTES);
        benchmark::DoNotOptimize(current_object->ops->last_block->count);
        per_entry =
            stream_bytes_per_entry(current_object->ops, (long)messages * entries_per_message);
        delete_object(name);
    }
    state.SetItemsProcessed(state.iterations() * messages * (long)entries_per_message);
    state.SetBytesProcessed(state.iterations() * messages * (long)ARG_AREA_BYTES);
    state.counters["messages"] = messages;
    // Texts cost their own copies on top of this figure.
    state.counters["bytes_per_entry"] = per_entry;
}
BENCHMARK(BM_AddOpsFullMessages)->Arg(0)->Arg(1)->ArgName("texts")->Unit(benchmark::kMillisecond);

} // namespace
