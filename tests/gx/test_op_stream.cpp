// The op-code stream without a window: the name and operand tables, what an append
// stores, the chain of 253-entry blocks, and the stream's own text copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/byte_order.h"
#include "openglgx/op_stream.h"

namespace {

// Every entry of the stream in playing order.
std::vector<op_entry> entries_of(const op_stream *stream) {
    std::vector<op_entry> out;
    for (const op_block *b = stream->first_block; b; b = b->next)
        for (int i = 0; i < b->count; i++)
            out.push_back(b->entries[i]);
    return out;
}

// A malloc'd copy of a text, as the stream takes texts over.
char *copy_text(const char *text) {
    char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

op_word word_i(int32_t v) {
    op_word w;
    w.i = v;
    return w;
}

struct name_case {
    int code;
    const char *name; // nullptr: the code has no name
};

class OpName : public ::testing::TestWithParam<name_case> {};

TEST_P(OpName, NameTableByteForByte) {
    const name_case &c = GetParam();
    if (c.name)
        EXPECT_STREQ(op_name(c.code), c.name);
    else
        EXPECT_EQ(op_name(c.code), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    AllCodes, OpName,
    ::testing::Values(
        name_case{0, "no-op"}, name_case{1, "begin line"}, name_case{2, "begin closed line"},
        name_case{3, "begin polygon"}, name_case{4, "end line"}, name_case{5, "end closed line"},
        name_case{6, "end polygon"}, name_case{7, "normal"}, name_case{8, "vector"},
        name_case{9, "material index"}, name_case{10, "colour index"},
        name_case{11, "static text position"}, name_case{12, "static text "},
        name_case{13, "dynamic text "}, name_case{14, "line width"}, name_case{15, "block size"},
        name_case{16, "block centre"}, name_case{17, "block mode"}, name_case{18, "end block mode"},
        name_case{19, "begin markers"}, name_case{20, "end markers"},
        name_case{21, "begin triangles"}, name_case{22, "end triangles"},
        name_case{23, "point size"}, name_case{24, "begin segments"}, name_case{25, "end segments"},
        name_case{26, "dynamic text position"}, name_case{27, "rendering style"},
        name_case{28, nullptr}, name_case{29, nullptr}, name_case{30, nullptr},
        name_case{127, nullptr}, name_case{-1, nullptr}));

TEST(OpOperandWords, ByCodeInBitsZeroToSix) {
    // Expected words for codes 0 to 29; codes 30 to 127 carry none.
    const int expected[30] = {0, 0, 0, 0, 0, 0, 0, 3, 3, 1, 1, 3, 1, 1, 1,
                              3, 3, 1, 0, 0, 0, 0, 0, 1, 0, 0, 3, 2, 0, 0};
    for (int code = 0; code < 128; code++) {
        SCOPED_TRACE(code);
        int want = code < 30 ? expected[code] : 0;
        EXPECT_EQ(op_operand_words(code), want);
        // The nulled mark changes nothing about what is carried.
        EXPECT_EQ(op_operand_words(code | OP_NULLED), want);
        // Any bit above bit 7 leaves nothing carried.
        EXPECT_EQ(op_operand_words(code | 0x100), 0);
        EXPECT_EQ(op_operand_words(code | (int32_t)0x80000000u), 0);
    }
}

TEST(OpStream, NewStreamIsOneEmptyBlock) {
    op_stream *s = new_op_stream();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->first_block, nullptr);
    EXPECT_EQ(s->first_block, s->last_block);
    EXPECT_EQ(s->first_block->next, nullptr);
    EXPECT_EQ(s->first_block->count, 0);
    EXPECT_EQ(s->display_list, 0u);
    EXPECT_EQ(s->text_count, 0);
    free_op_stream(s);
}

struct append_case {
    int32_t op;
    int words; // operand words expected to be kept
};

class AppendOp : public ::testing::TestWithParam<append_case> {};

// The op word is stored unchanged; exactly the carried words keep their values, the
// others are 0.
TEST_P(AppendOp, KeepsOpWordAndCarriedOperands) {
    const append_case &c = GetParam();
    op_stream *s = new_op_stream();
    ASSERT_NE(s, nullptr);
    op_word in[3];
    in[0].f = 1.5f;
    in[1].f = -2.25f;
    in[2].f = 1e30f;
    ASSERT_EQ(append_op(s, c.op, in, nullptr), 1);
    std::vector<op_entry> e = entries_of(s);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].op, c.op);
    const op_word *out[3] = {&e[0].value0, &e[0].value1, &e[0].value2};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out[k]->u, k < c.words ? in[k].u : 0u);
    }
    EXPECT_EQ(op_text(s, &e[0]), nullptr);
    free_op_stream(s);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AppendOp,
    ::testing::Values(append_case{OP_VECTOR, 3}, append_case{OP_VECTOR | OP_NULLED, 3},
                      append_case{OP_RENDERING_STYLE, 2}, append_case{OP_BLOCK_MODE, 1},
                      append_case{OP_END_BLOCK_MODE, 0}, append_case{OP_LINE_WIDTH, 1},
                      append_case{OP_STATIC_TEXT | OP_NULLED, 1}, append_case{30, 0},
                      append_case{77, 0}, append_case{127, 0}, append_case{0x108, 0},
                      append_case{-8, 0}));

