// The scene object store without a window: the name rule, creation and the full table,
// deletion with the current object following, and how command-15 units become entries,
// including messages whose count or text runs past the argument area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "generic/viewer/object_store.h"
#include "generic/protocol/protocol.h"

namespace {

// An 8-byte name field (or longer raw bytes) built from a string with embedded NULs.
struct raw_name {
    char bytes[16];
};
raw_name raw(const std::string &s) {
    raw_name r;
    std::memset(r.bytes, 'Z', sizeof r.bytes);
    std::memcpy(r.bytes, s.data(), s.size() < sizeof r.bytes ? s.size() : sizeof r.bytes);
    return r;
}
// A name padded with blanks to 8 bytes, as senders usually write it.
raw_name padded(const std::string &s) {
    return raw(s + std::string(8 - s.size(), ' '));
}

// A command-15 argument area that units are written into one after another.
struct message {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(ARG_AREA_BYTES, 0);
    int units = 0;

    uint8_t *unit(int i) { return bytes.data() + 4 + OP_UNIT_BYTES * i; }
    void count(int32_t n) { put_i32(bytes.data(), n); }
    // One op entry with three integer words; the count follows the units written.
    message &op(int32_t op, int32_t v0 = 0, int32_t v1 = 0, int32_t v2 = 0) {
        uint8_t *u = unit(units++);
        put_i32(u, v0);
        put_i32(u + 4, v1);
        put_i32(u + 8, v2);
        put_i32(u + 12, op);
        count(units);
        return *this;
    }
    message &vector(float x, float y, float z) {
        uint8_t *u = unit(units++);
        put_f32(u, x);
        put_f32(u + 4, y);
        put_f32(u + 8, z);
        put_i32(u + 12, OP_VECTOR);
        count(units);
        return *this;
    }
    // A text entry with this length word and these text bytes after it; the units the
    // length occupies are skipped (at least one when the length makes no sense).
    message &text(int32_t op, int32_t length, const std::string &bytes_after) {
        uint8_t *u = unit(units);
        put_i32(u, length);
        put_i32(u + 12, op);
        std::memcpy(u + OP_UNIT_BYTES, bytes_after.data(), bytes_after.size());
        int skip = length >= 1 && length <= OP_TEXT_MAX ? (length + 16) / 16 : 1;
        units += 1 + skip;
        count(units);
        return *this;
    }
};

// Hands the message to add_ops in a buffer exactly area_bytes long, so that a read past
// the area is an out-of-bounds read the sanitizer build reports.
void send(const message &m, int area_bytes = ARG_AREA_BYTES) {
    std::vector<uint8_t> area(m.bytes.begin(), m.bytes.begin() + area_bytes);
    add_ops(area.data(), area_bytes);
}

std::vector<op_entry> entries_of(const scene_object *object) {
    std::vector<op_entry> out;
    if (!object || !object->ops) return out;
    for (const op_block *b = object->ops->first_block; b; b = b->next)
        for (int i = 0; i < b->count; i++)
            out.push_back(b->entries[i]);
    return out;
}

class Store : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        while (nocb > 0)
            delete_object(object_table[nocb - 1].name);
        current_object = nullptr;
        set_category("unknown");
    }
    // Creates an object by a blank-padded name and makes it current, as command 14 does.
    static scene_object *begin(const std::string &name) {
        raw_name n = padded(name);
        scene_object *o = find_object(n.bytes);
        if (!o) o = create_object(n.bytes);
        current_object = o;
        return o;
    }
    static scene_object *find(const std::string &name) { return find_object(padded(name).bytes); }
};

struct trim_case {
    const char *in;
    const char *out;
};

TEST(TrimBlanks, OnlyTheFinalRunOfBlanks) {
    const trim_case cases[] = {
        {"ab  ", "ab"},    {"  ab", "  ab"}, {"a b ", "a b"}, {"a\t", "a\t"},
        {"a \t ", "a \t"}, {"    ", ""},     {"", ""},        {"a\r ", "a\r"},
    };
    for (const trim_case &c : cases) {
        SCOPED_TRACE(c.in);
        char buffer[16];
        std::strcpy(buffer, c.in);
        trim_blanks(buffer);
        EXPECT_STREQ(buffer, c.out);
    }
}

struct name_case {
    std::string first;  // bytes of the name that creates the object
    std::string second; // bytes of the name looked for
    const char *stored; // the normalised name kept in the entry
    bool same;          // the second finds the object of the first
};

