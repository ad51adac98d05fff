// The last-error record and its report: subject cutting, the report layout under
// each flag, the system-error branch, clearing by reporting, the length cut, and
// the streams reports and trace lines go to.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generic/utils/diagnostics.h"
#include "tests/support/capture_stderr.h"

namespace {

// Formats the noted error with the given flags and returns the text, checking that
// the returned length matches what was written.
std::string formatted(int flags) {
    // A report has at most ERROR_TEXT_MAX characters; the extra byte is for the zero that ends it.
    char buffer[ERROR_TEXT_MAX + 1];
    // The fill leaves no zero byte in the buffer, so the strlen below finds the right end only if
    // format_error wrote the terminator itself.
    std::memset(buffer, 'x', sizeof buffer);
    int length = format_error(buffer, flags);
    EXPECT_EQ((size_t)length, std::strlen(buffer));
    return std::string(buffer);
}

// The error record and the program name outlive a single test, so both are set again before each
// one. The name "orv" is what the expected texts show in brackets for facility 0.
class Diagnostics : public ::testing::Test {
  protected:
    void SetUp() override {
        set_program_name("orv");
        clear_error();
    }
};

// The cut is silent: note_error stores the first 127 characters of a longer subject and drops the
// rest.
TEST_F(Diagnostics, SubjectIsCutTo127Characters) {
    struct subject_case {
        size_t length;
        size_t kept;
    };
    // Lengths sit on both sides of the limit: 126 and 127 are kept whole, 128 loses its last
    // character and 200 loses 73.
    const subject_case cases[] = {{0, 0}, {1, 1}, {126, 126}, {127, 127}, {128, 127}, {200, 127}};
    for (const subject_case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string subject;
        // The letters run through the alphabet again and again, so a subject that was shifted or
        // cut at the wrong end would differ. With 127 kept, the last character is index 126, and
        // 126 % 26 = 22 gives 'w'.
        for (size_t i = 0; i < c.length; i++)
            subject += (char)('a' + i % 26);
        note_error(ERR_SYSTEM, subject.c_str(), "here.cpp", 7);
        EXPECT_EQ(std::string(error_context.subject), subject.substr(0, c.kept));
    }
}

TEST_F(Diagnostics, NoteRecordsEveryFieldAndAbsentValuesBecomeEmpty) {
    note_error(ERR_GX_OVERFLOW, "gxcolour()", "colour.cpp", 88);
    // The code is compared with a literal number, so a change in the way codes are put together
    // shows here even when the named constant changes with it.
    EXPECT_EQ(error_context.code, 0xC0035u);
    EXPECT_STREQ(error_context.subject, "gxcolour()");
    EXPECT_STREQ(error_context.source_file, "colour.cpp");
    EXPECT_EQ(error_context.line, 88);

    // A null subject is stored as an empty text and a null source file as "(unknown)", so a reader
    // of the record gets valid strings in both cases. The line number is kept as given.
    note_error(ERR_GX_NO_MEMORY, nullptr, nullptr, 3);
    EXPECT_EQ(error_context.code, 0xC000Du);
    EXPECT_STREQ(error_context.subject, "");
    EXPECT_STREQ(error_context.source_file, "(unknown)");
    EXPECT_EQ(error_context.line, 3);

    clear_error();
    EXPECT_EQ(error_context.code, 0u);
    EXPECT_STREQ(error_context.subject, "");
    EXPECT_STREQ(error_context.source_file, "(unknown)");
    EXPECT_EQ(error_context.line, 0);
}

// One row of the layout table. The flag bits each take a part away: 1 the location line, 2 the
// severity word, 4 the facility in brackets. So 0 gives the full report, and 1 | 2 | 4 leaves only
// the message with its subject.
struct report_case {
    const char *name;
    uint32_t code;
    const char *subject;
    int flags;
    const char *expected;
};

// Takes its SetUp from Diagnostics and only the parameter from WithParamInterface; TestWithParam
// would bring in a second ::testing::Test base.
class ReportLayout : public Diagnostics, public ::testing::WithParamInterface<report_case> {};

TEST_P(ReportLayout, FormatsTheNotedError) {
    const report_case &c = GetParam();
    note_error(c.code, c.subject, "gx_context.cpp", 412);
    EXPECT_EQ(formatted(c.flags), c.expected);
    // Reporting empties the context.
    EXPECT_EQ(error_context.code, 0u);
    EXPECT_STREQ(error_context.subject, "");
}

// Message texts place the subject themselves: most put it in front, "Bad syntax" puts it in quotes
// behind. The "%d%s" row shows that a subject is printed as data and not used as a format. Numbers
// beyond the tables are printed as numbers, as in "Unknown message 300" and "Facility 700". The
// empty context leaves two blanks before "(orv)", one on either side of the missing subject.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportLayout,
    ::testing::Values(
        report_case{"bad_descriptor", 0xC002D, "gxview()", 1,
                    "Error: gxview(): bad descriptor (3D graphics)"},
        report_case{"with_location", 0xC002D, "gxview()", 0,
                    "\"gx_context.cpp\", line 412:\nError: gxview(): bad descriptor (3D graphics)"},
        report_case{"out_of_memory", ERR_GX_NO_MEMORY, "gxopen()", 1,
                    "Error: gxopen(): out of memory (3D graphics)"},
        report_case{"illegal_option", ERR_ILLEGAL_OPTION, "-q", 1,
                    "Error: -q: illegal option (orv)"},
        report_case{"no_severity", ERR_BAD_VALUE, "-b", 1 | 2, "-b: bad or missing value (orv)"},
        report_case{"no_facility", ERR_BAD_VALUE, "-b", 1 | 4, "Error: -b: bad or missing value"},
        report_case{"message_only", ERR_BAD_VALUE, "-b", 1 | 2 | 4, "-b: bad or missing value"},
        report_case{"location_without_severity_or_facility", ERR_BAD_VALUE, "-b", 2 | 4,
                    "\"gx_context.cpp\", line 412:\n-b: bad or missing value"},
        report_case{"read_only_has_no_blank", error_code(FAC_DATABASE, MSG_FILE_READ_ONLY, 2),
                    "a.dat", 1, "Warning: File \"a.dat\"is read-only (Database I/O)"},
        report_case{"fatal_error", error_code(FAC_MEMORY, MSG_CORRUPTION, 3), "heap", 1,
                    "Fatal error: heap: memory corruption (Memory allocator)"},
        report_case{"brackets", error_code(FAC_REGEX, MSG_MISMATCHED, SEV_ERROR), "(a", 1,
                    "Error: (a: mismatched ()'s, []'s or {}'s (Regular expression parser)"},
        report_case{"soft_machine", error_code(FAC_SOFT_MACHINE, MSG_AUTHORISATION, 0), "x", 1,
                    "Information: Authorisation failure: x (Soft Machine)"},
        report_case{"subject_with_percent", error_code(FAC_SYMBOLS, MSG_BAD_SYNTAX, 1), "%d%s", 1,
                    "Error: Bad syntax: \"%d%s\" (Symbol table manager)"},
        report_case{"message_beyond_table", error_code(FAC_DIRECTORY, 300, 1), "dir", 1,
                    "Error: Unknown message 300: dir (Directory I/O)"},
        report_case{"facility_beyond_table", error_code(700, MSG_BAD_ARGUMENT, 1), "f()", 1,
                    "Error: f(): bad argument (Facility 700)"},
        report_case{"empty_context", 0, nullptr, 1,
                    "Information: Successful completion of operation  (orv)"}),
    [](const ::testing::TestParamInfo<report_case> &info) { return std::string(info.param.name); });

