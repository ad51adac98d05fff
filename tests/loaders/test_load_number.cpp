// The text formats' number reader: on every kind of field it takes and refuses exactly
// what the standard reader does, including the edges where a fast reader rounds instead.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "loaders/load_number.h"

namespace {

// What the standard reader makes of the whole text: taken (and its value) or refused.
bool standard(const std::string &text, double *value) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

TEST(LoadNumber, AgreesWithTheStandardReaderOnEveryKindOfField) {
    const char *fields[] = {"0",        "-0",         "1",
                            "-17",      "3.25",       "24000.125",
                            "6.02e23",  "1E-5",       ".5",
                            "5.",       "1e308",      "1.7976931348623157e308",
                            "1e309",    "-1e400",     "2.2250738585072014e-308",
                            "4.9e-324", "1e-400",     "-1e-400",
                            "inf",      "-infinity",  "nan",
                            "0x10",     "+5",         "",
                            "-",        "1.2.3",      "12abc",
                            " 1",       "1 ",         "1e",
                            "e5",       "00012.5000", "123456789012345678901234567890"};
    for (const char *f : fields) {
        std::string text = f;
        double expected = -99, got = -99;
        bool took = standard(text, &expected);
        EXPECT_EQ(load_parse_double(text.data(), text.data() + text.size(), &got), took) << f;
        if (!took) continue;
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << f;
        else
            EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << f << ": " << got;
    }
}

TEST(LoadNumber, ReadsOnlyTheCharactersItIsGiven) {
    const char text[] = "12.5,7";
    double v = 0;
    ASSERT_TRUE(load_parse_double(text, text + 4, &v));
    EXPECT_EQ(v, 12.5);
    EXPECT_FALSE(load_parse_double(text, text + 5, &v));
}

} // namespace