class Names : public Store, public ::testing::WithParamInterface<name_case> {};

TEST_P(Names, NormalisedOnStoreAndLookup) {
    const name_case &c = GetParam();
    raw_name a = raw(c.first), b = raw(c.second);
    scene_object *o = create_object(a.bytes);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, c.stored);
    EXPECT_EQ(find_object(a.bytes), o);
    EXPECT_EQ(find_object(b.bytes), c.same ? o : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, Names,
    ::testing::Values(name_case{"$axes$  ", std::string("$axes$\0x", 8), "$axes$", true},
                      name_case{"AB      ", std::string("AB\0garbage", 10), "AB", true},
                      name_case{std::string("AB\0garb", 7), "AB      ", "AB", true},
                      name_case{"ABCDEFGH", "ABCDEFGHIJ", "ABCDEFGH", true},
                      name_case{"ABCDEFGH", std::string("ABCDEFGHIJ\0", 11), "ABCDEFGH", true},
                      name_case{"ABCDEFG ", "ABCDEFGX", "ABCDEFG", false},
                      name_case{" AB     ", "AB      ", " AB", false},
                      name_case{"ab      ", "AB      ", "ab", false},
                      name_case{"AB\t     ", "AB      ", "AB\t", false},
                      name_case{"A B     ", "AB      ", "A B", false},
                      name_case{"        ", std::string("\0abc", 4), "", true}));

TEST_F(Store, CreateGivesAHiddenOpaqueEntryInOrder) {
    set_category("rock    ");
    scene_object *a = create_object(padded("$wirefm$").bytes);
    set_category(std::string("ore\0xxxx", 8).c_str());
    scene_object *b = create_object(padded("points").bytes);
    ASSERT_EQ(nocb, 2);
    ASSERT_EQ(a, &object_table[0]);
    ASSERT_EQ(b, &object_table[1]);
    EXPECT_STREQ(a->category, "rock");
    EXPECT_STREQ(b->category, "ore");
    EXPECT_STREQ(current_category, "ore");
    for (scene_object *o : {a, b}) {
        EXPECT_EQ(o->ops, nullptr);
        EXPECT_EQ(o->flags, 0);
        EXPECT_EQ(o->draw_mode, DRAW_OPAQUE);
    }
}

// The 33rd name creates nothing: its ops are dropped, it cannot be found (so hide, show
// and mode commands on it find nothing), and the 32 stay as they were.
TEST_F(Store, TheThirtyThirdObjectIsNotCreated) {
    for (int i = 0; i < OBJECT_TABLE_SIZE; i++) {
        ASSERT_NE(begin("obj" + std::to_string(i)), nullptr);
        message m;
        for (int k = 0; k <= i; k++)
            m.op(OP_COLOUR_INDEX, i);
        send(m);
    }
    ASSERT_EQ(nocb, OBJECT_TABLE_SIZE);
    EXPECT_EQ(begin("extra"), nullptr);
    EXPECT_EQ(current_object, nullptr);
    message m;
    m.op(OP_COLOUR_INDEX, 99);
    send(m);
    EXPECT_EQ(find("extra"), nullptr);
    EXPECT_EQ(nocb, OBJECT_TABLE_SIZE);
    for (int i = 0; i < OBJECT_TABLE_SIZE; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(object_table[i].name, ("obj" + std::to_string(i)).c_str());
        std::vector<op_entry> e = entries_of(&object_table[i]);
        ASSERT_EQ((int)e.size(), i + 1);
        for (const op_entry &x : e)
            EXPECT_EQ(x.value0.i, i);
        EXPECT_EQ(object_table[i].flags, 0);
    }
}

