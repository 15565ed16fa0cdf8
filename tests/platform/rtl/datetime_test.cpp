#include "platform/rtl/datetime.h"

#include <gtest/gtest.h>

#include "platform/rtl/errors.h"

namespace {

class PinnedClock : public ::testing::Test {
  protected:
    void TearDown() override { rtl::SetClockForTesting(std::nullopt); }
};

struct DayCase {
    int y, m, d;
    double days;
};

TEST(EncodeDate, DayNumbersRoundTrip) {
    const DayCase cases[] = {
        {1899, 12, 30, 0},     {1899, 12, 31, 1},   {1899, 12, 29, -1},      {1900, 1, 1, 2},
        {1900, 2, 28, 60},     {1900, 3, 1, 61},  // 1900 is no leap year
        {2000, 2, 29, 36585},  {2000, 3, 1, 36586}, {2001, 1, 1, 36892},     {2004, 2, 29, 38046},
        {2004, 12, 31, 38352}, {1, 1, 1, -693593},  {9999, 12, 31, 2958465}, {1970, 1, 1, 25569},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(rtl::DecodeDate(c.days), (rtl::YMD{c.y, c.m, c.d})) << c.days;
        EXPECT_EQ(rtl::DecodeDate(c.days + 0.75), (rtl::YMD{c.y, c.m, c.d})) << c.days;
    }
}

TEST(EncodeDate, EveryDayOfTheRangeRoundTrips) {
    const int32_t first = rtl::DayNumber(rtl::EncodeDate(1, 1, 1));
    const int32_t last = rtl::DayNumber(rtl::EncodeDate(9999, 12, 31));
    rtl::YMD prev = rtl::DecodeDate(first);
    for (int32_t day = first + 1; day <= last; ++day) {
        const rtl::YMD d = rtl::DecodeDate(day);
        ASSERT_EQ(rtl::EncodeDate(d.year, d.month, d.day), day);
        const bool nextDay = d.day == prev.day + 1 && d.month == prev.month && d.year == prev.year;
        const bool nextMonth =
            d.day == 1 && prev.day == rtl::DaysInMonth(prev.year, prev.month) &&
            (d.month == prev.month + 1 || (d.month == 1 && prev.month == 12 && d.year == prev.year + 1));
        ASSERT_TRUE(nextDay || nextMonth) << day;
        prev = d;
    }
}

TEST(EncodeDate, RefusesImpossibleDates) {
    const int bad[][3] = {{2001, 2, 29}, {1900, 2, 29}, {2001, 4, 31}, {2001, 13, 1},
                          {2001, 0, 1},  {2001, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& b : bad)
        EXPECT_THROW(rtl::EncodeDate(b[0], b[1], b[2]), rtl::EConvertError) << b[0] << b[1] << b[2];
    EXPECT_TRUE(rtl::IsLeapYear(2000));
    EXPECT_TRUE(rtl::IsLeapYear(2004));
    EXPECT_FALSE(rtl::IsLeapYear(1900));
    EXPECT_FALSE(rtl::IsLeapYear(2001));
}

TEST(EncodeTime, FractionsOfADay) {
    EXPECT_EQ(rtl::EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(rtl::EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_EQ(rtl::EncodeTime(0, 0, 0, 0), 0.0);
    int h, m, s, ms;
    rtl::DecodeTime(rtl::EncodeDate(2001, 3, 4) + rtl::EncodeTime(23, 59, 59, 999), h, m, s, ms);
    EXPECT_EQ((std::array{h, m, s, ms}), (std::array{23, 59, 59, 999}));
    rtl::DecodeTime(0.9999999999, h, m, s, ms);  // rounds to the day's last millisecond, not to 24:00
    EXPECT_EQ((std::array{h, m, s, ms}), (std::array{23, 59, 59, 999}));
    rtl::DecodeTime(-0.25, h, m, s, ms);  // before the origin the time is measured up from the floor day
    EXPECT_EQ((std::array{h, m, s, ms}), (std::array{18, 0, 0, 0}));
    EXPECT_EQ(rtl::DecodeDate(-0.25), (rtl::YMD{1899, 12, 29}));
    EXPECT_THROW(rtl::EncodeTime(24, 0, 0, 0), rtl::EConvertError);
    EXPECT_THROW(rtl::EncodeTime(0, 60, 0, 0), rtl::EConvertError);
    EXPECT_THROW(rtl::EncodeTime(0, 0, 0, 1000), rtl::EConvertError);
}

struct TextCase {
    double dt;
    const char* date;
    const char* time;
    const char* both;
};

TEST(DateToStr, ShortDateAndLongTime) {
    const TextCase cases[] = {
        {rtl::EncodeDate(2001, 12, 17), "17.12.01", "00:00:00", "17.12.01"},
        {rtl::EncodeDate(2001, 12, 17) + rtl::EncodeTime(9, 5, 3, 0), "17.12.01", "09:05:03",
         "17.12.01 09:05:03"},
        {rtl::EncodeDate(1997, 2, 3) + rtl::EncodeTime(23, 59, 59, 400), "03.02.97", "23:59:59",
         "03.02.97 23:59:59"},
        {rtl::EncodeDate(2000, 1, 1) + rtl::EncodeTime(0, 0, 0, 1), "01.01.00", "00:00:00",
         "01.01.00 00:00:00"},
        {0, "30.12.99", "00:00:00", "30.12.99"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::DateToStr(c.dt), c.date) << c.dt;
        EXPECT_EQ(rtl::TimeToStr(c.dt), c.time) << c.dt;
        EXPECT_EQ(rtl::DateTimeToStr(c.dt), c.both) << c.dt;
        EXPECT_EQ(rtl::DateTimeToStr(c.dt).substr(0, 8), c.date) << c.dt;
    }
}

struct ParseCase {
    const char* text;
    int pivot;
    int y, m, d;
};

TEST(TryStrToDate, FormsAndTheTwoDigitYearWindow) {
    const ParseCase cases[] = {
        {"17.12.01", 2026, 2001, 12, 17},   {"7.2.01", 2026, 2001, 2, 7},
        {"07.02.2001", 2026, 2001, 2, 7},   {"7-2-2001", 2026, 2001, 2, 7},
        {"7/2/97", 2026, 1997, 2, 7},       {" 1.1.05 ", 2026, 2005, 1, 1},
        {"29.02.00", 2026, 2000, 2, 29},    {"29.2.2004", 2026, 2004, 2, 29},
        {"01.01.76", 2026, 1976, 1, 1},     {"01.01.75", 2026, 2075, 1, 1},
        {"01.01.97", 2001, 1997, 1, 1},     {"01.01.50", 2001, 2050, 1, 1},
        {"01.01.51", 2001, 1951, 1, 1},     {"01.01.03", 1997, 2003, 1, 1},
        {"31.12.9999", 2026, 9999, 12, 31},
    };
    for (const auto& c : cases) {
        const auto d = rtl::TryStrToDate(c.text, c.pivot);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(*d, rtl::EncodeDate(c.y, c.m, c.d)) << c.text;
    }
}

TEST(TryStrToDate, RefusesWhatIsNoDate) {
    const char* refused[] = {"",         "31.02.01", "29.02.01", "29.2.1900", "32.1.01",   "1.13.01",
                             "0.1.01",   "1.0.01",   "1.1.1",    "1.1.001",   "1.1.20011", "123.1.01",
                             "1.123.01", "1.1",      "1.1.01.",  "1-1.01",    "a.b.cc",    "17.12.01 10:00",
                             "+1.1.01",  "1..01",    "1.1.0000"};
    for (const char* t : refused) EXPECT_FALSE(rtl::TryStrToDate(t, 2001).has_value()) << t;
}

TEST_F(PinnedClock, StrToDateUsesTheCurrentYearAndNamesTheText) {
    rtl::SetClockForTesting(rtl::EncodeDate(2001, 6, 1) + 0.5);
    EXPECT_EQ(rtl::StrToDate("1.1.97"), rtl::EncodeDate(1997, 1, 1));
    EXPECT_EQ(rtl::StrToDate("1.1.50"), rtl::EncodeDate(2050, 1, 1));
    EXPECT_EQ(rtl::StrToDate("1.1.51"), rtl::EncodeDate(1951, 1, 1));
    try {
        rtl::StrToDate("31.02.01");
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "«31.02.01» er ikke en gyldig dato.");
    }
}

TEST_F(PinnedClock, DateAndNowFollowThePinnedClock) {
    const double moment = rtl::EncodeDate(2001, 12, 17) + rtl::EncodeTime(14, 30, 0, 0);
    rtl::SetClockForTesting(moment);
    EXPECT_EQ(rtl::Now(), moment);
    EXPECT_EQ(rtl::Date(), rtl::EncodeDate(2001, 12, 17));
    EXPECT_EQ(rtl::DateTimeToStr(rtl::Now() - 3).substr(0, 8), "14.12.01");
    rtl::SetClockForTesting(std::nullopt);
    const double now = rtl::Now();
    EXPECT_GT(now, rtl::EncodeDate(2020, 1, 1));
    EXPECT_EQ(rtl::Date(), static_cast<double>(rtl::DayNumber(now)));
}

TEST(WeekOfTheYear, IsoWeeks) {
    const int cases[][4] = {{2001, 1, 1, 1}, {2001, 12, 31, 1}, {2004, 12, 31, 53}, {2005, 1, 2, 53},
                            {2005, 1, 3, 1}, {1997, 2, 14, 7},  {2000, 1, 2, 52},   {2026, 12, 18, 51}};
    for (const auto& c : cases)
        EXPECT_EQ(rtl::WeekOfTheYear(rtl::EncodeDate(c[0], c[1], c[2])), c[3])
            << c[0] << "-" << c[1] << "-" << c[2];
    EXPECT_EQ(rtl::DayOfTheWeek(rtl::EncodeDate(2001, 12, 17)), 1);  // a Monday
    EXPECT_EQ(rtl::DayOfTheWeek(0), 6);                              // 30.12.1899 was a Saturday
}

TEST(DayNumber, FloorsAndSaturates) {
    EXPECT_EQ(rtl::DayNumber(36892.75), 36892);
    EXPECT_EQ(rtl::DayNumber(-0.25), -1);
    EXPECT_EQ(rtl::DayNumber(-1.0), -1);
    EXPECT_EQ(rtl::DayNumber(1e300), INT32_MAX);
    EXPECT_EQ(rtl::DayNumber(-1e300), INT32_MIN);
}

}  // namespace
