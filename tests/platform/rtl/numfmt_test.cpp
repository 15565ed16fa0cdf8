#include "platform/rtl/numfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/errors.h"

namespace {

struct RoundCase {
    double in;
    double out;
};

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
    const RoundCase cases[] = {
        {12.5, 12},
        {13.5, 14},
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, -0},
        {-1.5, -2},
        {-2.5, -2},
        {12.4999, 12},
        {12.5001, 13},
        {-12.6, -13},
        {0, 0},
        {1e300, 1e300},
        {4503599627370495.5, 4503599627370496},
        {0.49999999999999994, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::RoundHalfEven(c.in), c.out) << c.in;
}

TEST(RoundToInt32, RoundsAndRefusesWhatDoesNotFit) {
    EXPECT_EQ(rtl::RoundToInt32(12.5), 12);
    EXPECT_EQ(rtl::RoundToInt32(-13.5), -14);
    EXPECT_EQ(rtl::RoundToInt32(2147483647.4), 2147483647);
    EXPECT_EQ(rtl::RoundToInt32(-2147483648.5), -2147483648);  // tie goes to the even one, which fits
    EXPECT_THROW(rtl::RoundToInt32(2147483647.5), rtl::EConvertError);
    EXPECT_THROW(rtl::RoundToInt32(-2147483649.0), rtl::EConvertError);
    EXPECT_THROW(rtl::RoundToInt32(1e20), rtl::EConvertError);
    EXPECT_THROW(rtl::RoundToInt32(std::nan("")), rtl::EConvertError);
}

struct TextCase {
    double in;
    const char* out;
};

TEST(FloatToStr, GeneralNumberForm) {
    const TextCase cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {123, "123"},
        {-123, "-123"},
        {12.5, "12,5"},
        {-0.25, "-0,25"},
        {0.1, "0,1"},
        {1.0 / 3.0, "0,333333333333333"},
        {2.0 / 3.0, "0,666666666666667"},
        {1234567.89, "1234567,89"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1.5e20, "1,5E20"},
        {-2.5e30, "-2,5E30"},
        {0.0001, "0,0001"},
        {0.00012, "0,00012"},
        {0.00001, "1E-5"},
        {1.5e-7, "1,5E-7"},
        {0.30000000000000004, "0,3"},
        {9999999999999999.0, "1E16"},
        {std::numeric_limits<double>::max(), "1,79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4,94065645841247E-324"},
        {2.2569565034924947e-310, "2,25695650349249E-310"},  // a subnormal's 15 digits, not its shortest
        {1e23, "1E23"},  // the double is 9.99999999999999916e22: rounding carries into a new digit
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::FloatToStr(c.in), c.out) << c.in;
}

struct FormatCase {
    const char* format;
    double in;
    const char* out;
};

