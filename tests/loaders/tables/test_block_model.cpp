// Block models: centres, sizes per row or one for all, value columns, and the cutoff.
#include <cmath>

#include "loaders/tables/block_model.h"
#include "tests/support/fixture_files.h"

namespace {

using BlockModel = FixtureFiles;

TEST_F(BlockModel, SizesPerRowValuesAndCutoff) {
    const std::string path = write("blocks.csv", "XC,YC,ZC,XINC,YINC,ZINC,AU,ROCK,density\n"
                                                 "500005,7000005,305,10,10,10,1.2,ox,2.6\n"
                                                 "500015,7000005,305,10,10,10,0.4,fr,2.7\n"
                                                 "500025,7000005,302.5,10,10,5,NA,fr,2.7\n"
                                                 "500035,7000005,302.5,10,10,5,0.39999,fr,2.8\n");
    block_model m;
    load_error e;
    ASSERT_TRUE(load_block_model(path.c_str(), table_options(), &m, &e)) << format_load_error(e);
    ASSERT_EQ(m.cells.size(), 4u);
    // AU stays a value column although one of its cells is NA. ROCK becomes a text column, so
    // density is value column 1 even though it is the ninth field of the row.
    EXPECT_EQ(m.value_names, (std::vector<std::string>{"AU", "density"}));
    EXPECT_EQ(m.text_names, std::vector<std::string>{"ROCK"});
    ASSERT_EQ(m.texts.size(), 4u);
    EXPECT_EQ(m.texts[2], "fr");
    EXPECT_EQ(m.cells[2].x, 500025);
    EXPECT_EQ(m.cells[2].z, 302.5);
    EXPECT_EQ(m.cells[2].dz, 5);
    // Values lie row by row, one number per value column, so the index is cell * 2 + column: 2 * 2
    // is AU of the third cell, and 3 * 2 + 1 is density of the fourth.
    EXPECT_TRUE(std::isnan(m.values[2 * 2]));
    EXPECT_EQ(m.values[3 * 2 + 1], 2.8);

    // The lookup ignores case and searches the value columns only, so "rock" gives -1 although a
    // text column has that name. The assertion on au must come before the cast below, because -1
    // as a size_t would be a huge column index.
    const int au = find_block_value(m, "au");
    ASSERT_EQ(au, 0);
    EXPECT_EQ(find_block_value(m, "rock"), -1);
    // The cutoff shrinks the model in place and has to drop the same rows from cells, values and
    // texts, or the shared row index would no longer match. 0.39999 would pass as 0.4 if the
    // grades were rounded to four decimals first.
    block_model_cutoff(&m, static_cast<size_t>(au), 0.4);
    // At or above 0.4: the first two; the missing value and 0.39999 go.
    ASSERT_EQ(m.cells.size(), 2u);
    EXPECT_EQ(m.cells[1].x, 500015);
    ASSERT_EQ(m.values.size(), 4u);
    EXPECT_EQ(m.values[1 * 2 + 0], 0.4);
    EXPECT_EQ(m.values[1 * 2 + 1], 2.7);
    EXPECT_EQ(m.texts, (std::vector<std::string>{"ox", "fr"})) << "the texts follow the cells";
    // The second cut works on the model already cut: the grades left, 1.2 and 0.4, are both below
    // 5, so nothing remains.
    block_model_cutoff(&m, 0, 5);
    EXPECT_TRUE(m.cells.empty());
    EXPECT_TRUE(m.values.empty());
}

// A cell that repeats an earlier one is refused at the later row, naming the first; cells
// that only share a centre (another size) or only a size are not repeats.
TEST_F(BlockModel, ARepeatedCellIsRefusedAtItsRow) {
    struct {
        const char *rows, *error;
    } cases[] = {
        {"5,5,5,10,10,10,1\n15,5,5,10,10,10,2\n5,5,5,10,10,10,3\n",
         ":4:1: this cell repeats the cell of line 2 (the same centre and sizes): a block model "
         "holds each cell once"},
        {"5,5,5,10,10,10,1\n5,5,5,10,10,10,1\n5,5,5,10,10,10,1\n",
         ":3:1: this cell repeats the cell of line 2 (the same centre and sizes): a block model "
         "holds each cell once"},
        {"5,5,5,10,10,10,1\n5,5,5,10,10,5,2\n15,5,5,10,10,10,3\n", ""},
    };
    for (const auto &c : cases) {
        const std::string path =
            write("repeat.csv", std::string("xc,yc,zc,dx,dy,dz,au\n") + c.rows);
        block_model m;
        load_error e;
        const bool ok = load_block_model(path.c_str(), table_options(), &m, &e);
        if (*c.error == '\0') {
            EXPECT_TRUE(ok) << format_load_error(e);
            EXPECT_EQ(m.cells.size(), 3u);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(format_load_error(e), path + c.error);
            // The good rows before the repeat are not handed over either: a refused load leaves
            // the model without cells.
            EXPECT_TRUE(m.cells.empty());
        }
    }
}

TEST_F(BlockModel, OneSizeForAllCells) {
    const std::string path = write("b.csv", "x,y,z,grade\n10,20,30,1\n12,20,30,2\n");
    table_options options;
    // The sizes are in the order x, y, z. The centres differ only in x, by 2, so a dz of 1 can
    // only come from the size given here.
    options.block_size[0] = 2;
    options.block_size[1] = 2;
    options.block_size[2] = 1;
    block_model m;
    load_error e;
    ASSERT_TRUE(load_block_model(path.c_str(), options, &m, &e)) << format_load_error(e);
    ASSERT_EQ(m.cells.size(), 2u);
    EXPECT_EQ(m.cells[1].x, 12);
    EXPECT_EQ(m.cells[1].dx, 2);
    EXPECT_EQ(m.cells[1].dz, 1);
    EXPECT_EQ(m.value_names, std::vector<std::string>{"grade"});
}

TEST_F(BlockModel, CellCentresOnARegularLatticeGiveTheirSizes) {
    // A geostatistics export: lattice indices and centres, no size columns; cells are
    // missing from the lattice (x steps of 10 and 20), z has one layer.
    const std::string path = write("lattice.csv", "IJK,IX,IY,IZ,XC,YC,ZC,zinc\n"
                                                  "0,0,0,0,1005,2002.5,300,1.5\n"
                                                  "1,1,0,0,1015,2002.5,300,2.5\n"
                                                  "3,3,0,0,1035,2002.5,300,0.5\n"
                                                  "4,0,1,0,1005,2007.5,300,3\n");
    block_model m;
    load_error e;
    ASSERT_TRUE(load_block_model(path.c_str(), table_options(), &m, &e)) << format_load_error(e);
    ASSERT_EQ(m.cells.size(), 4u);
    // The x centres 1005, 1015 and 1035 are 10 and 20 apart; the least step, 10, is the size, and
    // the gap of 20 is a whole multiple of it. In y, 2002.5 and 2007.5 give 5.
    EXPECT_EQ(m.cells[2].dx, 10);
    EXPECT_EQ(m.cells[2].dy, 5);
    EXPECT_EQ(m.cells[2].dz, 5); // one layer: the least spacing of the other axes
    EXPECT_EQ(m.note, "no size columns: cells sized 10 x 5 x 5 from the spacing of their centres");
    // The lattice index columns are not used for the sizes; they load as ordinary values, in file
    // order, beside zinc.
    EXPECT_EQ(m.value_names, (std::vector<std::string>{"IJK", "IX", "IY", "IZ", "zinc"}));

    // A size given for all cells wins over the lattice, and is not said.
    table_options given;
    given.block_size[0] = given.block_size[1] = given.block_size[2] = 2;
    // The same model is loaded again, so the note of the first load has to be cleared, not kept.
    ASSERT_TRUE(load_block_model(path.c_str(), given, &m, &e));
    EXPECT_EQ(m.cells[0].dx, 2);
    EXPECT_EQ(m.note, "");
}

TEST_F(BlockModel, CentresOffAnyLatticeAreRefusedSayingWhere) {
    const std::string path = write("scatter.csv", "xc,yc,zc,au\n"
                                                  "0,0,0,1\n"
                                                  "10,0,0,1\n"
                                                  "25,0,0,1\n");
    block_model m;
    load_error e;
    EXPECT_FALSE(load_block_model(path.c_str(), table_options(), &m, &e));
    // The steps in x are 10 and 15, and 15 is no whole multiple of 10. The fault belongs to the
    // table and not to one row, so its place is 1:1.
    EXPECT_EQ(short_error(e),
              "scatter.csv:1:1: no block sizes: no size columns (xinc, dx, size_x and the like) "
              "and no size given for all cells, and the x centres are not on a regular lattice "
              "(10 and 25 are 15 apart, the least step 10)");
    EXPECT_TRUE(m.cells.empty());
}

} // namespace