// Deleting entry 0 of three moves the other two down whole.
TEST_F(Store, DeletingTheFirstOfThreeKeepsTheRestWhole) {
    for (const char *name : {"A", "B", "C"}) {
        begin(name);
        message m;
        m.op(OP_COLOUR_INDEX, name[0]).vector(1, 2, 3);
        if (name[0] == 'C') m.op(OP_END_LINE);
        send(m);
    }
    object_table[1].flags = OBJECT_VISIBLE;
    object_table[1].draw_mode = DRAW_TRANSPARENT;
    object_table[2].flags = OBJECT_VISIBLE | OBJECT_RECOMPILE;
    object_table[2].draw_mode = 7;
    op_stream *b_ops = object_table[1].ops, *c_ops = object_table[2].ops;
    ASSERT_EQ(current_object, &object_table[2]);

    delete_object(padded("A").bytes);

    ASSERT_EQ(nocb, 2);
    EXPECT_EQ(find("A"), nullptr);
    EXPECT_STREQ(object_table[0].name, "B");
    EXPECT_STREQ(object_table[1].name, "C");
    EXPECT_EQ(object_table[0].ops, b_ops);
    EXPECT_EQ(object_table[1].ops, c_ops);
    EXPECT_EQ(entries_of(&object_table[0]).size(), 2u);
    EXPECT_EQ(entries_of(&object_table[1]).size(), 3u);
    EXPECT_EQ(entries_of(&object_table[1])[0].value0.i, 'C');
    EXPECT_EQ(object_table[0].flags, OBJECT_VISIBLE);
    EXPECT_EQ(object_table[0].draw_mode, DRAW_TRANSPARENT);
    EXPECT_EQ(object_table[1].flags, OBJECT_VISIBLE | OBJECT_RECOMPILE);
    EXPECT_EQ(object_table[1].draw_mode, 7);
    EXPECT_EQ(current_object, &object_table[1]);
}

struct follow_case {
    int current;        // index of the current object among A, B, C (-1: none)
    const char *del;    // name deleted
    const char *target; // name the next ops go to, nullptr: the message is dropped
    int remaining;      // nocb afterwards
};

class CurrentFollows : public Store, public ::testing::WithParamInterface<follow_case> {};