TEST_F(Diagnostics, LocationLineNamesTheNotingSite) {
    // NOTE_ERROR must stay on the very next line, since it records its own line number; a line put
    // between the two makes the test fail.
    int line = __LINE__ + 1;
    NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxview()");
    std::string expected = std::string("\"") + __FILE__ + "\", line " + std::to_string(line) +
                           ":\nError: gxview(): bad descriptor (3D graphics)";
    EXPECT_EQ(formatted(0), expected);
}

// The expected text is a std::string here because it is joined at run time from strerror's
// wording, which depends on the C library and locale.
struct system_case {
    const char *name;
    uint32_t code;
    const char *subject;
    int error_number;
    std::string expected;
};

// The system-error branch takes its text from the library when it knows the number.
TEST_F(Diagnostics, SystemErrorUsesTheLibraryText) {
    // Copied at once, because a later strerror call, such as the one for EBADF below, may
    // overwrite the text it returned.
    const std::string enoent = std::strerror(ENOENT);
    const system_case cases[] = {
        {"pipe", ERR_SYSTEM, "pipe()", ENOENT, "Error: pipe(): " + enoent + " (orv)"},
        {"empty_subject", ERR_SYSTEM, "", ENOENT, "Error: " + enoent + " (orv)"},
        {"absent_subject", ERR_SYSTEM, nullptr, ENOENT, "Error: " + enoent + " (orv)"},
        {"other_facility", error_code(FAC_GRAPHICS, MSG_SYSTEM_ERROR, SEV_ERROR), "dup()", EBADF,
         "Error: dup(): " + std::string(std::strerror(EBADF)) + " (3D graphics)"},
        {"unknown_number", ERR_SYSTEM, "pipe()", 100000, "Error: System error: pipe() (orv)"},
        {"negative_number", ERR_SYSTEM, "pipe()", -1, "Error: System error: pipe() (orv)"},
        {"warning_is_not_system", error_code(FAC_MAIN, MSG_SYSTEM_ERROR, SEV_WARNING), "pipe()",
         ENOENT, "Warning: System error: pipe() (orv)"},
    };
    // The library text is used for severity SEV_ERROR with a number the library knows, whatever
    // the facility. A warning, or a number such as 100000 or -1, falls back to the table's "System
    // error" with the subject behind it.
    for (const system_case &c : cases) {
        SCOPED_TRACE(c.name);
        note_error(c.code, c.subject, "channel.cpp", 5);
        char buffer[ERROR_TEXT_MAX + 1];
        // errno is set after the note and directly before formatting, since it is read when the
        // report is made and a call in between could change it.
        errno = c.error_number;
        int length = format_error(buffer, 1);
        EXPECT_EQ(std::string(buffer), c.expected);
        // The returned length is checked on this branch too, which builds its text from a
        // different source.
        EXPECT_EQ((size_t)length, c.expected.size());
    }
}