// The chain invariants for streams of various lengths: every block but the last holds
// 253 entries, the chain ends at last_block, entries keep arrival order.
TEST(OpStream, BlocksOf253KeepArrivalOrder) {
    const int lengths[] = {0, 1, 252, 253, 254, 506, 507, 1000};
    for (int n : lengths) {
        SCOPED_TRACE(n);
        op_stream *s = new_op_stream();
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < n; i++) {
            op_word w[3] = {word_i(i), word_i(-i), word_i(2 * i)};
            ASSERT_EQ(append_op(s, OP_VECTOR, w, nullptr), 1);
        }
        int blocks = 0;
        const op_block *b = s->first_block;
        for (; b->next; b = b->next, blocks++)
            EXPECT_EQ(b->count, OP_BLOCK_ENTRIES);
        EXPECT_EQ(b, s->last_block);
        blocks++;
        int expected_blocks = n == 0 ? 1 : (n + OP_BLOCK_ENTRIES - 1) / OP_BLOCK_ENTRIES;
        EXPECT_EQ(blocks, expected_blocks);
        std::vector<op_entry> e = entries_of(s);
        ASSERT_EQ((int)e.size(), n);
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(e[i].value0.i, i);
            ASSERT_EQ(e[i].value1.i, -i);
            ASSERT_EQ(e[i].value2.i, 2 * i);
        }
        free_op_stream(s);
    }
}

TEST(OpStream, Entry254StartsTheSecondBlock) {
    op_stream *s = new_op_stream();
    ASSERT_NE(s, nullptr);
    op_word w[3] = {word_i(0), word_i(0), word_i(0)};
    for (int i = 0; i < 253; i++)
        ASSERT_EQ(append_op(s, OP_COLOUR_INDEX, w, nullptr), 1);
    op_block *first = s->first_block;
    EXPECT_EQ(first->next, nullptr);
    w[0] = word_i(254);
    ASSERT_EQ(append_op(s, OP_COLOUR_INDEX, w, nullptr), 1);
    EXPECT_EQ(s->first_block, first);
    EXPECT_EQ(first->count, 253);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next, s->last_block);
    EXPECT_EQ(s->last_block->count, 1);
    EXPECT_EQ(s->last_block->entries[0].value0.i, 254);
    free_op_stream(s);
}