// After a deletion the next command 15 reaches the current object in its new place, or
// nothing when the current object itself went.
TEST_P(CurrentFollows, AddOpsReachTheCurrentObject) {
    const follow_case &c = GetParam();
    for (const char *name : {"A", "B", "C"})
        begin(name);
    current_object = c.current < 0 ? nullptr : &object_table[c.current];
    delete_object(padded(c.del).bytes);
    EXPECT_EQ(nocb, c.remaining);
    message m;
    m.vector(4, 5, 6);
    send(m);
    for (int i = 0; i < nocb; i++) {
        SCOPED_TRACE(object_table[i].name);
        bool is_target = c.target && std::strcmp(object_table[i].name, c.target) == 0;
        EXPECT_EQ(current_object == &object_table[i], is_target);
        EXPECT_EQ(entries_of(&object_table[i]).size(), is_target ? 1u : 0u);
    }
    if (!c.target) {
        EXPECT_EQ(current_object, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Deletions, CurrentFollows,
                         ::testing::Values(follow_case{2, "C", nullptr, 2},
                                           follow_case{1, "B", nullptr, 2},
                                           follow_case{2, "A", "C", 2}, follow_case{1, "A", "B", 2},
                                           follow_case{0, "C", "A", 2}, follow_case{0, "B", "A", 2},
                                           follow_case{2, "X", "C", 3},
                                           follow_case{-1, "A", nullptr, 2}));

TEST_F(Store, AddOpsWithoutCurrentObjectIsDropped) {
    begin("A");
    current_object = nullptr;
    message m;
    m.vector(1, 2, 3);
    send(m);
    EXPECT_EQ(object_table[0].ops, nullptr);
}

struct mixed_case {
    int32_t n;
    int entries;
};

class MixedMessage : public Store, public ::testing::WithParamInterface<mixed_case> {};

// Colour index, a text of five bytes in the unit after it, and a vector: n = 4 gives
// three entries, n = 3 leaves the vector unread.
TEST_P(MixedMessage, ColourTextVector) {
    const mixed_case &c = GetParam();
    begin("$wirefm$");
    message m;
    m.op(OP_COLOUR_INDEX, 7, 1234, 5678).text(OP_STATIC_TEXT, 5, "hello").vector(1, 2, 3);
    m.count(c.n);
    send(m);
    std::vector<op_entry> e = entries_of(current_object);
    ASSERT_EQ((int)e.size(), c.entries);
    EXPECT_EQ(e[0].op, OP_COLOUR_INDEX);
    EXPECT_EQ(e[0].value0.i, 7);
    EXPECT_EQ(e[0].value1.i, 0);
    EXPECT_EQ(e[0].value2.i, 0);
    EXPECT_EQ(e[1].op, OP_STATIC_TEXT);
    EXPECT_STREQ(op_text(current_object->ops, &e[1]), "hello");
    if (c.entries == 3) {
        EXPECT_EQ(e[2].op, OP_VECTOR);
        EXPECT_EQ(e[2].value0.f, 1.0f);
        EXPECT_EQ(e[2].value1.f, 2.0f);
        EXPECT_EQ(e[2].value2.f, 3.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, MixedMessage,
                         ::testing::Values(mixed_case{4, 3}, mixed_case{3, 2}));

struct text_case {
    const char *label;
    int32_t op;
    int32_t length;    // the length word
    std::string bytes; // what follows the text entry
    const char *text;  // the text kept, nullptr: the message stops at the text entry
};

class TextLengths : public Store, public ::testing::WithParamInterface<text_case> {};

// A colour, the text entry, then a vector in the unit after the text's units. A text
// length outside 1 to 4096 stops the message at the text entry; the colour stays.
TEST_P(TextLengths, TextTakesItsUnitsOrStopsTheMessage) {
    const text_case &c = GetParam();
    begin("$text$");
    message m;
    m.op(OP_COLOUR_INDEX, 3).text(c.op, c.length, c.bytes).vector(7, 8, 9);
    send(m);
    std::vector<op_entry> e = entries_of(current_object);
    if (!c.text) {
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].op, OP_COLOUR_INDEX);
        EXPECT_EQ(current_object->ops->text_count, 0);
        return;
    }
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].op, c.op);
    EXPECT_STREQ(op_text(current_object->ops, &e[1]), c.text);
    EXPECT_EQ(e[2].op, OP_VECTOR);
    EXPECT_EQ(e[2].value2.f, 9.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, TextLengths,
    ::testing::Values(
        text_case{"one", OP_STATIC_TEXT, 1, "x", "x"},
        text_case{"fifteen", OP_DYNAMIC_TEXT, 15, "0123456789abcde", "0123456789abcde"},
        text_case{"sixteen_two_units", OP_STATIC_TEXT, 16, "0123456789abcdef", "0123456789abcdef"},
        text_case{"nul_ends_early", OP_STATIC_TEXT, 20, std::string("abc\0defghijklmnopqrs", 20),
                  "abc"},
        text_case{"latin1_and_tab", OP_STATIC_TEXT, 4, "\xe9\t\x7f!", "\xe9\t\x7f!"},
        text_case{"zero", OP_STATIC_TEXT, 0, "", nullptr},
        text_case{"negative", OP_DYNAMIC_TEXT, -3, "", nullptr},
        text_case{"over_4096", OP_STATIC_TEXT, 4097, "abc", nullptr}),
    [](const ::testing::TestParamInfo<text_case> &info) { return info.param.label; });

// Op word 140 is a nulled static text: it keeps its length word, owns no text, and the
// units after it are entries of their own.
TEST_F(Store, NulledTextIsAnOrdinaryEntry) {
    begin("$text$");
    message m;
    m.op(OP_STATIC_TEXT | OP_NULLED, 5, 66, 77).vector(1, 2, 3).op(OP_END_LINE);
    send(m);
    std::vector<op_entry> e = entries_of(current_object);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].op, 140);
    EXPECT_EQ(e[0].value0.i, 5);
    EXPECT_EQ(e[0].value1.i, 0);
    EXPECT_EQ(op_text(current_object->ops, &e[0]), nullptr);
    EXPECT_EQ(current_object->ops->text_count, 0);
    EXPECT_EQ(e[1].op, OP_VECTOR);
    EXPECT_EQ(e[2].op, OP_END_LINE);
}

// The text is the stream's own copy: the message area may be reused at once.
TEST_F(Store, TextIsCopiedOutOfTheMessage) {
    begin("$text$");
    message m;
    m.text(OP_STATIC_TEXT, 6, "first!").text(OP_DYNAMIC_TEXT, 6, "second");
    std::vector<uint8_t> area = m.bytes;
    add_ops(area.data(), ARG_AREA_BYTES);
    std::fill(area.begin(), area.end(), 'Q');
    std::vector<op_entry> e = entries_of(current_object);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_STREQ(op_text(current_object->ops, &e[0]), "first!");
    EXPECT_STREQ(op_text(current_object->ops, &e[1]), "second");
}

struct every_kind_case {
    const char *label;
    int32_t n; // the count word; the units written are 13
};

class EveryKind : public Store, public ::testing::WithParamInterface<every_kind_case> {};

