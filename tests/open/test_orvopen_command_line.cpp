// orvopen as a process, without a viewer: --help and --version answer at once, a bad
// command line is refused with status 2 and the usage, and every kind of bad input is
// refused with status 1 and one line naming the file, line and column, before any
// viewer is started.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/tool_process.h"
#include "tools/open/open_keys.h"

namespace {

struct outcome {
    int status;
    std::string out, err;
};

// Runs orvopen with the arguments in folder, with no X display, and collects it all.
outcome run(const std::vector<std::string> &args, const std::string &folder = "/tmp") {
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
        // NOTE: no display: a run that wrongly went on to start the viewer could not
        // show a window, and would not pass for a refusal.
        unsetenv("DISPLAY");
        exec_tool(ORVOPEN_BINARY, args);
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

TEST(OrvopenCommandLine, HelpAndVersionAnswerAtOnce) {
    outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: orvopen [OPTION]... FILE...\n", 0), 0u);
    EXPECT_NE(help.out.find("-o, --output FILE.png"), std::string::npos);
    // The window's keys, from the one table the window answers by.
    EXPECT_NE(help.out.find(open_key_help()), std::string::npos);
    EXPECT_NE(help.out.find("  ]     section one block size forward\n"), std::string::npos);
    EXPECT_EQ(help.err, "");
    outcome version = run({"--version", "no-such-file.csv"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "orvopen 2.7.3\n");
}

TEST(OrvopenCommandLine, ABadCommandLineIsRefusedWithTheUsage) {
    struct {
        std::vector<std::string> args;
        const char *first_line;
    } cases[] = {
        {{"--bogus", "a.obj"}, "orvopen: unknown option '--bogus'"},
        {{"-x", "a.obj"}, "orvopen: unknown option '-x'"},
        {{"a.obj", "--cutoff"}, "orvopen: option '--cutoff' needs a value"},
        {{"--cutoff=high", "a.obj"}, "orvopen: option '--cutoff' wants a number, not 'high'"},
        {{"--up", "x", "a.obj"}, "orvopen: option '--up' wants y or z, not 'x'"},
        {{"--size", "10x10", "a.obj"},
         "orvopen: option '--size' wants WxH from 16x16 to 8192x8192, not '10x10'"},
        {{"--zoom=0", "a.obj"},
         "orvopen: option '--zoom' wants a number from 0.01 to 100, not '0'"},
        {{"--dip", "91", "a.obj"},
         "orvopen: option '--dip' wants a number from -90 to 90, not '91'"},
        {{"--azimuth=east", "a.obj"}, "orvopen: option '--azimuth' wants a number, not 'east'"},
        {{"--column", "colour=AU", "a.csv"},
         "orvopen: option '--column' wants ROLE=NAME with a ROLE from the list, not 'colour=AU'"},
        {{"--watch=yes", "a.obj"}, "orvopen: option '--watch' takes no value"},
        {{"--stride", "0", "dem.tif"},
         "orvopen: option '--stride' wants a number from 1 to 100000, not '0'"},
        {{"--stride=2.5", "dem.tif"},
         "orvopen: option '--stride' wants a whole number from 1 to 100000, not '2.5'"},
        {{}, "orvopen: no file to open"},
    };
    for (const auto &c : cases) {
        outcome o = run(c.args);
        SCOPED_TRACE(c.first_line);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.first_line);
        EXPECT_NE(o.err.find("Usage: orvopen"), std::string::npos);
        EXPECT_EQ(o.out, "");
    }
}

TEST(OrvopenCommandLine, BadInputIsRefusedWithItsFileLineAndColumn) {
    write_test_file("collars.csv", "HOLEID,EAST,NORTH,RL,DEPTH\nA,512000,7000000,300,100\n");
    write_test_file("fields.csv", "HOLEID,EAST,NORTH,RL\nA,1,2,3\nB,4,5\n");
    write_test_file("word.csv", "HOLEID,EAST,NORTH,RL\nA,1,2,3\nB,4,five,6\n");
    write_test_file("orphan.csv", "HOLEID,DEPTH,AZIMUTH,DIP\nA,0,10,-60\nZ,0,10,-60\n");
    write_test_file("reversed.csv", "HOLEID,FROM,TO,AU\nA,0,5,1\nA,9,7,2\n");
    write_test_file("hole.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n");
    write_test_file("empty.xyz", "");
    write_test_file("pit.fbx", "not read\n");
    write_test_file("good.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    write_test_file("blocks.csv", "XC,YC,ZC,XINC,YINC,ZINC,AU,CU\n5,5,5,10,10,10,1.5,0.2\n");
    write_test_file("samples.csv", "X,Y,Z,AU\n1,2,3,0.5\n");
    // Drawings refused at their place, beside a good surface: nothing is shown.
    write_test_file("pit.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nPIT\n 10\n1O\n");
    write_test_file("pit.str", "pit,,,\n0, 0, 0, 0, 0, 0, 0\n1, 7000000, 512000, 300\n");
    write_test_file("samples.vs", "GOCAD VSet 1\nPROPERTIES au cu\nPVRTX 1 0 0 0 1 2\nEND\n");
    write_test_file("model.ts", "GOCAD TSurf 1\nVRTX 1 0 0 0\nTRGL 1 1 2\nEND\n");
    write_test_file("assays.csv", "HOLEID,FROM,TO,AU,CU\nA,0,5,1,0.1\n");
    struct {
        std::vector<std::string> args;
        const char *error;
    } cases[] = {
        {{"fields.csv"}, "fields.csv:3:6: row has 3 fields, the header has 4"},
        {{"word.csv"}, "word.csv:3:5: column NORTH: \"five\" is not a number"},
        {{"collars.csv", "orphan.csv"},
         "orphan.csv:3:1: survey row for hole \"Z\", which has no collar"},
        {{"collars.csv", "reversed.csv"}, "reversed.csv:3:3: from 9 is past to 7"},
        {{"good.obj", "hole.obj"},
         "hole.obj:4:7: face corner \"4\" names vertex 4, but the file has 3 vertices"},
        {{"good.obj", "pit.fbx"},
         "pit.fbx:1:1: unknown extension \".fbx\": surfaces are read from .obj, .ply, .stl, .off "
         "and .dxf files, elevation grids from .tif, .tiff, .asc, .grd, .dem, .hgt, .img, .bil "
         "and .vrt files, point clouds from .las and .laz files, mining models from .omf files, "
         "strings and surfaces from .str, .dtm, .ts, .pl and .vs files, "
         "tables from .csv, .txt, .tsv, .dat, .xyz and .pts files (or name the kind with "
         "--collar, --points, ...)"},
        {{"absent.obj"}, "absent.obj:1:1: cannot read: No such file or directory"},
        {{"good.obj", "pit.dxf"}, "pit.dxf:10:1: coordinate \"1O\" is not a finite number"},
        {{"good.obj", "pit.str"},
         "pit.str:4:1: the file ends without its end record (0, 0, 0, 0, END)"},
        {{"good.obj", "model.ts"},
         "model.ts:3:10: TRGL names vertex \"2\", which the object does not have"},
        {{"empty.xyz"}, "empty.xyz:1:1: file is empty"},
        {{"orphan.csv"},
         "orphan.csv:1:1: a survey or interval table needs a collar table (hole id, x, y, z) on "
         "the command line too"},
        {{"--cutoff", "1", "--blocks", "good.obj"}, nullptr},
        // A value column that the table does not have is named, not swapped for another.
        {{"--value", "ZN", "--cutoff", "1", "blocks.csv"},
         "blocks.csv:1:1: no value column \"ZN\" (value columns: AU, CU)"},
        {{"--value=ag", "samples.vs"},
         "samples.vs:1:1: no value column \"ag\" (value columns: au, cu)"},
        {{"--value=ag", "samples.csv"},
         "samples.csv:1:1: no value column \"ag\" (value columns: AU)"},
        {{"--value", "ZN", "collars.csv", "assays.csv"},
         "assays.csv:1:1: no value column \"ZN\" (value columns: AU, CU)"},
    };
    for (const auto &c : cases) {
        outcome o = run(c.args, test_folder());
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(o.status, 1) << o.err;
        if (c.error) {
            EXPECT_EQ(o.err, std::string(c.error) + "\n");
        } else {
            // A surface named as a block table is refused by the table reader.
            EXPECT_EQ(o.err.rfind("good.obj:", 0), 0u) << o.err;
        }
        EXPECT_EQ(o.out, "");
    }
}

// A scene with nothing left to draw is said at once and why, with no viewer started: a
// picture would wait for a paint that never comes, and a window would stay empty.
TEST(OrvopenCommandLine, ASceneLeftEmptyIsSaidAtOnce) {
    write_test_file("grades.csv", "XC,YC,ZC,XINC,YINC,ZINC,AU\n5,5,5,10,10,10,1.5\n"
                                  "15,5,5,10,10,10,2.5\n25,5,5,10,10,10,NA\n");
    const char *cut = "orvopen: grades.csv: --cutoff 3 leaves none of its 3 cells (the highest "
                      "AU is 2.5)\n";
    const char *empty = "orvopen: nothing is left to draw: the files hold no surface, hole, cell "
                        "or point at or above the --cutoff\n";
    struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--cutoff", "3", "grades.csv", "--output", "x.png"}, std::string(cut) + empty},
        {{"--cutoff", "3", "grades.csv"}, std::string(cut) + empty},
    };
    for (const auto &c : cases) {
        outcome o = run(c.args, test_folder());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.error);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(access((test_folder() + "/x.png").c_str(), F_OK), 0);
    }
}

// Tables as common exports write them, refused before: a public drillhole export's
// collar and survey names (its dips positive downward, which is pointed out), a lattice
// of cell centres without sizes (sized from the lattice, which is said), a soil survey
// whose zinc is a grade, and one of x and y alone shown at --z.
TEST(OrvopenCommandLine, CommonExportsOpenAndWhatWasTakenForThemIsSaid) {
    write_test_file("export_collar.csv", "BHID,XCOLLAR,YCOLLAR,ZCOLLAR,LENGTH\n"
                                         "S1,1000,2000,300,50\nS2,1040,2000,298,40\n");
    write_test_file("export_survey.csv", "BHID,AT,AZ,DIP\nS1,0,90,60\nS1,50,90,62\nS2,0,0,90\n");
    write_test_file("export_assay.csv", "BHID,FROM,TO,CU\nS1,0,10,0.8\nS2,5,15,1.2\n");
    write_test_file("export_cells.csv", "IJK,IX,IY,IZ,XC,YC,ZC,zinc\n"
                                        "0,0,0,0,1005,2002.5,280,1.5\n"
                                        "1,1,0,0,1015,2002.5,280,2.5\n"
                                        "2,0,1,0,1005,2007.5,280,3\n");
    write_test_file("soil.csv", "sample,x,y,elev,cu,pb,zinc\n"
                                "A1,1000,1990,301,12,30,85\nA2,1020,1990,300,15,28,410\n");
    write_test_file("soil_xy.csv", "sample,x,y,zn\nB1,1000,1980,85\nB2,1020,1980,410\n");
    const std::string png = test_folder() + "/exports.png";
    outcome o = run({"--output", png, "--quiet", "--size", "160x120", "export_collar.csv",
                     "export_survey.csv", "export_assay.csv", "export_cells.csv", "soil.csv"},
                    test_folder());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, png + "\n");
    EXPECT_EQ(o.err, "orvopen: export_cells.csv: no size columns: cells sized 10 x 5 x 5 from the "
                     "spacing of their centres\n"
                     "orvopen: export_survey.csv: every dip is above 0, so every hole rises from "
                     "its collar; if these holes go down, --dip-down-positive may be meant\n");
    o = run({"--output", png, "--quiet", "--size", "160x120", "--dip-down-positive",
             "export_collar.csv", "export_survey.csv"},
            test_folder());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");

