// The tools' command-line reader on tables like the tools': both value forms, the end of
// the options, the refusals with their messages, and the help made from the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

// Runs whole command lines through the reader and compares what comes out as plain text. table
// builds the options, read_all turns each step into a short string, and the tests compare those
// lists with the expected ones; the help text is checked from the same table. The ids show up in
// the results: FLAG is 1 and NAME is 2, so their entries begin with "1=" and "2=".
enum { FLAG = 1, NAME };

// A table with a flag, a text and the picture rows, as a tool would make it.
command_line table(bool dash_words_are_operands = false) {
    command_line line;
    line.tool = "tool";
    line.synopsis = "Usage: tool [OPTION]... FILE\n";
    line.closing = "Exit status: 2 for a bad command line.\n";
    // With one-dash words passed through as plain arguments, -h has to be one of them, so it
    // cannot also ask for help.
    line.short_help = !dash_words_are_operands;
    line.dash_words_are_operands = dash_words_are_operands;
    // The third value is the one-letter form, 0 for none: --name can also be given as -n, --flag
    // only by its long name.
    line.options = {{FLAG, "--flag", 0, OPTION_FLAG, nullptr, 0, 0, nullptr, "a flag"},
                    {NAME, "--name", 'n', OPTION_TEXT, "TEXT", 0, 0, nullptr, "a name"}};
    picture_option_rows(&line.options,
                        PICTURE_TAKES_OUTPUT | PICTURE_TAKES_SIZE | PICTURE_TAKES_CAMERA, "30",
                        "45");
    return line;
}

// What a whole command line reads as: one entry per step, "id=text" for an option
// ("id=WxH" for a size, "id=number" for a number), "@text" for a plain argument, "help",
// "version", or "error: why" (the last).
std::vector<std::string> read_all(const command_line &line, std::vector<std::string> args) {
    // Takes the place of the program's name in argv. It goes in before the pointers below are
    // taken, because inserting later would move the strings they point to.
    args.insert(args.begin(), "tool");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    command_scan scan{(int)argv.size(), argv.data()};
    command_item item;
    std::string why;
    std::vector<std::string> out;
    // Only the end or an error stops the reading; help and version are noted and the next word is
    // read, so one line can give several of them.
    for (;;) {
        command_step step = command_line_next(&line, &scan, &item, &why);
        if (step == STEP_END) return out;
        if (step == STEP_ERROR) {
            out.push_back("error: " + why);
            return out;
        }
        if (step == STEP_HELP) out.push_back("help");
        if (step == STEP_VERSION) out.push_back("version");
        if (step == STEP_OPERAND) out.push_back("@" + std::string(item.text));
        if (step != STEP_OPTION) continue;
        // A flag and an option with an empty value look alike here, with nothing after the equals
        // sign: "1=" for --flag and "2=" for --name=.
        std::string entry = std::to_string(item.option->id) + "=";
        if (item.option->kind == OPTION_SIZE)
            entry += std::to_string(item.width) + "x" + std::to_string(item.height);
        else if (item.option->kind == OPTION_NUMBER)
            entry += testing::PrintToString(item.number);
        else if (item.text != nullptr)
            entry += item.text;
        out.push_back(entry);
    }
}

TEST(CommandLine, ReadsBothValueFormsAndEndsTheOptionsAtTwoDashes) {
    // The picture rows use the ids 1001 for output, 1002 for size, 1003 for azimuth, 1004 for dip
    // and 1005 for zoom. Numbers are compared as printed, so 1e2 reads back as 100. A capital X in
    // a size is accepted; the small x in the result comes from read_all.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> read;
    } cases[] = {
        {{"--name", "a", "--name=b", "-n", "c", "--name="}, {"2=a", "2=b", "2=c", "2="}},
        {{"--name", "--flag"}, {"2=--flag"}}, // a value may begin with dashes
        {{"--flag", "x.obj", "-", "--", "--flag", "-n"}, {"1=", "@x.obj", "@-", "@--flag", "@-n"}},
        {{"--size", "16x16", "--size=8192X8192"}, {"1002=16x16", "1002=8192x8192"}},
        {{"--dip", "-90", "--dip=90", "--zoom", "0.01", "--zoom=1e2"},
         {"1004=-90", "1004=90", "1005=0.01", "1005=100"}},
        {{"--azimuth", "-1e300", "-o", "p.png"}, {"1003=-1e+300", "1001=p.png"}},
        {{"--version", "--help", "-h"}, {"version", "help", "help"}},
    };
    command_line line = table();
    for (const auto &c : cases)
        EXPECT_EQ(read_all(line, c.args), c.read) << testing::PrintToString(c.args);
}