// A message mixing plain entries (with words their codes do not carry), nulled ones,
// op words with bits above bit 7, and texts appends exactly what handing its units one
// by one to append_op appends, text copies included, for counts that end the message in
// a run of plain units, on a text, or inside the units a text takes.
TEST_P(EveryKind, AppendsWhatOneUnitAtATimeAppends) {
    const every_kind_case &c = GetParam();
    begin("$mix$");
    message m;
    m.op(OP_COLOUR_INDEX, 4, 11, 12)
        .op(OP_VECTOR | OP_NULLED, 1, 2, 3)
        .op(OP_STATIC_TEXT | OP_NULLED, 5, 6, 7)
        .op(OP_RENDERING_STYLE, 2, 3, 4)
        .text(OP_STATIC_TEXT, 5, "hello")
        .op(0x108, 9, 9, 9)
        .op(-8, 9, 9, 9)
        .text(OP_DYNAMIC_TEXT, 16, "0123456789abcdef")
        .op(OP_END_TRIANGLES, 5, 5, 5)
        .op(77, 1, 1, 1)
        .vector(1, 2, 3);
    ASSERT_EQ(m.units, 14);
    m.count(c.n);
    send(m);

    // What the same units give one at a time: texts by their length, up to the count.
    op_stream *want = new_op_stream();
    ASSERT_NE(want, nullptr);
    for (int32_t i = 0; i < c.n; i++) {
        const uint8_t *u = m.unit(i);
        op_word w[3];
        for (int k = 0; k < 3; k++)
            w[k].i = get_i32(u + 4 * k);
        int32_t op = get_i32(u + 12);
        char *text = nullptr;
        if (op_is_text(op)) {
            const char *bytes = (const char *)(u + OP_UNIT_BYTES);
            size_t size = strnlen(bytes, (size_t)w[0].i);
            text = static_cast<char *>(std::malloc(size + 1));
            std::memcpy(text, bytes, size);
            text[size] = '\0';
            i += (w[0].i + OP_UNIT_BYTES) / OP_UNIT_BYTES;
        }
        append_op(want, op, w, text);
    }
    std::vector<op_entry> got = entries_of(current_object), expected;
    for (const op_block *b = want->first_block; b; b = b->next)
        expected.insert(expected.end(), b->entries, b->entries + b->count);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(op_entry)), 0);
        const char *a = op_text(current_object->ops, &got[i]), *b = op_text(want, &expected[i]);
        EXPECT_EQ(a == nullptr, b == nullptr);
        if (a && b) {
            EXPECT_STREQ(a, b);
        }
    }
    free_op_stream(want);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, EveryKind,
    ::testing::Values(every_kind_case{"all", 14}, every_kind_case{"in_a_plain_run", 3},
                      every_kind_case{"on_the_first_text", 5},
                      every_kind_case{"after_the_first_text", 6},
                      every_kind_case{"inside_the_second_text", 10}, every_kind_case{"none", 0},
                      every_kind_case{"negative", -2}),
    [](const ::testing::TestParamInfo<every_kind_case> &info) { return info.param.label; });

// Messages append to the one stream in arrival order, across block boundaries.
TEST_F(Store, MessagesExtendTheStreamAcrossBlocks) {
    begin("$pts$");
    const int messages = 5, per = 63; // 315 entries: the second block starts at 254
    for (int k = 0; k < messages; k++) {
        message m;
        for (int u = 0; u < per; u++)
            m.op(OP_POINT_SIZE, k * per + u);
        send(m);
    }
    // A second command 14 on the object keeps what it had.
    begin("$pts$");
    message m;
    m.op(OP_POINT_SIZE, messages * per);
    send(m);
    std::vector<op_entry> e = entries_of(current_object);
    ASSERT_EQ((int)e.size(), messages * per + 1);
    for (int i = 0; i < (int)e.size(); i++)
        ASSERT_EQ(e[i].value0.i, i);
    const op_stream *s = current_object->ops;
    EXPECT_EQ(s->first_block->count, OP_BLOCK_ENTRIES);
    EXPECT_EQ(s->first_block->next, s->last_block);
    EXPECT_EQ(s->last_block->count, messages * per + 1 - OP_BLOCK_ENTRIES);
}

struct area_case {
    const char *label;
    int area_bytes;
    int32_t count;   // the count word
    int units;       // vectors written from unit 0 (at most 63)
    int text_at;     // a text entry of text_length at this unit after the vectors, -1: none
    int text_length; //
    int entries;     // entries expected
    int nul_at = -1; // text byte that is a NUL, -1: none inside the area
};

