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
    EXPECT_EQ(m.value_names, (std::vector<std::string>{"AU", "density"}));
    EXPECT_EQ(m.text_names, std::vector<std::string>{"ROCK"});
    ASSERT_EQ(m.texts.size(), 4u);
    EXPECT_EQ(m.texts[2], "fr");
    EXPECT_EQ(m.cells[2].x, 500025);
    EXPECT_EQ(m.cells[2].z, 302.5);
    EXPECT_EQ(m.cells[2].dz, 5);
    EXPECT_TRUE(std::isnan(m.values[2 * 2]));
    EXPECT_EQ(m.values[3 * 2 + 1], 2.8);

    const int au = find_block_value(m, "au");
    ASSERT_EQ(au, 0);
    EXPECT_EQ(find_block_value(m, "rock"), -1);
    block_model_cutoff(&m, static_cast<size_t>(au), 0.4);
    // At or above 0.4: the first two; the missing value and 0.39999 go.
    ASSERT_EQ(m.cells.size(), 2u);
    EXPECT_EQ(m.cells[1].x, 500015);
    ASSERT_EQ(m.values.size(), 4u);
    EXPECT_EQ(m.values[1 * 2 + 0], 0.4);
    EXPECT_EQ(m.values[1 * 2 + 1], 2.7);
    EXPECT_EQ(m.texts, (std::vector<std::string>{"ox", "fr"})) << "the texts follow the cells";
    block_model_cutoff(&m, 0, 5);
    EXPECT_TRUE(m.cells.empty());
    EXPECT_TRUE(m.values.empty());
}

TEST_F(BlockModel, OneSizeForAllCells) {
    const std::string path = write("b.csv", "x,y,z,grade\n10,20,30,1\n12,20,30,2\n");
    table_options options;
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

} // namespace
