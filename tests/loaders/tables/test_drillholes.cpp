// Drillhole databases from collar, survey and interval tables: joins by hole id,
// desurveyed stations in world coordinates, holes without surveys, interval values
// with missing and text columns, several interval tables, and paths along a hole.
#include <cmath>

#include "loaders/tables/drillholes.h"
#include "tests/support/fixture_files.h"

namespace {

using Drillholes = FixtureFiles;

const drill_hole *find(const drillhole_set &set, const std::string &id) {
    for (const drill_hole &h : set.holes)
        if (h.id == id) return &h;
    return nullptr;
}

TEST_F(Drillholes, JoinsDesurveysAndReadsIntervals) {
    drillhole_files files;
    files.collars.push_back(write("collar.csv", "HoleID,East,North,RL,Depth\n"
                                                "DH1,500000.00,7000000.00,350,120\n"
                                                "DH2,500000.00,7000000.01,351.5,\n"
                                                "\"DH 3\",500020,7000020,349,\n"));
    // Survey rows out of depth order; DH2 has none.
    files.surveys.push_back(write("survey.csv", "hole_id,depth,azimuth,dip\n"
                                                "DH1,100,90,-60\n"
                                                "DH1,0,90,-60\n"
                                                "DH 3,0,0,-90\n"
                                                "DH 3,50,0,-90\n"));
    files.intervals.push_back(write("assay.csv", "BHID,FROM,TO,Au,Cu,Lith\n"
                                                 "DH1,10,20,1.5,0.2,GRAN\n"
                                                 "DH1,0,10,NA,0.1,SCH\n"
                                                 "DH2,0,5,2.5,,BAS\n"
                                                 "DH 3,40,60,0.7,0.05,\n"));
    files.intervals.push_back(write("lith.csv", "holeid,from,to,rock\nDH1,0,120,7\n"));
    drillhole_set set;
    load_error e;
    ASSERT_TRUE(load_drillholes(files, table_options(), &set, &e)) << format_load_error(e);
    ASSERT_EQ(set.holes.size(), 3u);
    EXPECT_EQ(set.holes[0].id, "DH1");
    EXPECT_EQ(set.holes[2].id, "DH 3");

    // DH1: inclined 60 degrees to the east, surveyed to 100 m, 120 m long by its collar.
    const drill_hole &dh1 = set.holes[0];
    EXPECT_EQ(dh1.length, 120);
    ASSERT_EQ(dh1.stations.size(), 3u);
    EXPECT_EQ(dh1.stations[1].depth, 100);
    EXPECT_NEAR(dh1.stations[1].x, 500050.0, 1e-6);
    EXPECT_NEAR(dh1.stations[1].y, 7000000.0, 1e-6);
    EXPECT_NEAR(dh1.stations[1].z, 350 - 86.6025404, 1e-6);
    EXPECT_EQ(dh1.stations[2].depth, 120);
    EXPECT_NEAR(dh1.stations[2].x, 500060.0, 1e-6);
    EXPECT_NEAR(dh1.stations[2].z, 350 - 103.9230485, 1e-6);

    // DH2: no survey, straight down to the end of its deepest interval; its collar
    // stays 1 cm north of DH1's at northing 7 000 000.
    const drill_hole &dh2 = set.holes[1];
    EXPECT_EQ(dh2.length, 5);
    ASSERT_EQ(dh2.stations.size(), 2u);
    EXPECT_NEAR(dh2.collar[1] - dh1.collar[1], 0.01, 1e-9);
    EXPECT_DOUBLE_EQ(dh2.stations[1].x, 500000.0);
    EXPECT_DOUBLE_EQ(dh2.stations[1].y, 7000000.01);
    EXPECT_DOUBLE_EQ(dh2.stations[1].z, 346.5);

    // DH 3: the interval goes past the last survey record.
    const drill_hole &dh3 = *find(set, "DH 3");
    EXPECT_EQ(dh3.length, 60);
    ASSERT_EQ(dh3.stations.size(), 3u);
    EXPECT_DOUBLE_EQ(dh3.stations[2].z, 289);

    // Interval tables: numeric columns loaded, the text column kept as texts.
    ASSERT_EQ(set.tables.size(), 2u);
    EXPECT_EQ(set.tables[0].value_names, (std::vector<std::string>{"Au", "Cu"}));
    EXPECT_EQ(set.tables[0].text_names, std::vector<std::string>{"Lith"});
    EXPECT_EQ(set.tables[0].texts.size(), set.tables[0].values.size() / 2);
    EXPECT_EQ(set.tables[1].value_names, std::vector<std::string>{"rock"});
    ASSERT_EQ(dh1.intervals.size(), 3u);
    EXPECT_EQ(dh1.intervals[0].from, 0); // sorted by table, then from
    EXPECT_EQ(dh1.intervals[1].from, 10);
    EXPECT_EQ(dh1.intervals[2].table, 1);
    EXPECT_TRUE(std::isnan(drill_value(set, dh1.intervals[0], 0)));
    EXPECT_EQ(drill_value(set, dh1.intervals[0], 1), 0.1);
    EXPECT_EQ(drill_value(set, dh1.intervals[1], 0), 1.5);
    EXPECT_EQ(drill_value(set, dh1.intervals[2], 0), 7);
    EXPECT_TRUE(std::isnan(drill_value(set, dh2.intervals[0], 1)));

    int table = -1;
    size_t column = 99;
    ASSERT_TRUE(find_drill_value(set, "cu", &table, &column));
    EXPECT_EQ(table, 0);
    EXPECT_EQ(column, 1u);
    ASSERT_TRUE(find_drill_value(set, "ROCK", &table, &column));
    EXPECT_EQ(table, 1);
    EXPECT_FALSE(find_drill_value(set, "Lith", &table, &column));

    // A path across a station keeps the station.
    std::vector<double> xyz;
    drill_path(dh1, 90, 110, &xyz);
    ASSERT_EQ(xyz.size(), 9u);
    EXPECT_NEAR(xyz[0], 500045.0, 1e-6);
    EXPECT_NEAR(xyz[3], 500050.0, 1e-6);
    EXPECT_NEAR(xyz[6], 500055.0, 1e-6);
}

TEST_F(Drillholes, PositiveDownDipsAndRenamedColumns) {
    drillhole_files files;
    files.collars.push_back(write("c.csv", "name,e,n,h\nA,0,0,100\n"));
    files.surveys.push_back(write("s.csv", "name,md,heading,angle\nA,0,180,30\nA,10,180,30\n"));
    table_options options;
    options.column[ROLE_HOLE] = "name";
    options.column[ROLE_X] = "e";
    options.column[ROLE_Y] = "n";
    options.column[ROLE_Z] = "h";
    options.column[ROLE_DEPTH] = "md";
    options.column[ROLE_AZIMUTH] = "heading";
    options.column[ROLE_DIP] = "angle";
    options.dip = DIP_POSITIVE_DOWN;
    drillhole_set set;
    load_error e;
    ASSERT_TRUE(load_drillholes(files, options, &set, &e)) << format_load_error(e);
    ASSERT_EQ(set.holes.size(), 1u);
    ASSERT_EQ(set.holes[0].stations.size(), 2u);
    // Azimuth 180 and 30 degrees below horizontal: south 8.660254, down 5.
    EXPECT_NEAR(set.holes[0].stations[1].y, -8.6602540, 1e-6);
    EXPECT_NEAR(set.holes[0].stations[1].z, 95, 1e-9);
    // The same tables read with the default sign run upward.
    options.dip = DIP_NEGATIVE_DOWN;
    ASSERT_TRUE(load_drillholes(files, options, &set, &e));
    EXPECT_NEAR(set.holes[0].stations[1].z, 105, 1e-9);
}

TEST_F(Drillholes, APublicExportsColumnNamesLoadAndAllPositiveDipsAreNoted) {
    // Column names of a public drillhole export; its dips are positive, meant downward.
    drillhole_files files;
    files.collars.push_back(write("collar.csv", "BHID,XCOLLAR,YCOLLAR,ZCOLLAR,LENGTH\n"
                                                "S1,1000,2000,300,50\nS2,1040,2000,298,40\n"));
    files.surveys.push_back(write("survey.csv", "BHID,AT,AZ,DIP\n"
                                                "S1,0,90,60\nS1,50,90,62\nS2,0,0,90\n"));
    files.intervals.push_back(write("assay.csv", "BHID,FROM,TO,CU\nS1,0,10,0.8\nS2,5,15,1.2\n"));
    drillhole_set set;
    load_error e;
    ASSERT_TRUE(load_drillholes(files, table_options(), &set, &e)) << format_load_error(e);
    ASSERT_EQ(set.holes.size(), 2u);
    EXPECT_EQ(set.holes[0].id, "S1");
    EXPECT_EQ(set.holes[0].length, 50);
    EXPECT_EQ(set.rising_surveys, std::vector<std::string>{files.surveys[0]});
    EXPECT_GT(set.holes[1].stations.back().z, 298); // as read: rising

    // Said down-positive, the same holes go down and nothing is noted.
    table_options down;
    down.dip = DIP_POSITIVE_DOWN;
    ASSERT_TRUE(load_drillholes(files, down, &set, &e)) << format_load_error(e);
    EXPECT_TRUE(set.rising_surveys.empty());
    EXPECT_LT(set.holes[1].stations.back().z, 298);

    // One dip at or below 0 and the table is not all rising.
    files.surveys[0] = write("survey2.csv", "BHID,AT,AZ,DIP\nS1,0,90,60\nS2,0,0,-90\n");
    ASSERT_TRUE(load_drillholes(files, table_options(), &set, &e)) << format_load_error(e);
    EXPECT_TRUE(set.rising_surveys.empty());
}

TEST_F(Drillholes, CollarsOnlyAndEmptySurveyAndIntervalTables) {
    drillhole_files files;
    files.collars.push_back(write("c.csv", "hole,x,y,z\nA,1,2,3\nB,4,5,6\n"));
    files.surveys.push_back(write("s.csv", "hole,depth,azimuth,dip\n"));
    files.intervals.push_back(write("i.csv", "hole,from,to,grade\n"));
    drillhole_set set;
    load_error e;
    ASSERT_TRUE(load_drillholes(files, table_options(), &set, &e)) << format_load_error(e);
    ASSERT_EQ(set.holes.size(), 2u);
    EXPECT_EQ(set.holes[1].length, 0);
    ASSERT_EQ(set.holes[1].stations.size(), 1u); // the collar alone
    EXPECT_EQ(set.holes[1].stations[0].z, 6);
    EXPECT_EQ(set.tables[0].value_names, std::vector<std::string>{"grade"});
}

} // namespace