// There is one record and no queue: the second note replaces the first, so "-q" is lost without
// having been reported.
TEST_F(Diagnostics, OnlyTheLastNoteIsReportedAndReportingEmptiesTheContext) {
    note_error(ERR_ILLEGAL_OPTION, "-q", "options.cpp", 10);
    note_error(ERR_GX_BAD_DESCRIPTOR, "gxresize()", "context.cpp", 20);
    EXPECT_EQ(formatted(1), "Error: gxresize(): bad descriptor (3D graphics)");
    // The first report used up the record, so the second one prints code 0 with its two blanks.
    EXPECT_EQ(formatted(1), "Information: Successful completion of operation  (orv)");
    // With the location switched on, it shows that the file and line were reset along with the
    // code.
    EXPECT_EQ(formatted(0),
              "\"(unknown)\", line 0:\nInformation: Successful completion of operation  (orv)");
}

// The uncut report has 382 characters: 217 for the location line with its line feed, 7 for "Error:
// ", 127 for the subject and 31 for the rest. The cut at 255 therefore falls inside the subject,
// after 31 of its characters.
TEST_F(Diagnostics, LongReportIsCutTo255Characters) {
    std::string subject(127, 's');
    std::string source(200, 'f');
    note_error(ERR_GX_OVERFLOW, subject.c_str(), source.c_str(), 123456);
    std::string whole =
        "\"" + source + "\", line 123456:\nError: " + subject + ": buffer overflow (3D graphics)";
    // Stops the test if the text would fit, since the checks below would then prove nothing about
    // cutting.
    ASSERT_GT(whole.size(), (size_t)ERROR_TEXT_MAX);

    // The 16 bytes behind the real buffer are guards: they must still hold '#' afterwards.
    char buffer[ERROR_TEXT_MAX + 1 + 16];
    std::memset(buffer, '#', sizeof buffer);
    int length = format_error(buffer, 0);
    // The length returned is that of the cut text, not the 382 characters the whole report would
    // have had, as snprintf would return.
    EXPECT_EQ(length, ERROR_TEXT_MAX);
    EXPECT_EQ(std::string(buffer), whole.substr(0, ERROR_TEXT_MAX));
    // Nothing is written past the 256-character buffer.
    for (size_t i = ERROR_TEXT_MAX + 1; i < sizeof buffer; i++)
        EXPECT_EQ(buffer[i], '#') << i;

    // Cut in the middle of the facility part, where the last append is partial.
    std::string short_source(ERROR_TEXT_MAX - 1 - 20, 'f');
    note_error(ERR_GX_OVERFLOW, "g", short_source.c_str(), 1);
    whole = "\"" + short_source + "\", line 1:\nError: g: buffer overflow (3D graphics)";
    EXPECT_EQ(formatted(0), whole.substr(0, ERROR_TEXT_MAX));
}

