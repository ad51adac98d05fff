// Table kinds from header rows: the aliases of every role, the order that tells a
// collar from a survey, interval, block or point table, overrides, and the messages
// for headers that say too little.
#include "loaders/tables/table_kind.h"
#include "tests/support/fixture_files.h"

namespace {

using TableKind = FixtureFiles;

bool recognise_text(const std::string &text, const table_options &options, table_columns *columns,
                    load_error *error) {
    csv_table table;
    return csv_parse("h.csv", text, CSV_GUESS, &table, error) &&
           recognise_table(table, options, columns, error);
}

// "hole=0 x=1 ..." for the roles a table's columns were given, "values=4,5" for the rest.
std::string describe(const table_columns &columns) {
    std::string out;
    for (int role = 0; role < ROLE_COUNT; role++)
        if (columns.column[role] >= 0)
            out += std::string(out.empty() ? "" : " ") +
                   table_role_name(static_cast<table_role>(role)) + "=" +
                   std::to_string(columns.column[role]);
    for (size_t i = 0; i < columns.values.size(); i++)
        out += (i ? "," : " values=") + std::to_string(columns.values[i]);
    return out;
}

TEST(TableKindRecognition, HeadersOfEveryKind) {
    struct {
        const char *header;
        table_kind kind;
        const char *columns;
    } cases[] = {
        {"HoleID,East,North,RL\n", TABLE_COLLAR, "hole id=0 x=1 y=2 z=3"},
        {"hole_id,easting,northing,elevation,max_depth,driller\n", TABLE_COLLAR,
         "hole id=0 x=1 y=2 z=3 length=4 values=5"},
        {"BHID,X,Y,Z,Depth\n", TABLE_COLLAR, "hole id=0 x=1 y=2 z=3 length=4"},
        {"hole,depth,azimuth,dip\n", TABLE_SURVEY, "hole id=0 depth=1 azimuth=2 dip=3"},
        {"Hole ID,AT,BRG,Inclination\n", TABLE_SURVEY, "hole id=0 depth=1 azimuth=2 dip=3"},
        {"bhid,azi,dip,depth,tool\n", TABLE_SURVEY, "hole id=0 depth=3 azimuth=1 dip=2 values=4"},
        {"holeid,from,to,au_ppm,lith\n", TABLE_INTERVAL, "hole id=0 from=1 to=2 values=3,4"},
        {"DEPTH_FROM,DEPTH_TO,HOLE_ID,cu\n", TABLE_INTERVAL, "hole id=2 from=0 to=1 values=3"},
        {"hole,mfrom,mto,depth,length\n", TABLE_INTERVAL, "hole id=0 from=1 to=2 values=3,4"},
        {"HOLEID,FROM,TO,X,Y,Z,AU\n", TABLE_INTERVAL, "hole id=0 from=1 to=2 values=3,4,5,6"},
        {"HOLEID,EAST,NORTH,RL,DEPTH,AZIMUTH,DIP\n", TABLE_COLLAR,
         "hole id=0 x=1 y=2 z=3 length=4 values=5,6"},
        {"xc,yc,zc,xinc,yinc,zinc,grade\n", TABLE_BLOCK,
         "x=0 y=1 z=2 size x=3 size y=4 size z=5 values=6"},
        {"X,Y,Z,DX,DY,DZ,AU\n", TABLE_BLOCK, "x=0 y=1 z=2 size x=3 size y=4 size z=5 values=6"},
        {"XCentre,YCentre,ZCentre,density\n", TABLE_BLOCK, "x=0 y=1 z=2 values=3"},
        {"x,y,z\n", TABLE_POINT, "x=0 y=1 z=2"},
        {"id,easting,northing,elev,intensity\n", TABLE_POINT, "x=1 y=2 z=3 values=0,4"},
        {"1.5,2.5,3.5,9\n", TABLE_POINT, "x=0 y=1 z=2 values=3"},
        // A public drillhole export's collar and survey headers.
        {"BHID,XCOLLAR,YCOLLAR,ZCOLLAR,LENGTH\n", TABLE_COLLAR, "hole id=0 x=1 y=2 z=3 length=4"},
        {"BHID,AT,AZ,DIP\n", TABLE_SURVEY, "hole id=0 depth=1 azimuth=2 dip=3"},
        {"HOLE_ID,DEPTH_FROM,TO_DEPTH,CU\n", TABLE_INTERVAL, "hole id=0 from=1 to=2 values=3"},
        // Collar coordinates without a hole id are points, not block centres.
        {"XCOLLAR,YCOLLAR,ZCOLLAR,id\n", TABLE_POINT, "x=0 y=1 z=2 values=3"},
        // A soil survey: zinc is a grade, not a z size, since x and y sizes are absent.
        {"sample,x,y,elev,cu,pb,zinc\n", TABLE_POINT, "x=1 y=2 z=3 values=0,4,5,6"},
        {"x,y,z,dx,dy\n", TABLE_POINT, "x=0 y=1 z=2 values=3,4"},
        // A geostatistics export of lattice cells: centre names, no sizes; zinc a value.
        {"IJK,IX,IY,IZ,XC,YC,ZC,zinc\n", TABLE_BLOCK, "x=4 y=5 z=6 values=0,1,2,3,7"},
    };
    for (const auto &c : cases) {
        table_columns columns;
        load_error e;
        ASSERT_TRUE(recognise_text(c.header, table_options(), &columns, &e))
            << c.header << format_load_error(e);
        EXPECT_EQ(columns.kind, c.kind) << c.header;
        EXPECT_EQ(describe(columns), c.columns) << c.header;
    }
}

TEST(TableKindRecognition, OverridesAndForcedKinds) {
    table_columns columns;
    load_error e;
    // Names no alias knows, given on the command line.
    table_options options;
    options.column[ROLE_HOLE] = "Drill Code";
    options.column[ROLE_X] = "E_mine";
    options.column[ROLE_Y] = "n_mine";
    options.column[ROLE_Z] = "lvl";
    ASSERT_TRUE(recognise_text("drill code,e_mine,n_mine,lvl\n", options, &columns, &e))
        << format_load_error(e);
    EXPECT_EQ(columns.kind, TABLE_COLLAR);
    EXPECT_EQ(columns.column[ROLE_HOLE], 0);

    // An override takes its column before an alias of another role can.
    table_options depth_as_z;
    depth_as_z.column[ROLE_Z] = "depth";
    ASSERT_TRUE(recognise_text("x,y,depth,z_old\n", depth_as_z, &columns, &e));
    EXPECT_EQ(columns.kind, TABLE_POINT);
    EXPECT_EQ(columns.column[ROLE_Z], 2);
    EXPECT_EQ(columns.values, std::vector<int>{3});

    // An override for a role this kind does not read is no fault.
    table_options survey_names;
    survey_names.column[ROLE_AZIMUTH] = "heading";
    ASSERT_TRUE(recognise_text("x,y,z\n", survey_names, &columns, &e)) << format_load_error(e);

    // A point file forced to be a block model.
    table_options block;
    block.kind = TABLE_BLOCK;
    ASSERT_TRUE(recognise_text("x,y,z,v\n", block, &columns, &e));
    EXPECT_EQ(columns.kind, TABLE_BLOCK);
}

TEST(TableKindRecognition, HeadersThatSayTooLittle) {
    struct {
        const char *header;
        table_kind kind;
        const char *option_column; // for ROLE_X, when not null
        const char *error;
    } cases[] = {
        {"name,colour\n", TABLE_UNKNOWN, nullptr,
         "h.csv:1:1: cannot tell the kind of table: no hole id column (holeid, hole_id, bhid, "
         "hole) for drillholes, and no x (x, east, easting, xc, xcentre), y (y, north, northing, "
         "yc, ycentre), z (z, elev, elevation, rl, zc, zcentre) for points or blocks"},
        {"x,y,value\n", TABLE_UNKNOWN, nullptr,
         "h.csv:1:1: cannot tell the kind of table: no hole id column (holeid, hole_id, bhid, "
         "hole) for drillholes, and no z (z, elev, elevation, rl, zc, zcentre) for points or "
         "blocks"},
        {"holeid,x,y,dip\n", TABLE_UNKNOWN, nullptr,
         "h.csv:1:1: cannot tell the kind of table: it has a hole id, but a collar table also "
         "needs z, a survey table depth, azimuth, an interval table from, to"},
        {"holeid,from,au\n", TABLE_INTERVAL, nullptr,
         "h.csv:1:1: an interval table needs a to column (looked for to, depth_to, mto)"},
        {"x,y,z,dx,dy\n", TABLE_BLOCK, nullptr,
         "h.csv:1:1: a block table with sizes needs a size z column (looked for zinc, dz, "
         "size_z); it took \"dx\" as the size x, \"dy\" as the size y: name the sizes' "
         "columns, or read the file as points"},
        {"east,north,z\n", TABLE_UNKNOWN, "easting",
         "h.csv:1:1: no column named \"easting\" for the x"},
        {"1,2,3\n", TABLE_COLLAR, nullptr,
         "h.csv:1:1: no header row; a collar table needs named columns"},
        {"1,2\n", TABLE_UNKNOWN, nullptr,
         "h.csv:1:1: no header row and fewer than 3 columns; a point table needs x, y, z"},
    };
    for (const auto &c : cases) {
        table_options options;
        options.kind = c.kind;
        if (c.option_column) options.column[ROLE_X] = c.option_column;
        table_columns columns;
        load_error e;
        EXPECT_FALSE(recognise_text(c.header, options, &columns, &e)) << c.header;
        EXPECT_EQ(format_load_error(e), c.error);
    }
}

TEST(TableKindRecognition, XAndYWithoutZStandAtAGivenHeight) {
    table_columns columns;
    load_error e;
    EXPECT_FALSE(recognise_text("x,y,zn\n", table_options(), &columns, &e));
    table_options flat;
    flat.fixed_z_set = true;
    flat.fixed_z = 250;
    ASSERT_TRUE(recognise_text("x,y,zn\n", flat, &columns, &e)) << format_load_error(e);
    EXPECT_EQ(columns.kind, TABLE_POINT);
    EXPECT_EQ(describe(columns), "x=0 y=1 values=2");
    // A table that has its z keeps it.
    ASSERT_TRUE(recognise_text("x,y,z,zn\n", flat, &columns, &e));
    EXPECT_EQ(describe(columns), "x=0 y=1 z=2 values=3");
    // A hole id still makes drillholes, which need their z.
    EXPECT_FALSE(recognise_text("holeid,x,y\n", flat, &columns, &e));
}

TEST_F(TableKind, FileKindFromTheFirstRowOnly) {
    table_kind kind = TABLE_UNKNOWN;
    load_error e;
    // Only the first row is read, so the broken row below it does not matter here.
    const std::string path =
        write("s.csv", "\n\"Hole\nID\",depth,azimuth,dip\nDH1,0,90\nDH1,x,y,z,w\n");
    ASSERT_TRUE(table_file_kind(path.c_str(), table_options(), &kind, &e)) << format_load_error(e);
    EXPECT_EQ(kind, TABLE_SURVEY); // "Hole\nID" folds to holeid
    const std::string xyz = write("p.xyz", "# header comment, with a comma\n1 2 3 4\n");
    ASSERT_TRUE(table_file_kind(xyz.c_str(), table_options(), &kind, &e)) << format_load_error(e);
    EXPECT_EQ(kind, TABLE_POINT);
    EXPECT_FALSE(table_file_kind((folder + "/absent.csv").c_str(), table_options(), &kind, &e));
    EXPECT_EQ(short_error(e), "absent.csv:1:1: cannot open: No such file or directory");
}

} // namespace
