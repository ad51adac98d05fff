// Broken inputs, one row each: the file written, the loader run on it, and the one
// error line expected, with its file, line and column. After a failure the loader's
// result is empty, never a part passed on as if it were whole.
#include <sys/stat.h>

#include "loaders/tables/block_model.h"
#include "loaders/tables/drillholes.h"
#include "loaders/tables/point_table.h"
#include "tests/support/fixture_files.h"

namespace {

using LoadErrors = FixtureFiles;

// Picks the branch of the test body that runs. DRILLHOLES reads three files together, BLOCKS and
// POINTS read one, and KIND asks only for the table's kind, so it has no result to check for
// emptiness.
enum loader { DRILLHOLES, BLOCKS, POINTS, KIND };

// Texts for the files of a case: nullptr keeps the good default, ABSENT writes no file,
// FOLDER makes a directory in its place.
const char *const ABSENT = "(absent)";
// Both markers are told apart by address, not by their characters, so a row must use the constant
// itself: a literal "(folder)" typed into a row need not share its address and could be written
// out as file text.
const char *const FOLDER = "(folder)";

// Two holes, so that the other defaults have a collar to refer to: the survey names DH1, the assay
// DH1 and DH2.
const char *const good_collar = "holeid,x,y,z\nDH1,100,200,300\nDH2,110,200,300\n";
// DH2 has no survey rows, yet GoodDefaultsLoad expects both holes, so a hole without a survey is
// no error.
const char *const good_survey = "holeid,depth,azimuth,dip\nDH1,0,0,-90\nDH1,50,0,-80\n";
// One row also uses this text as the survey file, where it lacks a depth column. Rows that give a
// collar file with DH1 alone leave the DH2 interval here without a collar, and still expect the
// collar file's own error.
const char *const good_assay = "holeid,from,to,au\nDH1,0,10,1.5\nDH2,0,5,0.3\n";

struct broken_case {
    loader run;
    // Null means good_collar under DRILLHOLES. The other loaders fall back to an empty text, so
    // their rows give this member.
    const char *collar; // the one file of BLOCKS, POINTS and KIND
    const char *survey;
    const char *assay;
    // Begins at the file name, because the test strips the case folder before comparing. Lines and
    // columns count from 1.
    const char *expected;
};

// For a bad field the column is where it starts: in DH2,110,200,300,9 the surplus 9 is character
// 17. A short row is reported just past its end, so the 8 characters of DH1,0,10 give 9. Leading
// blanks are skipped, which puts DH7 at column 3.
const broken_case cases[] = {
    // Rows with the wrong number of fields.
    {DRILLHOLES, "holeid,x,y,z\nDH1,100,200,300\nDH2,110,200,300,9\n", nullptr, nullptr,
     "collar.csv:3:17: row has 5 fields, the header has 4"},
    {DRILLHOLES, nullptr, nullptr, "holeid,from,to,au\nDH1,0,10\n",
     "assay.csv:2:9: row has 3 fields, the header has 4"},
    {POINTS, "1 2 3\n4 5\n", nullptr, nullptr, "p:2:4: row has 2 fields, the first row has 3"},
    // Non-numeric values.
    {DRILLHOLES, "holeid,x,y,z\nDH1,1O0,200,300\n", nullptr, nullptr,
     "collar.csv:2:5: column x: \"1O0\" is not a number"},
    {DRILLHOLES, nullptr, "holeid,depth,azimuth,dip\nDH1,0,0,down\n", nullptr,
     "survey.csv:2:9: column dip: \"down\" is not a number"},
    {DRILLHOLES, nullptr, nullptr, "holeid,from,to,au\nDH1,0,10,1.5\nDH1,10,20,<0.01\n",
     "assay.csv:3:11: column au: \"<0.01\" is not a number"},
    {BLOCKS, "xc,yc,zc,xinc,yinc,zinc\n1,2,,1,1,1\n", nullptr, nullptr,
     "p:2:5: column zc: empty field is not a number"},
    {POINTS, "1 2 3\n4 5 6\n7 b 9\n", nullptr, nullptr, "p:3:3: column 2: \"b\" is not a number"},
    // A quoted field with a line end and a tab inside: the error stays on one line.
    {POINTS, "x,y,z\n1,\"2\n\t\",3\n", nullptr, nullptr,
     "p:2:3: column y: \"2\\n\\t\" is not a number"},
    {POINTS, "x,y,z,v\n1,2,3,4\n\"5\",6,\"7 m\",8\n", nullptr, nullptr,
     "p:3:7: column z: \"7 m\" is not a number"},
    // Holes without a collar, intervals the wrong way round, other bad depths.
    {DRILLHOLES, nullptr, "holeid,depth,azimuth,dip\nDH1,0,0,-90\nDH9,0,0,-90\n", nullptr,
     "survey.csv:3:1: survey row for hole \"DH9\", which has no collar"},
    {DRILLHOLES, nullptr, nullptr, "holeid,from,to,au\nDH1,0,10,1\n  DH7 ,0,1,2\n",
     "assay.csv:3:3: interval for hole \"DH7\", which has no collar"},
    {DRILLHOLES, nullptr, nullptr, "holeid,from,to,au\nDH1,20,10,1\n",
     "assay.csv:2:5: from 20 is past to 10"},
    {DRILLHOLES, nullptr, nullptr, "holeid,from,to,au\nDH1,-2,10,1\n",
     "assay.csv:2:5: negative depth -2"},
    {DRILLHOLES, nullptr, "holeid,depth,azimuth,dip\nDH1,10,0,-95\n", nullptr,
     "survey.csv:2:10: dip -95 is beyond 90 degrees either way"},
    {DRILLHOLES, nullptr, "holeid,depth,azimuth,dip\nDH1,0,0,-90\nDH1,50,0,-80\nDH1,50.0,10,-80\n",
     nullptr, "survey.csv:4:5: hole \"DH1\" has a survey record at depth 50 already (line 3)"},
    {DRILLHOLES, "holeid,x,y,z\nDH1,1,2,3\nDH2,1,2,3\nDH1,4,5,6\n", nullptr, nullptr,
     "collar.csv:4:1: hole \"DH1\" has a collar already (line 2)"},
    {DRILLHOLES, "holeid,x,y,z\n,1,2,3\n", nullptr, nullptr, "collar.csv:2:1: empty hole id"},
    {BLOCKS, "xc,yc,zc,dx,dy,dz\n1,2,3,10,10,0\n", nullptr, nullptr,
     "p:2:13: block size 0 is not above 0"},
    // Empty and unreadable files.
    {DRILLHOLES, "", nullptr, nullptr, "collar.csv:1:1: file is empty"},
    {DRILLHOLES, nullptr, "\n  \r\n", nullptr, "survey.csv:1:1: file is empty"},
    {DRILLHOLES, "holeid,x,y,z\n", nullptr, nullptr,
     "collar.csv:1:1: collar table has no rows below its header"},
    {DRILLHOLES, nullptr, nullptr, ABSENT, "assay.csv:1:1: cannot open: No such file or directory"},
    {DRILLHOLES, nullptr, FOLDER, nullptr, "survey.csv:1:1: cannot read: Is a directory"},
    {BLOCKS, "", nullptr, nullptr, "p:1:1: file is empty"},
    {POINTS, ABSENT, nullptr, nullptr, "p:1:1: cannot open: No such file or directory"},
    {KIND, FOLDER, nullptr, nullptr, "p:1:1: cannot read: Is a directory"},
    // Broken quoting.
    {DRILLHOLES, "holeid,x,y,z\n\"DH1,1,2,3\n", nullptr, nullptr,
     "collar.csv:2:1: quoted field never ends"},
    {DRILLHOLES, "holeid,x,y,z\n\"DH1\"x,1,2,3\n", nullptr, nullptr,
     "collar.csv:2:6: text after the closing quote of a field"},
    // Tables whose kind cannot be told, or that lack what their place needs.
    {KIND, "name,colour\nfoo,red\n", nullptr, nullptr,
     "p:1:1: cannot tell the kind of table: no hole id column (holeid, hole_id, bhid, hole) "
     "for drillholes, and no x (x, east, easting, xc, xcentre), y (y, north, northing, yc, "
     "ycentre), z (z, elev, elevation, rl, zc, zcentre) for points or blocks"},
    {DRILLHOLES, "holeid,x,y,elev_m\nDH1,1,2,3\n", nullptr, nullptr,
     "collar.csv:1:1: a collar table needs a z column (looked for z, elev, elevation, rl, zc, "
     "zcentre)"},
    {DRILLHOLES, nullptr, good_assay, nullptr,
     "survey.csv:1:1: a survey table needs a depth column (looked for depth, at)"},
    {BLOCKS, "x,y,z,grade\n1,2,3,4\n", nullptr, nullptr,
     "p:1:1: no block sizes: no size columns (xinc, dx, size_x and the like) and no size "
     "given for all cells"},
    {POINTS, "x,y,value\n1,2,3\n", nullptr, nullptr,
     "p:1:1: a point table needs a z column (looked for z, elev, elevation, rl, zc, zcentre)"},
};

TEST_F(LoadErrors, EachBrokenInputGivesItsOneError) {
    int index = 0;
    for (const broken_case &c : cases) {
        // Uses index before the next line raises it, so the number in a failure message is also
        // the number of the case's folder.
        SCOPED_TRACE("case " + std::to_string(index) + ": " + c.expected);
        const std::string case_folder = "case" + std::to_string(index++);
        // A folder per case keeps files of earlier cases out of the way: a leftover p would spoil
        // an ABSENT row and make mkdir fail for a FOLDER row. ASSERT ends the whole test, since
        // the case has nowhere to write.
        ASSERT_EQ(mkdir((folder + "/" + case_folder).c_str(), 0755), 0);
        // Puts one input in the case folder and returns its path, even for ABSENT, where the
        // loader must meet a path with nothing behind it. The lambda returns a string, so it uses
        // EXPECT: ASSERT needs a function returning void.
        auto place = [&](const char *name, const char *text, const char *fallback) {
            const std::string path = folder + "/" + case_folder + "/" + name;
            if (!text) text = fallback;
            if (text == FOLDER)
                EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
            else if (text != ABSENT)
                write(case_folder + "/" + name, text);
            return path;
        };
        load_error e;
        bool ok = true;
        if (c.run == DRILLHOLES) {
            drillhole_files files;
            files.collars.push_back(place("collar.csv", c.collar, good_collar));
            files.surveys.push_back(place("survey.csv", c.survey, good_survey));
            files.intervals.push_back(place("assay.csv", c.assay, good_assay));
            drillhole_set set;
            // Prefilled with one hole and one table, so the emptiness checks prove that a failed
            // load clears what the caller passed in; a set that began empty would pass untouched.
            set.holes.resize(1);
            set.tables.resize(1);
            ok = load_drillholes(files, table_options(), &set, &e);
            EXPECT_TRUE(set.holes.empty());
            EXPECT_TRUE(set.tables.empty());
        } else if (c.run == BLOCKS) {
            block_model model;
            model.cells.resize(1);
            ok = load_block_model(place("p", c.collar, "").c_str(), table_options(), &model, &e);
            EXPECT_TRUE(model.cells.empty());
            EXPECT_TRUE(model.value_names.empty());
        } else if (c.run == POINTS) {
            point_set points;
            // Three numbers make one point's x, y and z, again something the failed load has to
            // clear.
            points.xyz.resize(3);
            ok = load_point_table(place("p", c.collar, "").c_str(), table_options(), &points, &e);
            EXPECT_TRUE(points.xyz.empty());
        } else {
            table_kind kind = TABLE_BLOCK;
            ok = table_file_kind(place("p", c.collar, "").c_str(), table_options(), &kind, &e);
        }
        EXPECT_FALSE(ok);
        std::string text = short_error(e);
        // The text begins with the case folder and a slash, as in case0/collar.csv:3:17. The
        // length comes from the name because case10 is one character longer than case9.
        text.erase(0, case_folder.size() + 1);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(LoadErrors, GoodDefaultsLoad) {
    // The table above changes one file at a time; the others must load on their own.
    drillhole_files files;
    files.collars.push_back(write("collar.csv", good_collar));
    files.surveys.push_back(write("survey.csv", good_survey));
    files.intervals.push_back(write("assay.csv", good_assay));
    drillhole_set set;
    load_error e;
    ASSERT_TRUE(load_drillholes(files, table_options(), &set, &e)) << format_load_error(e);
    EXPECT_EQ(set.holes.size(), 2u);
}

} // namespace