// Failure messages name the case.
void PrintTo(const area_case &c, std::ostream *os) {
    *os << c.label;
}

class ArgumentArea : public Store, public ::testing::WithParamInterface<area_case> {};

// Nothing beyond the argument area is read: a count that runs past it, or a text length
// that does without a NUL inside it, drops the rest of the message; the units before it
// stay.
TEST_P(ArgumentArea, NothingBeyondTheAreaIsRead) {
    const area_case &c = GetParam();
    begin("$area$");
    message m;
    for (int u = 0; u < c.units; u++)
        m.op(OP_COLOUR_INDEX, u);
    if (c.text_at >= 0) {
        std::string t(c.text_length, 't');
        uint8_t *u = m.unit(c.text_at);
        put_i32(u, c.text_length);
        put_i32(u + 12, OP_STATIC_TEXT);
        size_t room = m.bytes.size() - (size_t)(u + OP_UNIT_BYTES - m.bytes.data());
        std::memcpy(u + OP_UNIT_BYTES, t.data(), t.size() < room ? t.size() : room);
        if (c.nul_at >= 0) u[OP_UNIT_BYTES + c.nul_at] = 0;
    }
    m.count(c.count);
    send(m, c.area_bytes);
    ASSERT_NE(current_object->ops, nullptr); // the first command 15 creates the stream
    std::vector<op_entry> e = entries_of(current_object);
    ASSERT_EQ((int)e.size(), c.entries);
    for (int i = 0; i < c.entries && i < c.units; i++)
        ASSERT_EQ(e[i].value0.i, i);
    if (c.text_at >= 0 && c.entries > c.units) {
        // The text is appended whole, or up to its NUL, never with bytes from past the area.
        const char *text = op_text(current_object->ops, &e[c.units]);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), std::string(c.nul_at >= 0 ? c.nul_at : c.text_length, 't'));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, ArgumentArea,
    ::testing::Values(
        area_case{"count_100_live", ARG_AREA_BYTES, 100, 63, -1, 0, 63},
        area_case{"count_64_live", ARG_AREA_BYTES, 64, 63, -1, 0, 63},
        area_case{"count_63_live", ARG_AREA_BYTES, 63, 63, -1, 0, 63},
        area_case{"count_63_replay", RECORD_ARG_BYTES, 63, 63, -1, 0, 63},
        area_case{"count_100_replay", RECORD_ARG_BYTES, 100, 63, -1, 0, 63},
        area_case{"count_zero", ARG_AREA_BYTES, 0, 5, -1, 0, 0},
        area_case{"count_negative", ARG_AREA_BYTES, -5, 5, -1, 0, 0},
        area_case{"count_most_negative", ARG_AREA_BYTES, INT32_MIN, 5, -1, 0, 0},
        // Text bytes 1012 to 1021: inside a live area, past a replayed one.
        area_case{"text_fits_live", ARG_AREA_BYTES, 63, 62, 62, 10, 63},
        area_case{"text_past_replay", RECORD_ARG_BYTES, 63, 62, 62, 10, 62},
        area_case{"text_ends_at_live_edge", ARG_AREA_BYTES, 63, 62, 62, 12, 63},
        area_case{"text_one_past_live", ARG_AREA_BYTES, 63, 62, 62, 13, 62},
        area_case{"text_1500_live", ARG_AREA_BYTES, 100, 3, 3, 1500, 3},
        area_case{"text_4096_live", ARG_AREA_BYTES, 1, 0, 0, 4096, 0},
        // A NUL inside the area ends a text whose length runs past it: the
        // text up to the NUL is whole and nothing beyond the area is needed.
        area_case{"text_past_replay_ended_inside", RECORD_ARG_BYTES, 63, 62, 62, 10, 63, 7},
        area_case{"text_one_past_live_ended_at_edge", ARG_AREA_BYTES, 63, 62, 62, 13, 63, 11},
        area_case{"text_4096_live_ended_early", ARG_AREA_BYTES, 1, 0, 0, 4096, 1, 5},
        area_case{"text_1500_live_ended_then_count_runs_on", ARG_AREA_BYTES, 100, 3, 3, 1500, 4,
                  0}),
    [](const ::testing::TestParamInfo<area_case> &info) { return info.param.label; });

} // namespace