TEST_F(Diagnostics, PrintWritesTheReportAndALineFeed) {
    char stream_bytes[512] = {};
    // The memory stream lets the test read back what print_error wrote without a file on disk.
    FILE *stream = fmemopen(stream_bytes, sizeof stream_bytes, "w");
    ASSERT_NE(stream, nullptr);
    note_error(ERR_GX_NO_MEMORY, "gxopen()", "context.cpp", 9);
    int length = print_error(stream, 1);
    note_error(ERR_BAD_VALUE, "-b", "options.cpp", 9);
    int second = print_error(stream, 1 | 4);
    // Closing flushes the stream; before that, the text may still sit in the stream's own buffer
    // and not in stream_bytes.
    std::fclose(stream);
    EXPECT_STREQ(stream_bytes,
                 "Error: gxopen(): out of memory (3D graphics)\nError: -b: bad or missing value\n");
    // The length leaves out the line feed that print_error adds.
    EXPECT_EQ(length, (int)std::strlen("Error: gxopen(): out of memory (3D graphics)"));
    EXPECT_EQ(second, (int)std::strlen("Error: -b: bad or missing value"));
}

TEST_F(Diagnostics, ReportAndTraceGoToStandardError) {
    EXPECT_EQ(diagnostics_stream(), stderr);
    stderr_capture capture;
    // From here until capture_end, standard error is collected, so only the calls under test
    // belong in between.
    capture_begin(&capture);
    note_error(ERR_GX_BAD_DESCRIPTOR, "gxresize()", "events.cpp", 61);
    int length = report_error(report_flags);
    // trace adds no line feed of its own: the format carries it, whereas report_error ends its
    // line itself.
    trace("do_cmd cmd=%d: \n", 18);
    trace("ptrbutton : button=%4d state=%4d operation=%4d x=%5d y=%5d\n", 0, 1, 2, 30, 400);
    std::string text = capture_end(&capture);
    EXPECT_EQ(text, "Error: gxresize(): bad descriptor (3D graphics)\n"
                    "do_cmd cmd=18: \n"
                    "ptrbutton : button=   0 state=   1 operation=   2 x=   30 y=  400\n");
    EXPECT_EQ(length, (int)std::strlen("Error: gxresize(): bad descriptor (3D graphics)"));
    // The expected text above has no location line, which holds only while report_flags is 1.
    EXPECT_EQ(report_flags, 1);
}

// The name set here stays after the test; SetUp puts "orv" back for the next test of this fixture.
TEST_F(Diagnostics, ProgramNameNamesFacilityZero) {
    set_program_name("viewer");
    note_error(ERR_ILLEGAL_OPTION, "-x", "options.cpp", 1);
    EXPECT_EQ(formatted(1), "Error: -x: illegal option (viewer)");
    set_program_name(nullptr); // an absent name keeps the current one
    // The record was emptied by the report above, so this prints code 0, and the name in brackets
    // shows that null changed nothing.
    EXPECT_EQ(formatted(1), "Information: Successful completion of operation  (viewer)");
}

// NOTE: the threadsafe style runs the statement in a freshly started copy of this
// program, so the context and facility 0 are seen with their initial values.
TEST(DiagnosticsStart, FreshProcessHasEmptyContextAndDefaultFacilityName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints to standard error because that is what the pattern is matched against. The
    // square brackets mark both ends of the report, so extra text inside them would fail. This is
    // a plain TEST, as the fixture's SetUp would already have replaced the default name.
    EXPECT_EXIT(
        {
            char buffer[ERROR_TEXT_MAX + 1];
            format_error(buffer, 1);
            std::fprintf(stderr, "[%s]", buffer);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[Information: Successful completion of operation  \\(Main application\\)\\]");
}

TEST(DiagnosticsStop, FatalStopExitsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts whatever is printed; only the exit status 1 is checked.
    EXPECT_EXIT(fatal_stop(), ::testing::ExitedWithCode(1), "");
}

} // namespace