// Each text entry refers to its own copy by index; the index array grows past its first
// capacity without losing earlier texts, and other entries between texts own none.
TEST(OpStream, TextEntriesReferToTheirCopies) {
    op_stream *s = new_op_stream();
    ASSERT_NE(s, nullptr);
    const int texts = 100;
    for (int i = 0; i < texts; i++) {
        std::string t = "label " + std::to_string(i);
        op_word w[3] = {word_i(999), word_i(i), word_i(-i)};
        int32_t op = i % 2 ? OP_DYNAMIC_TEXT : OP_STATIC_TEXT;
        ASSERT_EQ(append_op(s, op, w, copy_text(t.c_str())), 1);
        ASSERT_EQ(append_op(s, OP_VECTOR, w, nullptr), 1);
    }
    EXPECT_EQ(s->text_count, texts);
    std::vector<op_entry> e = entries_of(s);
    ASSERT_EQ((int)e.size(), 2 * texts);
    for (int i = 0; i < texts; i++) {
        SCOPED_TRACE(i);
        const op_entry &t = e[2 * i];
        EXPECT_EQ(t.op, i % 2 ? OP_DYNAMIC_TEXT : OP_STATIC_TEXT);
        EXPECT_EQ(t.value0.i, i);
        EXPECT_EQ(t.value1.i, 0); // a text op-code carries one word only
        ASSERT_NE(op_text(s, &t), nullptr);
        EXPECT_STREQ(op_text(s, &t), ("label " + std::to_string(i)).c_str());
        EXPECT_EQ(op_text(s, &e[2 * i + 1]), nullptr);
    }
    free_op_stream(s);
}

// A text entry without its text, or a text given to an entry that owns none, is refused
// and leaves the stream as it was (the given text is released, which the leak checker
// of the sanitizer build confirms).
TEST(OpStream, MismatchedTextIsRefused) {
    op_stream *s = new_op_stream();
    ASSERT_NE(s, nullptr);
    op_word w[3] = {word_i(5), word_i(0), word_i(0)};
    EXPECT_EQ(append_op(s, OP_STATIC_TEXT, w, nullptr), 0);
    EXPECT_EQ(append_op(s, OP_STATIC_TEXT | OP_NULLED, w, copy_text("x")), 0);
    EXPECT_EQ(append_op(s, OP_VECTOR, w, copy_text("x")), 0);
    EXPECT_EQ(s->first_block->count, 0);
    EXPECT_EQ(s->text_count, 0);
    // A nulled text entry keeps its length word and owns no text.
    ASSERT_EQ(append_op(s, OP_STATIC_TEXT | OP_NULLED, w, nullptr), 1);
    EXPECT_EQ(s->first_block->entries[0].value0.i, 5);
    EXPECT_EQ(op_text(s, &s->first_block->entries[0]), nullptr);
    free_op_stream(s);
}

// Wire units for append_ops: value0 to value2 and the op word, little-endian.
struct units {
    std::vector<uint8_t> bytes;
    void add(int32_t op, int32_t v0, int32_t v1, int32_t v2) {
        uint8_t u[16];
        put_i32(u, v0);
        put_i32(u + 4, v1);
        put_i32(u + 8, v2);
        put_i32(u + 12, op);
        bytes.insert(bytes.end(), u, u + 16);
    }
    int count() const { return (int)bytes.size() / 16; }
};

int releases = 0;
void count_release(op_stream *stream) {
    releases++;
    stream->display_list = 0;
}

