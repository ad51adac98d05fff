// Tables as a hostile user hands them over: bytes no text holds (NUL, UTF-16), numbers
// beyond single precision or not finite, overlapping intervals, first rows that are not
// headers, and tab- and semicolon-separated exports, read or refused with the place of
// the fault. Then tables from a FIFO: read once, whole, and refused at their first bad
// row while the writer has not finished.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "loaders/registry.h"
#include "loaders/tables/block_model.h"
#include "loaders/tables/drillholes.h"
#include "loaders/tables/point_table.h"
#include "tests/support/fixture_files.h"

namespace {

using HostileTables = FixtureFiles;

enum loader { DRILLHOLES, BLOCKS, POINTS, KIND };

const char *const good_collar = "holeid,x,y,z\nDH1,100,200,300\nDH2,110,200,300\n";
const char *const good_survey = "holeid,depth,azimuth,dip\nDH1,0,0,-90\n";
const char *const good_assay = "holeid,from,to,au\nDH1,0,10,1.5\nDH2,0,5,0.3\n";

struct refusal {
    loader run;
    std::string bytes; // the collar (DRILLHOLES with a collar fault), else the one file
    std::string assay; // DRILLHOLES: the interval table ("" keeps the good one)
    csv_separator separator;
    std::string expected;
};

std::string s(const char *text, size_t length) {
    return std::string(text, length);
}

const refusal refusals[] = {
    // NUL bytes: a hole id cut short would be two labels that read the same.
    {DRILLHOLES,
     s("holeid,x,y,z\nDH\0"
       "1,1,2,3\nDH\0"
       "2,4,5,6\n",
       32),
     "", CSV_GUESS,
     "collar.csv:2:3: a NUL byte: a table is text and holds none (is this a binary file?)"},
    {POINTS, s("x y z\n1 2 3\n4 5 6 \0\n", 20), "", CSV_GUESS,
     "p:3:7: a NUL byte: a table is text and holds none (is this a binary file?)"},
    // Four reasons a first row names no kind, four messages.
    {KIND, "\xFF\xFEx\0,\0y\0,\0z\0\n\0", "", CSV_GUESS,
     "p:1:1: the file is UTF-16 text (it starts with a UTF-16 byte-order mark): save it as "
     "UTF-8 to read it as a table"},
    {KIND, s("x\0,\0y\0,\0z\0\n\0", 12), "", CSV_GUESS,
     "p:1:1: the file looks like UTF-16 text (every other byte is 0): save it as UTF-8 to "
     "read it as a table"},
    {KIND,
     s("\x7F"
       "ELF\x02\x01\x01\0\0\0\0\n",
       13),
     "", CSV_GUESS, "p:1:8: a NUL byte: a table is text and holds none (is this a binary file?)"},
    {KIND, "\x01\x02garbage\x03\nmore\n", "", CSV_GUESS,
     "p:1:1: cannot tell the kind of table: its first row holds the control byte 0x01, which "
     "no table's header has: is this a binary file?"},
    {KIND, "hole;x;y;z\nDH1;1;2;3\n", "", CSV_COMMA,
     "p:1:1: cannot tell the kind of table: its first row is one field holding semicolons: a "
     "semicolon-separated table is read with --separator semicolon"},
    {KIND, "x\ty\tz\n1\t2\t3\n", "", CSV_COMMA,
     "p:1:1: cannot tell the kind of table: its first row is one field holding tabs: a "
     "tab-separated table is read with --separator tab"},
    // A first row of numbers with a missing one is data, so the NA is named where it is.
    {POINTS, "1 2 NA\n4 5 6\n", "", CSV_GUESS, "p:1:5: column 3: \"NA\" is not a number"},
    // Beyond single precision, or not finite: refused at the number.
    {POINTS, "x,y,z\n1,2,3\n1,2,3.5e38\n", "", CSV_GUESS,
     "p:3:5: column z: 3.5e38 is beyond single precision (at most 3.4e38 either way)"},
    {POINTS, "x,y,z,au\n1,2,3,0.5\n1,2,3,-1e39\n", "", CSV_GUESS,
     "p:3:7: column au: -1e39 is beyond single precision (at most 3.4e38 either way)"},
    {BLOCKS, "xc,yc,zc,xinc,yinc,zinc\n5,5,5,10,1e300,10\n", "", CSV_GUESS,
     "p:2:10: column yinc: 1e300 is beyond single precision (at most 3.4e38 either way)"},
    {POINTS, "x,y,z,au\n1,2,3,inf\n", "", CSV_GUESS,
     "p:2:7: column au: inf is not a finite number"},
    {POINTS, "x,y,z,au\n1,2,3,\n1,2,3,1e999\n", "", CSV_GUESS,
     "p:3:7: column au: 1e999 is not a finite number"},
    {DRILLHOLES, "holeid,x,y,z\nDH1,100,200,1e39\nDH2,110,200,300\n", "", CSV_GUESS,
     "collar.csv:2:13: column z: 1e39 is beyond single precision (at most 3.4e38 either way)"},
    // Overlapping intervals of one table: both rows named.
    {DRILLHOLES, good_collar, "holeid,from,to,au\nDH1,0,10,1\nDH1,5,15,9\n", CSV_GUESS,
     "assay.csv:3:5: hole \"DH1\": the interval from 5 to 15 overlaps the one from 0 to 10 "
     "(line 2)"},
    {DRILLHOLES, good_collar, "holeid,from,to,au\nDH1,30,40,3\nDH1,0,100,1\nDH1,10,20,2\n",
     CSV_GUESS,
     "assay.csv:4:5: hole \"DH1\": the interval from 10 to 20 overlaps the one from 0 to 100 "
     "(line 3)"},
    {DRILLHOLES, good_collar,
     "holeid\tfrom\tto\tau\nDH1\t0\t100\t1\nDH2\t0\t5\t1\nDH1\t10\t20\t2\n", CSV_GUESS,
     "assay.csv:4:5: hole \"DH1\": the interval from 10 to 20 overlaps the one from 0 to 100 "
     "(line 2)"},
    // Tab-separated: an empty cell is a field, so a short row is short.
    {POINTS, "x\ty\tz\tau\n1\t2\t3\t0.5\n4\t5\t6\n", "", CSV_GUESS,
     "p:3:6: row has 3 fields, the header has 4"},
    {POINTS, "x\ty\tz\n1\t\t3\n", "", CSV_GUESS, "p:2:3: column y: empty field is not a number"},
    // A first row without a line end for over 1 MiB is no header.
    {KIND, std::string(1100000, 'a'), "", CSV_GUESS,
     "p:1:1: the first row is longer than 1 MiB: is this a table?"},
};

TEST_F(HostileTables, EachHostileInputIsRefusedAtItsPlace) {
    int index = 0;
    for (const refusal &c : refusals) {
        SCOPED_TRACE("case " + std::to_string(index) + ": " + c.expected);
        const std::string sub = "case" + std::to_string(index++);
        ASSERT_EQ(mkdir((folder + "/" + sub).c_str(), 0755), 0);
        table_options options;
        options.separator = c.separator;
        load_error e;
        bool ok = true;
        if (c.run == DRILLHOLES) {
            drillhole_files files;
            files.collars.push_back(write(sub + "/collar.csv", c.bytes));
            files.surveys.push_back(write(sub + "/survey.csv", good_survey));
            files.intervals.push_back(
                write(sub + "/assay.csv", c.assay.empty() ? std::string(good_assay) : c.assay));
            drillhole_set set;
            ok = load_drillholes(files, options, &set, &e);
            EXPECT_TRUE(set.holes.empty());
        } else if (c.run == BLOCKS) {
            block_model model;
            ok = load_block_model(write(sub + "/p", c.bytes).c_str(), options, &model, &e);
            EXPECT_TRUE(model.cells.empty());
        } else if (c.run == POINTS) {
            point_set points;
            ok = load_point_table(write(sub + "/p", c.bytes).c_str(), options, &points, &e);
            EXPECT_TRUE(points.xyz.empty());
        } else {
            table_kind kind = TABLE_BLOCK;
            ok = table_file_kind(write(sub + "/p", c.bytes).c_str(), options, &kind, &e);
        }
        EXPECT_FALSE(ok);
        std::string text = short_error(e);
        text.erase(0, sub.size() + 1);
        EXPECT_EQ(text, c.expected);
    }
}

// Tab-separated and semicolon exports read into the right columns: empty cells stay
// empty, blanks belong to their field, decimal commas are points; a separator named
// by the caller wins over the guess. The rows that passed before stay as they were.
struct reading_case {
    std::string bytes;
    csv_separator separator;
    std::vector<double> xyz;
    std::vector<std::string> value_names;
    std::vector<double> values; // NaN for missing
};

TEST_F(HostileTables, SeparatedExportsLandInTheirColumns) {
    const double NA = NAN;
    const reading_case cases[] = {
        {"x\ty\tz\tcu\tau\n1\t2\t3\t0.5\t\n4\t5\t6\t\t1.5\n",
         CSV_GUESS,
         {1, 2, 3, 4, 5, 6},
         {"cu", "au"},
         {0.5, NA, NA, 1.5}},
        {"x;y;z;au\n1,5;2,25;-3,5;0,01\n", CSV_GUESS, {1.5, 2.25, -3.5}, {"au"}, {0.01}},
        {"1,5;2,5;3,5;7\n", CSV_GUESS, {1.5, 2.5, 3.5}, {"value"}, {7}},
        {"x\ty\tz\tnote (a, b, c, d)\n1\t2\t3\t4\n",
         CSV_TAB,
         {1, 2, 3},
         {"note (a, b, c, d)"},
         {4}},
        {"x y z\n1 2 3\n", CSV_WHITESPACE, {1, 2, 3}, {}, {}},
        // A first row with a missing value is data.
        {"1 2 3 NA\n4 5 6 7\n", CSV_GUESS, {1, 2, 3, 4, 5, 6}, {"value"}, {NA, 7}},
        // Comma tables with tabs as padding stay comma tables.
        {"x,\ty,\tz\n1,\t2,\t3\n", CSV_GUESS, {1, 2, 3}, {}, {}},
        {"x,y,z,au\n1,2,3,3.4e38\n", CSV_GUESS, {1, 2, 3}, {"au"}, {3.4e38}},
        // Semicolons inside quotes, or fewer than the commas, leave a comma table.
        {"name,x,y,z\n\"a;b\",1,2,3\n", CSV_GUESS, {1, 2, 3}, {}, {}},
        {"x,y,z,au;ppm\n1,2,3,4\n", CSV_GUESS, {1, 2, 3}, {"au;ppm"}, {4}},
    };
    int index = 0;
    for (const reading_case &c : cases) {
        SCOPED_TRACE("case " + std::to_string(index));
        const std::string path = write("t" + std::to_string(index++), c.bytes);
        table_options options;
        options.separator = c.separator;
        point_set p;
        load_error e;
        ASSERT_TRUE(load_point_table(path.c_str(), options, &p, &e)) << format_load_error(e);
        EXPECT_EQ(p.xyz, c.xyz);
        EXPECT_EQ(p.value_names, c.value_names);
        ASSERT_EQ(p.values.size(), c.values.size());
        for (size_t k = 0; k < c.values.size(); k++)
            if (std::isnan(c.values[k]))
                EXPECT_TRUE(std::isnan(p.values[k])) << k;
            else
                EXPECT_DOUBLE_EQ(p.values[k], c.values[k]) << k;
    }
}

TEST_F(HostileTables, TabSeparatedHoleIdsKeepTheirBlanks) {
    drillhole_files files;
    files.collars.push_back(write("c.tsv", "Hole ID\tEast\tNorth\tRL\nDH 1\t0\t0\t100\n"
                                           "DH 2\t10\t0\t100\n"));
    files.intervals.push_back(write("a.tsv", "Hole ID\tFrom\tTo\tcu\tau\nDH 1\t0\t5\t0.4\t\n"
                                             "DH 2\t0\t5\t\t2.5\n"));
    drillhole_set set;
    load_error e;
    ASSERT_TRUE(load_drillholes(files, table_options(), &set, &e)) << format_load_error(e);
    ASSERT_EQ(set.holes.size(), 2u);
    EXPECT_EQ(set.holes[0].id, "DH 1");
    EXPECT_EQ(set.holes[1].id, "DH 2");
    ASSERT_EQ(set.tables.size(), 1u);
    EXPECT_EQ(set.tables[0].value_names, (std::vector<std::string>{"cu", "au"}));
    const drill_interval &second = set.holes[1].intervals[0];
    EXPECT_TRUE(std::isnan(drill_value(set, second, 0)));
    EXPECT_EQ(drill_value(set, second, 1), 2.5);
    EXPECT_TRUE(std::isnan(drill_value(set, set.holes[0].intervals[0], 1)));
}

TEST_F(HostileTables, TextColumnsSayWhyTheyAreText) {
    point_set p;
    load_error e;
    ASSERT_TRUE(load_point_table(write("p.csv", "x,y,z,rock\n1,2,3,\n4,5,6, granite\n").c_str(),
                                 table_options(), &p, &e));
    ASSERT_EQ(p.text_names, std::vector<std::string>{"rock"});
    ASSERT_EQ(p.text_firsts.size(), 1u);
    EXPECT_EQ(p.text_firsts[0].text, "granite");
    EXPECT_EQ(p.text_firsts[0].line, 3);
    EXPECT_EQ(p.text_firsts[0].column, 8);
}

// A FIFO that a thread writes: the bytes, then (when hold is set) the pipe kept open
// until the test says so or 20 s pass; closed tells whether the writer has closed it.
struct fifo_writer {
    std::string path;
    std::thread thread;
    std::atomic<bool> release{false}, closed{false};
};

void start_writer(fifo_writer *w, const std::string &path, const std::string &bytes, bool hold) {
    w->path = path;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    w->thread = std::thread([w, bytes, hold]() {
        const int fd = open(w->path.c_str(), O_WRONLY);
        if (fd < 0) return;
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        for (int k = 0; hold && k < 2000 && !w->release; k++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        w->closed = true;
        close(fd);
    });
}

void end_writer(fifo_writer *w) {
    w->release = true;
    if (w->thread.joinable()) w->thread.join();
}

TEST_F(HostileTables, AFifoIsReadOnceAndWhole) {
    // Far more than the first look takes, so what it read must not be lost.
    std::string xyz;
    for (int k = 0; k < 806; k++)
        xyz += std::to_string(500000 + k) + ".25 " + std::to_string(7000000 + k) + ".5 " +
               std::to_string(k % 97) + "\n";
    const std::string csv = "holeid,x,y,z\nDH1,1,2,3\n";
    struct {
        const char *name;
        const std::string *bytes;
        load_kind kind;
    } cases[] = {{"points", &xyz, LOAD_POINTS}, {"collars", &csv, LOAD_COLLARS}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fifo_writer writer;
        start_writer(&writer, folder + "/" + c.name, *c.bytes, false);
        load_choice choice;
        load_error e;
        ASSERT_TRUE(load_recognise(writer.path, TABLE_UNKNOWN, table_options(), &choice, &e))
            << format_load_error(e);
        EXPECT_EQ(choice.kind, c.kind);
        load_output out;
        ASSERT_TRUE(load_file(choice, writer.path, table_options(), &out, &e))
            << format_load_error(e);
        end_writer(&writer);
        if (c.kind == LOAD_POINTS) {
            ASSERT_EQ(out.points.size(), 1u);
            ASSERT_EQ(point_count(out.points[0]), 806u);
            EXPECT_EQ(out.points[0].xyz[0], 500000.25);
            EXPECT_EQ(out.points[0].xyz[3 * 805 + 1], 7000805.5);
        } else {
            // A drillhole table is read later, with its set, and more than once when the
            // set is loaded again: the stream's bytes are held for every reading.
            for (int round = 0; round < 2; round++) {
                drillhole_set set;
                ASSERT_TRUE(load_drillholes(out.hole_files, table_options(), &set, &e))
                    << format_load_error(e);
                ASSERT_EQ(set.holes.size(), 1u);
                EXPECT_EQ(set.holes[0].collar[2], 3);
            }
        }
    }
    load_input_forget_all();
}

TEST_F(HostileTables, AFifoIsRefusedAtItsFirstBadRowBeforeItEnds) {
    // The writer keeps its end open after a bad row, as a 2 GB file of junk would keep
    // coming: the refusal must come from what has arrived.
    std::string bytes = "x,y,z\n";
    for (int k = 0; k < 3000; k++)
        bytes += "1,2,3\n";
    bytes += "junk\x01junk\n";
    for (int k = 0; k < 100; k++)
        bytes += "4,5,6\n";
    for (csv_separator separator : {CSV_GUESS, CSV_COMMA}) {
        fifo_writer writer;
        start_writer(&writer, folder + "/junk" + std::to_string(separator), bytes, true);
        table_options options;
        options.separator = separator;
        load_choice choice;
        load_error e;
        ASSERT_TRUE(load_recognise(writer.path, TABLE_UNKNOWN, options, &choice, &e))
            << format_load_error(e);
        load_output out;
        EXPECT_FALSE(load_file(choice, writer.path, options, &out, &e));
        EXPECT_FALSE(writer.closed) << "the whole stream was waited for";
        end_writer(&writer);
        EXPECT_EQ(short_error(e), "junk" + std::to_string(separator) +
                                      ":3002:10: row has 1 field, the header has 3");
    }
    load_input_forget_all();
}

// The table as a string that compares whole: separator, header, width, every row's
// line and every field; or the error.
std::string table_summary(bool ok, const csv_table &t, const load_error &e) {
    if (!ok)
        return "error " + std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.message;
    std::string out = std::string(csv_separator_name(t.separator)) + " header " +
                      std::to_string(t.has_header) + " width " + std::to_string(t.width) + "\n";
    for (size_t r = 0; r < t.rows.size(); r++) {
        out += std::to_string(t.rows[r].line) + ":";
        for (size_t c = 0; c < t.width; c++) {
            const csv_field &f = t.fields[r * t.width + c];
            int line = 0, column = 0;
            csv_cell_position(t, static_cast<long>(r) - t.has_header, c, &line, &column);
            out += " [" + t.text.substr(f.start, f.length) + "]@" + std::to_string(line) + ":" +
                   std::to_string(column);
        }
        out += "\n";
    }
    return out;
}

TEST_F(HostileTables, RowsSplitAsTheyArriveReadAsTheWholeText) {
    // Texts whose pieces could fool a reader that splits rows before they are whole:
    // quotes over line ends and doubled at a piece's edge, \r\n cut in two, a byte-order
    // mark cut, a NUL late, a separator guessed from a first row that arrives in parts.
    const std::string texts[] = {
        "\xEF\xBB\xBFname,x,note\r\n\"a,b\",1,\"say \"\"hi\"\"\"\r\nplain,2,\"two\nlines\"\n",
        "x\ty\tz\tau\n1\t\t3\t0,5\n\"4\t4\"\t5\t6\t\n",
        "x;y;z\r\n1,5;2;3\r\r\n4;5;\"6\"\"\"\n",
        "# c\n1 2 3\n\t4 5 6\r\n7 8 9",
        std::string("x,y,z\n1,2,3\n4,5,6\0\n", 20),
        "x,y,z\n1,2,3\n\"4,5,6\n",
        "x,y,z\n1,2\n",
        std::string("x\0,\0y\0\n\0", 8),
        "\xFF\xFEx\0,\0",
    };
    signal(SIGPIPE, SIG_IGN);
    int index = 0;
    for (const std::string &text : texts) {
        SCOPED_TRACE("text " + std::to_string(index));
        csv_table whole;
        load_error whole_error;
        const bool whole_ok = csv_parse("t", text, CSV_GUESS, &whole, &whole_error);
        const std::string expected = table_summary(whole_ok, whole, whole_error);
        for (size_t cut = 1; cut < text.size(); cut++) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const std::string path =
                folder + "/split" + std::to_string(index) + "-" + std::to_string(cut);
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            std::thread writer([&]() {
                const int fd = open(path.c_str(), O_WRONLY);
                if (fd < 0) return;
                EXPECT_EQ(::write(fd, text.data(), cut), (ssize_t)cut);
                // NOTE: the pause lets the reader take the first piece on its own.
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                // A reader that refused from the first piece has gone: EPIPE then.
                const size_t rest = text.size() - cut;
                const ssize_t n = ::write(fd, text.data() + cut, rest);
                EXPECT_TRUE(n == (ssize_t)rest || errno == EPIPE);
                close(fd);
            });
            csv_table piecewise;
            load_error e;
            const bool ok = csv_read(path.c_str(), CSV_GUESS, &piecewise, &e);
            writer.join();
            load_input_forget_all();
            e.file = "t";
            if (ok) piecewise.file = "t";
            EXPECT_EQ(table_summary(ok, piecewise, e), expected);
        }
        index++;
    }
}

} // namespace
