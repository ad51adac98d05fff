// orvopen on drawings, as a user runs it: the picture it writes (on a private X server)
// read back with libpng. A DXF polyline on a red layer is drawn in red; a Surpac DTM's
// triangles are lit, so its walls and floor come out in different shades.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/support/png_read.h"
#include "tests/support/test_files.h"

namespace {

// Runs orvopen --output on files in the test folder, without a display (so on an X
// server of its own); the picture's pixels, or empty.
std::vector<unsigned char> picture_of(const std::vector<std::string> &files, int *width) {
    std::string png = test_folder() + "/drawing.png";
    std::vector<std::string> args = {ORVOPEN_BINARY, "--output", png,
                                     "--size",       "320x240",  "--quiet"};
    for (const std::string &f : files)
        args.push_back(test_folder() + "/" + f);
    std::string command = "env -u DISPLAY ";
    for (const std::string &a : args)
        command += "'" + a + "' ";
    int status = std::system((command + "> /dev/null 2>&1 </dev/null").c_str());
    std::vector<unsigned char> rgb;
    int height = 0;
    if (status != 0 || !png_read_rgb(png, width, &height, &rgb)) return {};
    return rgb;
}

TEST(OrvopenDrawings, StringsAreDrawnInTheirLayersColourAndFacesLit) {
    write_test_file("red.dxf",
                    "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nPIT\n"
                    " 62\n1\n  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
                    "  0\nLWPOLYLINE\n  8\nPIT\n 90\n4\n 70\n1\n 38\n300\n"
                    " 10\n512000\n 20\n7000000\n 10\n512100\n 20\n7000000\n"
                    " 10\n512100\n 20\n7000100\n 10\n512000\n 20\n7000100\n"
                    "  0\nENDSEC\n  0\nEOF\n");
    write_test_file("pit.str", "pit,26-Dec-26,,\n0, 0, 0, 0, 0, 0, 0\n"
                               "1, 7000000, 512000, 300\n1, 7000000, 512100, 300\n"
                               "1, 7000100, 512100, 300\n1, 7000100, 512000, 300\n0, 0, 0, 0,\n"
                               "2, 7000030, 512030, 260\n2, 7000030, 512070, 260\n"
                               "2, 7000070, 512070, 260\n2, 7000070, 512030, 260\n"
                               "0, 0, 0, 0, END\n");
    write_test_file("pit.dtm",
                    "pit.str,\n0, 0, 0, 0, END\nOBJECT, 1,\n"
                    "1, 1, 2, 5\n2, 2, 6, 5\n3, 2, 3, 6\n4, 3, 7, 6\n5, 3, 4, 7\n"
                    "6, 4, 8, 7\n7, 4, 1, 8\n8, 1, 5, 8\n9, 5, 6, 7\n10, 5, 7, 8\nEND\n");
    int width = 0;
    std::vector<unsigned char> red = picture_of({"red.dxf"}, &width);
    ASSERT_FALSE(red.empty());
    int reds = 0;
    for (size_t k = 0; k + 2 < red.size(); k += 3)
        reds += red[k] > 200 && red[k + 1] < 60 && red[k + 2] < 60;
    EXPECT_GT(reds, 300) << "the square's four sides, in red";

    // The pit in the first file colour (a pale green), one shade per slope: at least
    // three shades of it cover a good many pixels each.
    std::vector<unsigned char> pit = picture_of({"pit.dtm"}, &width);
    ASSERT_FALSE(pit.empty());
    std::map<int, int> shades;
    for (size_t k = 0; k + 2 < pit.size(); k += 3)
        if (pit[k + 1] > pit[k] + 20 && pit[k + 1] > pit[k + 2] + 20) shades[pit[k + 1] / 8]++;
    int large = 0;
    for (const auto &s : shades)
        large += s.second > 500;
    EXPECT_GE(large, 3);
}

} // namespace