    o = run({"soil_xy.csv"}, test_folder());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("soil_xy.csv:1:1: cannot tell the kind of table"), std::string::npos)
        << o.err;
    o = run({"--output", png, "--quiet", "--size", "160x120", "--z", "300", "--bands", "100,200",
             "soil_xy.csv"},
            test_folder());
    ASSERT_EQ(o.status, 0) << o.err;
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--bands", "200,100", "soil_xy.csv"},
          std::vector<std::string>{"--bands", "100,x", "soil_xy.csv"},
          std::vector<std::string>{"--bands", "100", "--ramp", "log", "soil_xy.csv"}}) {
        o = run(bad, test_folder());
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("--bands"), std::string::npos) << o.err;
    }
    unlink(png.c_str());
}

TEST(OrvopenCommandLine, APictureThatCannotBeWrittenIsRefusedBeforeAnythingStarts) {
    write_test_file("good.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    outcome o = run({"--output", "/no-such-folder/x.png", "good.obj"}, test_folder());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind("orvopen: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("/no-such-folder"), std::string::npos) << o.err;
}

TEST(OrvopenCommandLine, WithoutADisplayTheViewersStatusIsPassedOnWithAHint) {
    write_test_file("window.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    outcome o = run({"window.obj"}, test_folder());
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("orvopen: the viewer ended with status 2 (no window: is there a display? "
                         "--output FILE.png needs none)\n"),
              std::string::npos)
        << o.err;
}