// A run of units stores what append_op stores for each one: the op word unchanged and
// only its carried words; a text unit among them is refused as append_op refuses a text
// entry without its text, and the display list goes once, before anything changes.
TEST(AppendOps, StoresWhatAppendOpStores) {
    const int32_t ops[] = {OP_VECTOR,
                           OP_VECTOR | OP_NULLED,
                           OP_RENDERING_STYLE,
                           OP_BLOCK_MODE,
                           OP_END_BLOCK_MODE,
                           OP_STATIC_TEXT | OP_NULLED,
                           OP_STATIC_TEXT,
                           30,
                           127,
                           0x108,
                           -8,
                           OP_DYNAMIC_TEXT,
                           OP_NORMAL};
    units in;
    for (int k = 0; k < (int)(sizeof ops / sizeof ops[0]); k++)
        in.add(ops[k], 100 + k, -200 - k, 300 + k);
    op_stream *batch = new_op_stream();
    op_stream *single = new_op_stream();
    ASSERT_NE(batch, nullptr);
    ASSERT_NE(single, nullptr);
    batch->display_list = 9;
    batch->release_list = count_release;
    releases = 0;
    EXPECT_EQ(append_ops(batch, in.bytes.data(), in.count()), in.count() - 2);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(batch->display_list, 0u);
    for (int k = 0; k < in.count(); k++) {
        op_word w[3] = {word_i(100 + k), word_i(-200 - k), word_i(300 + k)};
        append_op(single, ops[k], w, nullptr);
    }
    std::vector<op_entry> got = entries_of(batch), want = entries_of(single);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ((int)got.size(), in.count() - 2);
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(op_entry)), 0);
    }
    EXPECT_EQ(batch->text_count, 0);
    free_op_stream(batch);
    free_op_stream(single);
}

// A stream grown well past its single blocks into three slabs, by runs of 63 units and by
// single appends, reads back whole and in order; every block but the last is full, and
// releasing it returns every block and slab (the sanitizer build checks for leaks).
TEST(AppendOps, StreamGrownIntoSlabsReadsBackWhole) {
    op_stream *s = new_op_stream();
    ASSERT_NE(s, nullptr);
    const long total = (long)(OP_SINGLE_BLOCKS + 2 * OP_SLAB_BLOCKS + 3) * OP_BLOCK_ENTRIES + 17;
    long made = 0;
    while (made < total) {
        if (made % 1000 == 7) {
            op_word w[3] = {word_i((int32_t)made), word_i(1), word_i(2)};
            ASSERT_EQ(append_op(s, OP_NORMAL, w, nullptr), 1);
            made++;
            continue;
        }
        units in;
        for (int u = 0; u < 63 && made + in.count() < total && (made + in.count()) % 1000 != 7;
             u++) {
            int32_t i = (int32_t)(made + in.count());
            in.add(i % 3 ? OP_VECTOR : OP_POINT_SIZE, i, -i, 2 * i);
        }
        ASSERT_EQ(append_ops(s, in.bytes.data(), in.count()), in.count());
        made += in.count();
    }
    long read = 0, blocks = 0;
    for (const op_block *b = s->first_block; b; b = b->next, blocks++) {
        if (b->next) {
            ASSERT_EQ(b->count, OP_BLOCK_ENTRIES);
        } else {
            ASSERT_EQ(b, s->last_block);
        }
        ASSERT_EQ(b->in_slab, blocks >= OP_SINGLE_BLOCKS ? 1 : 0);
        for (int k = 0; k < b->count; k++, read++) {
            const op_entry &e = b->entries[k];
            int32_t i = (int32_t)read;
            if (read % 1000 == 7) {
                ASSERT_EQ(e.op, OP_NORMAL);
                ASSERT_EQ(e.value0.i, i);
                ASSERT_EQ(e.value2.i, 2);
            } else if (i % 3) {
                ASSERT_EQ(e.op, OP_VECTOR);
                ASSERT_EQ(e.value0.i, i);
                ASSERT_EQ(e.value1.i, -i);
                ASSERT_EQ(e.value2.i, 2 * i);
            } else {
                ASSERT_EQ(e.op, OP_POINT_SIZE);
                ASSERT_EQ(e.value0.i, i);
                ASSERT_EQ(e.value1.i, 0);
                ASSERT_EQ(e.value2.i, 0);
            }
        }
    }
    EXPECT_EQ(read, total);
    EXPECT_EQ(blocks, OP_SINGLE_BLOCKS + 2 * OP_SLAB_BLOCKS + 4);
    EXPECT_EQ(s->single_blocks, OP_SINGLE_BLOCKS);
    EXPECT_EQ(s->slab_bytes, 3 * OP_SLAB_BYTES);
    free_op_stream(s);
}

} // namespace
