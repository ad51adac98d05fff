// The CSV reader: field splitting, quotes, line ends, header detection, whitespace
// XYZ, numbers and missing values, and the places kept for errors.
#include <cmath>

#include "loaders/tables/csv_table.h"
#include "tests/support/fixture_files.h"

namespace {

using CsvTable = FixtureFiles;

// Row 0 is the first data row; a header row is not counted.
std::string cell(const csv_table &t, size_t row, size_t column) {
    return std::string(csv_cell(t, row, column));
}

// The row is signed because -1 stands for the header. Lines and columns in the result count from
// 1.
std::string place(const csv_table &t, long row, size_t column) {
    int line = 0, col = 0;
    csv_cell_position(t, row, column, &line, &col);
    return std::to_string(line) + ":" + std::to_string(col);
}

TEST_F(CsvTable, SplitsQuotedFieldsAndKeepsPlaces) {
    const std::string path = write("t.csv", "\xEF\xBB\xBFname, x ,note\r\n"
                                            "\r\n"
                                            "\"a,b\", 1.5 ,\"say \"\"hi\"\"\"\r\n"
                                            "plain,2,\"two\nlines\"\n"
                                            "  last ,3,\n");
    csv_table t;
    load_error e;
    ASSERT_TRUE(csv_read(path.c_str(), CSV_GUESS, &t, &e)) << format_load_error(e);
    EXPECT_EQ(t.separator, CSV_COMMA);
    EXPECT_EQ(t.has_header, 1);
    ASSERT_EQ(t.width, 3u);
    ASSERT_EQ(csv_data_rows(t), 3u);
    EXPECT_EQ(csv_header_name(t, 0), "name"); // the byte-order mark is gone
    EXPECT_EQ(csv_header_name(t, 1), "x");    // blanks around unquoted fields are dropped
    EXPECT_EQ(cell(t, 0, 0), "a,b");
    EXPECT_EQ(cell(t, 0, 1), "1.5");
    EXPECT_EQ(cell(t, 0, 2), "say \"hi\"");
    EXPECT_EQ(cell(t, 1, 2), "two\nlines");
    EXPECT_EQ(cell(t, 2, 0), "last");
    EXPECT_EQ(cell(t, 2, 2), ""); // a trailing comma ends with an empty field

    // The three bytes of the byte-order mark take up no columns, and the place is that of the x
    // itself, after the blank: name is 1 to 4, the comma 5, the blank 6.
    EXPECT_EQ(place(t, -1, 1), "1:7");
    EXPECT_EQ(place(t, 0, 0), "3:1"); // the blank line 2 is skipped but counted
    // A quoted field is placed at its opening quote. The blanks dropped around 1.5 still count:
    // they are columns 7 and 11, the comma is 12.
    EXPECT_EQ(place(t, 0, 2), "3:13");
    EXPECT_EQ(place(t, 1, 1), "4:7");
    EXPECT_EQ(place(t, 2, 0), "6:3"); // the quoted field spanned line 4 and 5
    EXPECT_EQ(place(t, 2, 1), "6:9");
}

TEST_F(CsvTable, WhitespaceColumnsWithoutHeader) {
    const std::string path = write("p.xyz", "# scanned points\n"
                                            "1 2 3\n"
                                            "\t4.5   5e3\t-6  \n"
                                            "\n"
                                            "7 8 9");
    csv_table t;
    load_error e;
    ASSERT_TRUE(csv_read(path.c_str(), CSV_GUESS, &t, &e)) << format_load_error(e);
    EXPECT_EQ(t.separator, CSV_WHITESPACE);
    EXPECT_EQ(t.has_header, 0);
    // Runs of blanks and tabs separate fields, and those at either end of a line add no empty
    // ones, so the second row still has three.
    ASSERT_EQ(t.width, 3u);
    ASSERT_EQ(csv_data_rows(t), 3u);
    double v = 0;
    ASSERT_TRUE(csv_number(t, 1, 1, &v, &e));
    EXPECT_EQ(v, 5000.0);
    EXPECT_EQ(cell(t, 2, 2), "9");
    // The tab is column 1, 4.5 is 2 to 4, three blanks follow, 5e3 is 8 to 10, and the second tab
    // is 11.
    EXPECT_EQ(place(t, 1, 2), "3:12"); // a tab is one column
    // The comment line and the blank line are no rows but keep their line numbers, and the last
    // row needs no line end.
    EXPECT_EQ(place(t, 2, 0), "5:1");
}

TEST_F(CsvTable, NumbersAndMissingValues) {
    // A text is a number only as a whole, apart from blanks around it: "12m" is refused, not read
    // as 12. The words nan and inf are refused too, although strtod would take them.
    struct {
        const char *text;
        bool number;
        double value;
    } numbers[] = {
        {"12", true, 12},
        {"-0.25", true, -0.25},
        {"+3", true, 3},
        {"1e-3", true, 0.001},
        {" 7 ", true, 7},
        {"", false, 0},
        {"abc", false, 0},
        {"1.2.3", false, 0},
        {"12m", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"+-1", false, 0},
        {"7000000.01", true, 7000000.01},
    };
    for (const auto &n : numbers) {
        double v = -1;
        EXPECT_EQ(csv_parse_number(n.text, &v), n.number) << n.text;
        if (n.number) {
            EXPECT_EQ(v, n.value) << n.text;
        }
    }
    // A lone dash means missing, but "--" does not, and "-1" is a number.
    for (const char *text : {"", "NA", "n/a", "NaN", "null", "-"})
        EXPECT_TRUE(csv_is_missing(text)) << text;
    for (const char *text : {"0", "none?", "--", "-1"})
        EXPECT_FALSE(csv_is_missing(text)) << text;

    const std::string path = write("v.csv", "a,b\nNA,x1\n");
    csv_table t;
    load_error e;
    ASSERT_TRUE(csv_read(path.c_str(), CSV_COMMA, &t, &e));
    double v = 0;
    // csv_value turns a missing marker into NaN, where csv_number refuses it. Text that is neither
    // a number nor a marker, such as x1, fails in csv_value as well.
    ASSERT_TRUE(csv_value(t, 0, 0, &v, &e));
    EXPECT_TRUE(std::isnan(v));
    EXPECT_FALSE(csv_number(t, 0, 0, &v, &e)); // a required number may not be missing
    EXPECT_EQ(short_error(e), "v.csv:2:1: column a: \"NA\" is not a number");
    EXPECT_FALSE(csv_value(t, 0, 1, &v, &e));
    EXPECT_EQ(short_error(e), "v.csv:2:4: column b: \"x1\" is not a number");
}

TEST_F(CsvTable, ParsesInMemoryTextAsFromFile) {
    csv_table t;
    load_error e;
    // No file is opened here; the name serves as the label in error messages.
    ASSERT_TRUE(csv_parse("mem.csv", "1,2,3\n4,5,6\n", CSV_GUESS, &t, &e));
    EXPECT_EQ(t.has_header, 0); // an all-numeric first row is data
    EXPECT_EQ(csv_data_rows(t), 2u);
    EXPECT_EQ(cell(t, 1, 0), "4");
    EXPECT_EQ(csv_header_name(t, 0), "");
    // Lines ended by a lone carriage return count as lines too.
    ASSERT_TRUE(csv_parse("cr.csv", "a,b\r1,2\r\r3,x\r", CSV_GUESS, &t, &e));
    ASSERT_EQ(csv_data_rows(t), 2u);
    double v = 0;
    EXPECT_FALSE(csv_number(t, 1, 1, &v, &e));
    EXPECT_EQ(format_load_error(e), "cr.csv:4:3: column b: \"x\" is not a number");
}

} // namespace