TEST(CommandLine, ABadOptionOrValueSaysWhichWhatAndWhatItMayBe) {
    // Ends with an open quote; each case below adds the refused text and the closing quote.
    const std::string size = "wants WxH from 16x16 to 8192x8192, not '";
    // The limits themselves are valid, as the test above shows with 90 and 0.01, so these cases
    // lie just outside them. -nc is refused as a whole: a value cannot be joined to a one-letter
    // option.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"--fla"}, "unknown option '--fla'"}, // no abbreviations
        {{"-x"}, "unknown option '-x'"},
        {{"-nc"}, "unknown option '-nc'"},
        {{"--name"}, "option '--name' needs a value"},
        {{"--flag=yes"}, "option '--flag' takes no value"},
        {{"--help=1"}, "option '--help' takes no value"},
        {{"--dip", "90.5"}, "option '--dip' wants a number from -90 to 90, not '90.5'"},
        {{"--zoom=0"}, "option '--zoom' wants a number from 0.01 to 100, not '0'"},
        {{"--zoom=101"}, "option '--zoom' wants a number from 0.01 to 100, not '101'"},
        {{"--zoom=2x"}, "option '--zoom' wants a number from 0.01 to 100, not '2x'"},
        {{"--azimuth="}, "option '--azimuth' wants a number, not ''"},
        {{"--azimuth=inf"}, "option '--azimuth' wants a number, not 'inf'"},
        {{"--azimuth=nan"}, "option '--azimuth' wants a number, not 'nan'"},
        {{"--azimuth=1e999"}, "option '--azimuth' wants a number, not '1e999'"},
    };
    command_line line = table();
    for (const auto &c : cases)
        EXPECT_EQ(read_all(line, c.args), std::vector<std::string>{"error: " + c.error})
            << testing::PrintToString(c.args);
    // 15 and 8193 miss the limits by one. Signs, spaces and trailing text are refused rather than
    // skipped, and 99999999999 does not fit a 32-bit int, so it must not wrap round to an
    // acceptable width.
    for (const char *bad : {"15x16", "16x8193", "800x", "x600", "800", "+800x600", " 800x600",
                            "800x600x2", "800x-600", "99999999999x600"})
        EXPECT_EQ(read_all(line, {"--size", bad}),
                  std::vector<std::string>{"error: option '--size' " + size + bad + "'"})
            << bad;
}

TEST(CommandLine, OneDashWordsMayBePlainArgumentsForAnotherProgram) {
    command_line line = table(true);
    // Letters without a row, -t and -b, pass through as they are, while -n has one and still takes
    // x as its value.
    EXPECT_EQ(read_all(line, {"-t", "-b", "banner", "-n", "x", "-h"}),
              (std::vector<std::string>{"@-t", "@-b", "@banner", "2=x", "@-h"}));
    // The pass-through covers one dash only; an unknown word with two dashes remains an error.
    EXPECT_EQ(read_all(line, {"--t"}), std::vector<std::string>{"error: unknown option '--t'"});
}

TEST(CommandLine, TheHelpShowsEveryRowWithItsValueAndDefault) {
    command_line line = table();
    std::string help = command_line_help(&line);
    // Searching backwards from position 0 can match only there, so this checks that the help
    // begins with the usage line and a blank line.
    EXPECT_EQ(help.rfind("Usage: tool [OPTION]... FILE\n\n", 0), 0u) << help;
    // The leading newlines tie each text to the start of a line, so the indentation is checked
    // too: rows without a letter are indented by six spaces, which lines their long names up with
    // the others.
    for (const char *text :
         {"\n      --flag              a flag\n", "\n  -n, --name TEXT         a name\n",
          "\n  -o, --output FILE.png   ", "\n      --size WxH          ", "(default 800x600)\n",
          "(default 30)\n", "(default 45)\n", "\n  -h, --help              this text, and end\n",
          "\n      --version           the version, and end\n\nExit status: 2 for a bad "
          "command line.\n"})
        EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
    // Every line of the options keeps within 80 columns.
    size_t start = help.find("\n\n") + 2, stop = help.find("\n\nExit");
    // start lies just past the blank line after the usage, and stop is the newline that ends the
    // last option row, so that row is still measured.
    for (size_t at = start; at < stop;) {
        size_t end = help.find('\n', at);
        // The newline is not counted, so a line of exactly 80 characters passes.
        EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
        at = end + 1;
    }
}

} // namespace
