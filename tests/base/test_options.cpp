// The option scanner and its cell-storing wrapper over the viewer's option string:
// grouping, values in and after the argument, the end marks, and the noted errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "generic/utils/diagnostics.h"
#include "generic/utils/options.h"

namespace {

// A colon marks the letter before it as taking a value: g, b, s and r do, while d, t, v and a are
// plain flags.
const char VIEWER_OPTIONS[] = "dtvag:b:s:r:";
// Marks a text cell that was not written. It is recognised by its address, so even an option value
// with the same characters would count as a change.
const char UNSET[] = "(unset)";

// An argument vector with "orv" in front, owning its texts.
struct argument_vector {
    // The pointers lead into these strings, so the texts must not change once build has run. A
    // copy of the struct would still point into the texts of the first one.
    std::vector<std::string> texts;
    std::vector<char *> pointers;
};

// Works in two passes because push_back may move the strings: a pointer taken while texts still
// grows could be left dangling. Both vectors are started afresh, so one argument_vector can be
// built twice.
void build(argument_vector *a, const std::vector<const char *> &arguments) {
    a->texts.assign(1, "orv");
    for (const char *text : arguments)
        a->texts.push_back(text);
    a->pointers.clear();
    // &text[0] is valid for an empty argument as well: it points at the terminating zero, which
    // makes it an empty C string.
    for (std::string &text : a->texts)
        a->pointers.push_back(&text[0]);
    // The closing null pointer matches what main receives, where argv[argc] is null.
    a->pointers.push_back(nullptr);
}

// Counts the program name but not the closing null pointer, so it comes from texts and not from
// pointers.
int argc_of(const argument_vector &a) {
    return (int)a.texts.size();
}

// The viewer's eight cells, in the order of the option string.
struct viewer_cells {
    // Flag cells hold 0 or 1; text cells point at the value found.
    int d, t, v, a;
    const char *g, *b, *s, *r;
};

// One command line with its outcome. A result of 1 means the scan ended normally, 0 that it
// stopped at an error. Since index 0 is "orv", optind 1 is the first argument: for "-v file -t" it
// ends at 2, which is "file".
struct parse_case {
    const char *name;
    std::vector<const char *> arguments;
    int result;
    viewer_cells expected; // texts: nullptr = left unchanged
    uint32_t error;        // 0 = nothing noted
    const char *subject;
    int optind; // where scanning stopped
};

// EXPECT_EQ on two char pointers compares addresses, so the first branch checks that the cell was
// left alone. An empty value, as from the argument "", goes through EXPECT_STREQ and is told apart
// from that.
void expect_text(const char *cell, const char *expected, const char *letter) {
    SCOPED_TRACE(letter);
    if (expected == nullptr)
        EXPECT_EQ(cell, UNSET);
    else
        EXPECT_STREQ(cell, expected);
}

class ParseOptions : public ::testing::TestWithParam<parse_case> {
  protected:
    void SetUp() override {
        // The scanner keeps its place between calls, so without this a case would start where the
        // one before it stopped.
        option_scan::reset();
        clear_error();
    }
};

TEST_P(ParseOptions, StoresEachOptionAndStopsWhereExpected) {
    const parse_case &c = GetParam();
    argument_vector args;
    build(&args, c.arguments);
    viewer_cells cells = {0, 0, 0, 0, UNSET, UNSET, UNSET, UNSET};
    // Cells carry no letter; they belong to the option letters by position, with the colons not
    // counted. The 12 characters of VIEWER_OPTIONS thus need 8 cells, in just this order.
    const option_cell table[] = {flag_cell(&cells.d), flag_cell(&cells.t), flag_cell(&cells.v),
                                 flag_cell(&cells.a), text_cell(&cells.g), text_cell(&cells.b),
                                 text_cell(&cells.s), text_cell(&cells.r)};

    int result = parse_options(argc_of(args), args.pointers.data(), VIEWER_OPTIONS, table, 8);

    // The cells are checked after a failed parse too, because options before the error stay
    // stored: "-vq" fails at q with v already 1.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(cells.d, c.expected.d);
    EXPECT_EQ(cells.t, c.expected.t);
    EXPECT_EQ(cells.v, c.expected.v);
    EXPECT_EQ(cells.a, c.expected.a);
    expect_text(cells.g, c.expected.g, "g");
    expect_text(cells.b, c.expected.b, "b");
    expect_text(cells.s, c.expected.s, "s");
    expect_text(cells.r, c.expected.r, "r");
    EXPECT_EQ(option_scan::optind, c.optind);
    EXPECT_EQ(error_context.code, c.error);
    // Holds on success as well: SetUp cleared the record, so the subject must still be empty.
    EXPECT_STREQ(error_context.subject, c.subject);
    if (c.error != 0) {
        // Noted at the scanner's own site.
        std::string source = error_context.source_file;
        // Only the end of the path is compared, since what stands before it depends on how the
        // build names the source.
        EXPECT_GE(source.size(), std::strlen("options.cpp"));
        EXPECT_EQ(source.substr(source.size() - std::strlen("options.cpp")), "options.cpp");
        EXPECT_GT(error_context.line, 0);
    }
}

const viewer_cells NONE = {0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};

// In "-vbTitle" v is a flag and b takes the rest of the argument, so optind is 2 and "x" is left
// over. In "-b -v" the next argument is the value even though it starts with a dash, so v stays 0
// and optind is 3. A lone "-" ends the scan and is not consumed (optind 1), while "--" ends it and
// is passed over (optind 2).
INSTANTIATE_TEST_SUITE_P(
    ViewerOptions, ParseOptions,
    ::testing::Values(
        parse_case{"no_arguments", {}, 1, NONE, 0, "", 1},
        parse_case{"file_ends_options",
                   {"-v", "file", "-t"},
                   1,
                   {0, 0, 1, 0, nullptr, nullptr, nullptr, nullptr},
                   0,
                   "",
                   2},
        parse_case{"grouped_flags_then_joined_value",
                   {"-vt", "-bX"},
                   1,
                   {0, 1, 1, 0, nullptr, "X", nullptr, nullptr},
                   0,
                   "",
                   3},
        parse_case{"value_missing_at_end", {"-b"}, 0, NONE, ERR_BAD_VALUE, "-b", 2},
        parse_case{"value_that_looks_like_an_option",
                   {"-b", "-v"},
                   1,
                   {0, 0, 0, 0, nullptr, "-v", nullptr, nullptr},
                   0,
                   "",
                   3},
        parse_case{
            "illegal_option_stops_scanning", {"-q", "-v"}, 0, NONE, ERR_ILLEGAL_OPTION, "-q", 2},
        parse_case{"illegal_letter_inside_a_group",
                   {"-vq", "-t"},
                   0,
                   {0, 0, 1, 0, nullptr, nullptr, nullptr, nullptr},
                   ERR_ILLEGAL_OPTION,
                   "-q",
                   2},
        parse_case{"colon_is_illegal", {"-:"}, 0, NONE, ERR_ILLEGAL_OPTION, "-:", 2},
        parse_case{"lone_dash_stays_in_place", {"-", "-v"}, 1, NONE, 0, "", 1},
        parse_case{"double_dash_is_skipped", {"--", "-v"}, 1, NONE, 0, "", 2},
        parse_case{"double_dash_after_options",
                   {"-v", "--", "-t"},
                   1,
                   {0, 0, 1, 0, nullptr, nullptr, nullptr, nullptr},
                   0,
                   "",
                   3},
        parse_case{"later_occurrence_wins",
                   {"-s", "a", "-s", "b"},
                   1,
                   {0, 0, 0, 0, nullptr, nullptr, "b", nullptr},
                   0,
                   "",
                   5},
        parse_case{"value_letter_ends_its_group",
                   {"-vbTitle", "x"},
                   1,
                   {0, 0, 1, 0, nullptr, "Title", nullptr, nullptr},
                   0,
                   "",
                   2},
        parse_case{"group_ending_in_value_letter",
                   {"-tvb", "T"},
                   1,
                   {0, 1, 1, 0, nullptr, "T", nullptr, nullptr},
                   0,
                   "",
                   3},
        parse_case{"group_ending_in_value_letter_at_end",
                   {"-tb"},
                   0,
                   {0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr},
                   ERR_BAD_VALUE,
                   "-b",
                   2},
        parse_case{"every_option",
                   {"-d", "-a", "-g", "640x480", "-r", "rec.orv", "-ssave.orv"},
                   1,
                   {1, 0, 0, 1, "640x480", nullptr, "save.orv", "rec.orv"},
                   0,
                   "",
                   8},
        parse_case{"empty_value_argument",
                   {"-b", "", "-v"},
                   1,
                   {0, 0, 1, 0, nullptr, "", nullptr, nullptr},
                   0,
                   "",
                   4}),
    [](const ::testing::TestParamInfo<parse_case> &info) { return std::string(info.param.name); });

// One call of scan_option and what it leaves in the scanner state.
struct scan_step {
    // What scan_option returns: the letter found, '?' for an illegal letter or a missing value, -1
    // at the end.
    int letter;
    // Holds the letter looked at even when '?' is returned, and keeps the last one after the end.
    int optopt;
    const char *optarg; // nullptr: not checked
    int optind;
    // Index of the next letter within argv[optind]. It is 1 at the start of an argument, just
    // behind the dash, and 2 after the first letter of a group that goes on.
    int option_position;
};

struct scan_case {
    const char *name;
    std::vector<const char *> arguments;
    // The steps run in order on one scanner state, so each expects what the one before left.
    std::vector<scan_step> steps;
};

// In "-qv" the illegal q returns '?' but optind stays 1 and the position moves to 2, so the next
// call finds v. In "-tg 1x1" the g ends its argument, so the value is argv[2] and optind jumps
// from 1 to 3. A flag leaves optarg empty, and the closing -1 leaves optopt and optarg as they
// were.
TEST(ScanOption, ReturnsLettersAndKeepsItsPlace) {
    const scan_case cases[] = {
        {"group_with_illegal_letter_goes_on",
         {"-qv", "-bT", "x"},
         {{'?', 'q', nullptr, 1, 2},
          {'v', 'v', "", 2, 1},
          {'b', 'b', "T", 3, 1},
          {-1, 'b', "T", 3, 1}}},
        {"value_in_next_argument",
         {"-tg", "1x1", "-a"},
         {{'t', 't', "", 1, 2},
          {'g', 'g', "1x1", 3, 1},
          {'a', 'a', "", 4, 1},
          {-1, 'a', "", 4, 1}}},
        {"missing_value_leaves_the_end",
         {"-v", "-r"},
         {{'v', 'v', "", 2, 1}, {'?', 'r', nullptr, 3, 1}, {-1, 'r', nullptr, 3, 1}}},
        {"illegal_last_letter_moves_on",
         {"-tx", "y"},
         {{'t', 't', "", 1, 2}, {'?', 'x', nullptr, 2, 1}, {-1, 'x', nullptr, 2, 1}}},
    };
    for (const scan_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Once per case and not per step, as the steps test how the scanner keeps its place.
        option_scan::reset();
        argument_vector args;
        build(&args, c.arguments);
        for (size_t i = 0; i < c.steps.size(); i++) {
            SCOPED_TRACE(i);
            const scan_step &s = c.steps[i];
            // This call moves the scanner on, so it has to come before the checks of the state it
            // leaves.
            EXPECT_EQ(scan_option(argc_of(args), args.pointers.data(), VIEWER_OPTIONS), s.letter);
            EXPECT_EQ(option_scan::optopt, s.optopt);
            if (s.optarg != nullptr) {
                EXPECT_STREQ(option_scan::optarg, s.optarg);
            }
            EXPECT_EQ(option_scan::optind, s.optind);
            EXPECT_EQ(option_scan::option_position, s.option_position);
        }
    }
}

TEST(ScanOption, ErrorsAreNotedOnlyWhileOpterrIsSet) {
    for (int opterr : {1, 0}) {
        SCOPED_TRACE(opterr);
        for (const char *argument : {"-q", "-b"}) {
            SCOPED_TRACE(argument);
            option_scan::reset();
            // Must follow reset, which sets opterr back to 1.
            option_scan::opterr = opterr;
            clear_error();
            argument_vector args;
            build(&args, {argument});
            // The return value is '?' with either setting; opterr decides only whether the error
            // is noted.
            EXPECT_EQ(scan_option(argc_of(args), args.pointers.data(), VIEWER_OPTIONS), '?');
            // q is not in the option string, while b is but has no value behind it, hence the two
            // codes.
            uint32_t expected = argument[1] == 'q' ? ERR_ILLEGAL_OPTION : ERR_BAD_VALUE;
            EXPECT_EQ(error_context.code, opterr ? expected : 0u);
            EXPECT_STREQ(error_context.subject, opterr ? argument : "");
        }
    }
}

TEST(ScanOption, NotedErrorsReportAsTheUsageLineExpects) {
    // No fixture sets the name here, and the expected texts end in "(orv)".
    set_program_name("orv");
    const char *const cases[][2] = {{"-q", "Error: -q: illegal option (orv)"},
                                    {"-s", "Error: -s: bad or missing value (orv)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        option_scan::reset();
        clear_error();
        argument_vector args;
        build(&args, {c[0]});
        int flag = 0;
        const char *text = UNSET;
        const option_cell cells[] = {flag_cell(&flag), text_cell(&text)};
        // "ts:" is enough for both errors: q is missing from it, and s wants a value that "-s" at
        // the end does not have.
        EXPECT_EQ(parse_options(argc_of(args), args.pointers.data(), "ts:", cells, 2), 0);
        char buffer[ERROR_TEXT_MAX + 1];
        format_error(buffer, report_flags);
        EXPECT_STREQ(buffer, c[1]);
    }
}

// Three cells cover only d, t and v. The letters a and g are still valid, and g still takes "9x9"
// as its value; otherwise the scan would stop there and "-t" would not be reached. The final
// optind of 6 equals argc.
TEST(ParseOptionsCells, LettersWithoutACellAreAcceptedAndStoredNowhere) {
    option_scan::reset();
    clear_error();
    argument_vector args;
    build(&args, {"-v", "-a", "-g", "9x9", "-t"});
    int d = 0, t = 0, v = 0;
    const option_cell cells[] = {flag_cell(&d), flag_cell(&t), flag_cell(&v)};
    EXPECT_EQ(parse_options(argc_of(args), args.pointers.data(), VIEWER_OPTIONS, cells, 3), 1);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(option_scan::optind, 6);
    EXPECT_EQ(error_context.code, 0u);
}

TEST(ParseOptionsCells, ResetAllowsASecondScan) {
    argument_vector first, second;
    build(&first, {"-vt"});
    build(&second, {"-b", "banner", "file"});
    int v = 0, t = 0;
    const char *b = UNSET;
    const option_cell cells[] = {flag_cell(&v), flag_cell(&t), text_cell(&b)};
    // Other tests leave the scanner wherever they stopped, so the first scan needs a reset too.
    option_scan::reset();
    EXPECT_EQ(parse_options(argc_of(first), first.pointers.data(), "vtb:", cells, 3), 1);
    // Changed beforehand so that the check below proves reset restores it.
    option_scan::opterr = 0;
    // The first scan ended at optind 2. Going on from there, the second would begin at "banner",
    // take it for the first operand and miss "-b".
    option_scan::reset();
    EXPECT_EQ(option_scan::opterr, 1);
    EXPECT_EQ(option_scan::optind, 1);
    EXPECT_EQ(option_scan::option_position, 1);
    EXPECT_EQ(parse_options(argc_of(second), second.pointers.data(), "vtb:", cells, 3), 1);
    EXPECT_STREQ(b, "banner");
    // Index 3 is "file", the first argument that is neither an option nor a value.
    EXPECT_EQ(option_scan::optind, 3);
}

} // namespace