// The size asked for, or the 800x600 every tool opens by default.
TEST(OrvopenCommandLine, WithoutADisplayAPictureIsTakenOnAPrivateXServer) {
    write_test_file("picture.obj", "v 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nf 1 2 3 4\n");
    std::string png = test_folder() + "/picture.png";
    const struct {
        std::vector<std::string> size_args;
        int width, height;
    } cases[] = {{{"--size", "320x240"}, 320, 240}, {{}, 800, 600}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<std::string> args = {"--output", png, "--quiet", "picture.obj"};
        args.insert(args.begin(), c.size_args.begin(), c.size_args.end());
        outcome o = run(args, test_folder());
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, png + "\n"); // the picture's path, once it is written
        FILE *f = std::fopen(png.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        unsigned char head[24] = {};
        EXPECT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
        std::fclose(f);
        // The PNG signature, then the header chunk with the width and height.
        EXPECT_EQ(std::memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_EQ(std::memcmp(head + 12, "IHDR", 4), 0);
        EXPECT_EQ((head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]), c.width);
        EXPECT_EQ((head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]), c.height);
        unlink(png.c_str());
    }
}

// An azimuth many turns round is the view of what is left of the last turn, to the byte,
// however large it is (a picture, not an empty window).
TEST(OrvopenCommandLine, AnAzimuthOfManyTurnsIsTheViewOfItsLastTurn) {
    write_test_file("turned.obj", "v 0 0 0\nv 100 0 0\nv 100 30 10\nv 0 100 0\nf 1 2 3 4\n");
    for (double azimuth : {390.0, -1e6 - 30, 1e300}) {
        char given[64], left[64];
        std::snprintf(given, sizeof given, "%.17g", azimuth);
        std::snprintf(left, sizeof left, "%.17g", std::fmod(azimuth, 360.0));
        SCOPED_TRACE(given);
        std::string pictures[2];
        for (int k = 0; k < 2; k++) {
            std::string png = test_folder() + "/turned.png";
            outcome o = run({"--output", png, "--size", "64x48", "--quiet",
                             std::string("--azimuth=") + (k == 0 ? given : left), "turned.obj"},
                            test_folder());
            ASSERT_EQ(o.status, 0) << o.err;
            std::ifstream in(png, std::ios::binary);
            pictures[k].assign(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }
        EXPECT_GT(pictures[0].size(), 8u);
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}

} // namespace
