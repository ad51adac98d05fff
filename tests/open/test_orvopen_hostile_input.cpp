// orvopen on input a hostile user hands it: a table through a pipe or a named FIFO (read
// once, whole), and --value naming a column whose first value is inf or text (refused
// with why, not ignored or called missing).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/tool_process.h"
#include "tools/open/open_data.h"

namespace {

struct outcome {
    int status;
    std::string out, err;
};

// Runs a bash script with ORVOPEN set to the tool, no X display (a picture is taken on a
// private X server), in folder.
outcome run_script(const std::string &script, const std::string &folder) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (chdir(folder.c_str()) != 0) _exit(127);
        unsetenv("DISPLAY");
        setenv("ORVOPEN", ORVOPEN_BINARY, 1);
        exec_tool("/bin/bash", {"-c", script});
    }
    close(out[1]);
    close(err[1]);
    outcome o;
    o.out = read_to_end(out[0]);
    o.err = read_to_end(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = exit_code(status);
    return o;
}

TEST(OrvopenHostileInput, ATableThroughAPipeOrFifoShowsEveryRow) {
    // The first row is the far corner: losing the first look's bytes would shrink the
    // fitted view.
    std::string xyz = "0 0 0 1\n";
    for (int k = 1; k < 806; k++)
        xyz += std::to_string(1000 + k % 31) + ".5 " + std::to_string(2000 + k / 31) + ".25 " +
               std::to_string(100 + k % 7) + " " + std::to_string(k % 13) + "\n";
    const std::string folder = test_folder();
    write_whole_file(folder + "/points.xyz", xyz);
    const std::string options = "--print-view --azimuth 0 --dip 0 --quiet --output ";
    outcome plain = run_script("\"$ORVOPEN\" " + options + "plain.png points.xyz", folder);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(plain.out.rfind("view: ", 0), 0u) << plain.out;
    const std::string view = plain.out.substr(0, plain.out.find('\n') + 1);
    const std::string scripts[] = {
        "\"$ORVOPEN\" " + options + "piped.png <(cat points.xyz)",
        "rm -f fifo && mkfifo fifo && { cat points.xyz > fifo & } && \"$ORVOPEN\" " + options +
            "fifo.png fifo",
        "cat points.xyz | \"$ORVOPEN\" " + options + "stdin.png /dev/stdin",
    };
    for (const std::string &script : scripts) {
        SCOPED_TRACE(script);
        outcome o = run_script(script, folder);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.substr(0, o.out.find('\n') + 1), view);
    }
}

TEST(OrvopenHostileInput, TheSeparatorOptionChoosesHowFieldsAreSplit) {
    const std::string folder = test_folder();
    // Four commas against three tabs: the guess takes commas, the option takes tabs.
    write_whole_file(folder + "/notes.tsv", "x\ty\tz\tnote (a, b, c, d, e)\n1\t2\t3\t4\n");
    outcome guessed = run_script("\"$ORVOPEN\" --output g.png notes.tsv", folder);
    EXPECT_EQ(guessed.status, 1);
    EXPECT_NE(guessed.err.find("notes.tsv:1:1: cannot tell the kind of table"), std::string::npos)
        << guessed.err;
    outcome chosen =
        run_script("\"$ORVOPEN\" --quiet --separator tab --output c.png notes.tsv", folder);
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.out, "c.png\n");
    outcome bad = run_script("\"$ORVOPEN\" --separator pipe notes.tsv", folder);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("orvopen: option '--separator' wants comma, tab, semicolon or "
                            "whitespace, not 'pipe'\n",
                            0),
              0u)
        << bad.err;
}

// open_load on one table with --value, and the error it gives ("" for none).
std::string load_with_value(const std::string &name, const std::string &bytes,
                            const std::string &value, table_kind kind = TABLE_UNKNOWN,
                            bool cutoff = false) {
    open_options options;
    options.value = value;
    options.cutoff_set = cutoff;
    options.cutoff = 1;
    const std::string path = write_test_file(name, bytes);
    options.files.push_back({path, kind});
    if (kind == TABLE_INTERVAL)
        options.files.push_back(
            {write_test_file("collar.csv", "holeid,x,y,z\nDH1,0,0,0\n"), TABLE_COLLAR});
    open_data data;
    load_error error;
    if (open_load(options, &data, &error)) return "";
    std::string text = format_load_error(error);
    return text.substr(text.rfind('/', text.find(':')) + 1);
}

// A column that is not numbers: one written as a number that is not finite is refused at
// its place; a text column colours by category, so --value takes it, but it cannot be cut.
TEST(OrvopenHostileInput, AValueColumnThatIsNotNumbersIsRefusedWithWhy) {
    struct {
        const char *name, *bytes, *value;
        table_kind kind;
        bool cutoff;
        const char *expected;
    } cases[] = {
        {"inf.csv", "x,y,z,cu,au\n1,2,3,0.5,inf\n4,5,6,0.7,2\n", "au", TABLE_UNKNOWN, false,
         "inf.csv:2:11: column au: inf is not a finite number"},
        {"text.csv", "x,y,z,cu,au\n1,2,3,0.5,\n4,5,6,0.7,high\n", "au", TABLE_UNKNOWN, false, ""},
        {"alone.csv", "x,y,z,au\n1,2,3,high\n", "AU", TABLE_UNKNOWN, false, ""},
        {"blocks.csv", "xc,yc,zc,xinc,yinc,zinc,rock\n5,5,5,1,1,1,ore\n", "rock", TABLE_UNKNOWN,
         false, ""},
        {"cut.csv", "xc,yc,zc,xinc,yinc,zinc,au,rock\n5,5,5,1,1,1,2,ore\n", "rock", TABLE_UNKNOWN,
         true,
         "cut.csv:2:15: --value rock: column rock holds text, not numbers (its first value is "
         "\"ore\")"},
        {"assay.csv", "holeid,from,to,cu,au\nDH1,0,1,0.5,trace\n", "au", TABLE_INTERVAL, false, ""},
        // As before: a column that is there, and one that is not.
        {"good.csv", "x,y,z,cu,au\n1,2,3,0.5,1\n", "au", TABLE_UNKNOWN, false, ""},
        {"none.csv", "x,y,z,cu,au\n1,2,3,0.5,1\n", "ag", TABLE_UNKNOWN, false,
         "none.csv:1:1: no value column \"ag\" (value columns: cu, au)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(load_with_value(c.name, c.bytes, c.value, c.kind, c.cutoff), c.expected)
            << c.name;
}

} // namespace

TEST(OrvopenHostileInput, ADeviceNamedAsAFileIsRefusedAtOnce) {
    // /dev/zero never ends: read whole, it would take all the memory there is. Each
    // reader that reads a file whole refuses it by what it is.
    const std::string folder = test_folder();
    for (const char *name : {"zero.obj", "zero.stl", "zero.dxf", "zero.ts", "zero.str"}) {
        outcome o = run_script(std::string("ln -sf /dev/zero ") + name +
                                   " && timeout 60 \"$ORVOPEN\" " + name + " --output x.png",
                               folder);
        EXPECT_EQ(o.status, 1) << name << ": " << o.err;
        EXPECT_NE(o.err.find(std::string(name) + ":1:1: cannot "), std::string::npos)
            << name << ": " << o.err;
        EXPECT_NE(o.err.find("it is a device, not a file"), std::string::npos)
            << name << ": " << o.err;
    }
}