TEST(FormatFloat, GridFormats) {
    const FormatCase cases[] = {
        {"##,###", 12345.6, "12 346"},
        {"##,###", 1234.4, "1 234"},
        {"##,###", -1234.6, "-1 235"},
        {"##,###", 1234567, "1 234 567"},
        {"##,###", 999.5, "1 000"},
        {"##,###", 12, "12"},
        {"##,###", 500, "500"},  // no separator before the first digit
        {"##,###", 123456, "123 456"},
        {"##,###", -500, "-500"},
        {"##,###", 0, "0"},
        {"##,###", 0.4, "0"},
        {"##,###", -0.4, "0"},
        {"##,###", 0.5, "1"},
        {"##,###", -0.5, "-1"},
        {"##,###", 2.5, "3"},
        {"##,###", 1e18, "1 000 000 000 000 000 000"},
        {"##.##%", 85.5, "85,5%"},
        {"##.##%", 90, "90%"},
        {"##.##%", 85.555, "85,56%"},
        {"##.##%", 100, "100%"},
        {"##.##%", 85.004, "85%"},
        {"##.##%", 0.5, "0,5%"},
        {"##.##%", 0, "0%"},
        {"##.##%", -3.25, "-3,25%"},
        {"##.##%", 99.999, "100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::FormatFloat(c.format, c.in), c.out) << c.format << " " << c.in;
}

TEST(FormatFloat, RoundsTheExactValueHalfAwayFromZero) {
    const FormatCase cases[] = {
        {"0.00", 0.125, "0,13"},  // exactly a half in binary: away from zero
        {"0.00", -0.125, "-0,13"},
        {"0.00", 1.005, "1,00"},  // the double is 1.00499999999999989...
        {"0.00", 2.675, "2,67"},  // 2.67499999999999982...
        {"0.0", 0.25, "0,3"},
        {"0.0", 0.35, "0,3"},  // 0.34999999999999997...
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"#", 0.5, "1"},
        // Places past the 15th digit show the exact value's digits, not the shortest that reads back.
        {"0.00000000000000000000", 0.1, "0,10000000000000000555"},
        {"##,###", 1e23, "99 999 999 999 999 991 611 392"},
        {"0.0", 9.95, "9,9"},             // 9.9499999999999992...
        {"0.0;(0.00)", -0.15, "(0,15)"},  // the negative section's places decide
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::FormatFloat(c.format, c.in), c.out) << c.format << " " << c.in;
}

TEST(FormatFloat, PlaceholdersSectionsAndLiterals) {
    const FormatCase cases[] = {
        {"#,##0.00", 1234.5, "1 234,50"},
        {"#,##0.00", 0.5, "0,50"},
        {"000", 7, "007"},
        {"0000.0", -12.34, "-0012,3"},
        {"#.###", 1.2, "1,2"},
        {"#", 0, "0"},
        {"##", 0.2, "0"},
        {"0.0#", 1, "1,0"},
        {"0.0#", 1.256, "1,26"},
        {"#,##0 kr", 1500, "1 500 kr"},
        {"\"ca. \"0", 42, "ca. 42"},
        {"'#'0", 5, "#5"},
        {"0;(0)", -5, "(5)"},
        {"0;(0)", 5, "5"},
        {"0;(0);null", 0, "null"},
        {"0;(0);null", -0.2, "null"},
        {"0.0;-0.0;null", 0.04, "null"},
        {"0;;null", -5, "-5"},
        {"Ja;Nei", 1, "Ja"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.00E+00", 0.000123, "1,23E-04"},
        {"0.0E-0", 12345, "1,2E4"},
        {"0.0E+0", 99.99, "1,0E+2"},
        {"0.0E+0", 0, "0,0E+0"},
        {"", 12.5, "12,5"},
        {"\"a;b\"0", 3, "a;b3"},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::FormatFloat(c.format, c.in), c.out) << c.format << " " << c.in;
}

struct ParseCase {
    const char* in;
    double out;
};

TEST(StrToFloat, ReadsWhatUsersType) {
    const ParseCase cases[] = {
        {"0", 0},
        {"12", 12},
        {"-12", -12},
        {"+12", 12},
        {"12,5", 12.5},
        {"12.5", 12.5},
        {",5", 0.5},
        {"5,", 5},
        {" 7 ", 7},
        {"1 234", 1234},
        {"12 345,6", 12345.6},
        {"1 234 567", 1234567},
        {"-1 000.25", -1000.25},
        {"1e3", 1000},
        {"1,5E-7", 1.5e-7},
        {"2E+2", 200},
        {"0,1", 0.1},
        {"1\xC2\xA0"
         "234",
         1234},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::StrToFloat(c.in), c.out) << c.in;
        EXPECT_EQ(rtl::TryStrToFloat(c.in), c.out) << c.in;
    }
}

TEST(StrToFloat, RefusesWithNorwegianMessage) {
    const char* refused[] = {"abc", "",      " ",     "-",        "1,2,3", "1.234,5", "1,234.5",
                             "12a", "1 23",  "12 34", "1234 567", "e5",    "1e",      "1e+",
                             "--1", "1e400", "0x10",  "1 234 56", "inf",   "nan"};
    for (const char* t : refused) {
        EXPECT_FALSE(rtl::TryStrToFloat(t).has_value()) << t;
        EXPECT_THROW(rtl::StrToFloat(t), rtl::EConvertError) << t;
    }
    try {
        rtl::StrToFloat("abc");
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "«abc» er ikke et gyldig tall.");
    }
}

TEST(StrToFloat, RoundTripsTheGeneralForm) {
    const double values[] = {0.1, 12.5, -1234.5678, 1e20, 1.5e-7, 123456789012345, 85.55};
    for (double v : values) EXPECT_EQ(rtl::StrToFloat(rtl::FloatToStr(v)), v) << v;
}

TEST(StrToInt, WholeNumbersOnly) {
    EXPECT_EQ(rtl::StrToInt("123"), 123);
    EXPECT_EQ(rtl::StrToInt(" -45 "), -45);
    EXPECT_EQ(rtl::StrToInt("1 000"), 1000);
    EXPECT_EQ(rtl::StrToInt("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(rtl::StrToInt("-9223372036854775808"), INT64_MIN);
    for (const char* t : {"", "1,5", "1.0", "x", "9223372036854775808", "-9223372036854775809", "1e3", "-"})
        EXPECT_THROW(rtl::StrToInt(t), rtl::EConvertError) << t;
}

}  // namespace
