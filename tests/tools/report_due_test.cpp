#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "tests/tools/report_fixture.h"
#include "tools/report/due.h"
#include "tools/report/females.h"
#include "tools/report/season.h"

namespace {

using reportfix::day;
using reportfix::dayNo;

db::Value n(double v) {
    return v;
}

// Female 1: third stripping after intervals of 3 and 4 days (and a second record on one of the days);
// female 2: every 3 days, now overdue; female 3: new, one stripping; female 4: finished long ago;
// female 5: stripped only after the reference day.
class DueList : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;
    report::Season season;
    std::vector<report::Female> females;

    void SetUp() override {
        using reportfix::Rec;
        auto strip = [](double mor, db::Value date, bool deleted = false) {
            return Rec{{{"MOR", n(mor)}, {"DATO", date}, {"VOLUM", n(1000)}}, deleted};
        };
        const auto file = reportfix::writeTable(
            tmp / "KESP01.DBF",
            {strip(1, day(2001, 3, 1)), strip(2, day(2001, 2, 26)), strip(1, day(2001, 3, 4)),
             strip(1, day(2001, 3, 4)), strip(2, day(2001, 3, 1)), strip(4, day(2001, 2, 1)),
             strip(2, day(2001, 3, 4)), strip(1, day(2001, 3, 8)), strip(3, day(2001, 3, 10)),
             strip(3, day(2001, 3, 11), true), strip(1, day(2001, 3, 30)), strip(5, day(2001, 3, 30)),
             Rec{{{"MOR", n(6)}}}});
        season = report::readSeason(file);
        females = report::femalesOf(season);
    }
};

TEST_F(DueList, OwnRhythmHatcheryMedianAndUrgency) {
    const report::DueList list = report::dueList(season, females, dayNo(2001, 3, 11));
    // Intervals up to the reference day: 3, 4 (female 1) and 3, 3 (female 2).
    EXPECT_TRUE(list.hatcheryFromData);
    EXPECT_DOUBLE_EQ(list.hatcheryInterval, 3.0);
    ASSERT_EQ(list.females.size(), 3u);

    const report::DueFemale& overdue = list.females[0];
    EXPECT_EQ(overdue.female, 2);
    EXPECT_TRUE(overdue.ownInterval);
    EXPECT_DOUBLE_EQ(overdue.interval, 3.0);
    EXPECT_EQ(overdue.last, dayNo(2001, 3, 4));
    EXPECT_EQ(overdue.daysSince, 7);
    EXPECT_EQ(overdue.expected, dayNo(2001, 3, 7));
    EXPECT_EQ(overdue.mark, report::DueMark::Overdue);

    const report::DueFemale& third = list.females[1];
    EXPECT_EQ(third.female, 1);
    EXPECT_EQ(third.strippings, 3u);
    EXPECT_TRUE(third.ownInterval);
    EXPECT_DOUBLE_EQ(third.interval, 3.5);
    EXPECT_EQ(third.last, dayNo(2001, 3, 8));
    EXPECT_EQ(third.daysSince, 3);
    // Half a day rounds down: eggs over-ripen when a female is left too long.
    EXPECT_EQ(third.expected, dayNo(2001, 3, 11));
    EXPECT_EQ(third.mark, report::DueMark::Today);

    const report::DueFemale& fresh = list.females[2];
    EXPECT_EQ(fresh.female, 3);
    EXPECT_EQ(fresh.strippings, 1u);
    EXPECT_FALSE(fresh.ownInterval);
    EXPECT_DOUBLE_EQ(fresh.interval, 3.0);
    EXPECT_EQ(fresh.expected, dayNo(2001, 3, 13));
    EXPECT_EQ(fresh.mark, report::DueMark::NotYet);
}

TEST_F(DueList, MarkFollowsTheDaysPastTheExpectedDate) {
    const struct {
        int day;
        report::DueMark mark;
    } cases[] = {{10, report::DueMark::NotYet},
                 {11, report::DueMark::Today},
                 {12, report::DueMark::Today},
                 {13, report::DueMark::Overdue}};
    for (const auto& c : cases) {
        const report::DueList list = report::dueList(season, females, dayNo(2001, 3, c.day));
        bool found = false;
        for (const auto& f : list.females)
            if (f.female == 1) {
                found = true;
                EXPECT_EQ(f.mark, c.mark) << "referansedag " << c.day << ".3";
            }
        EXPECT_TRUE(found) << c.day;
    }
}

TEST_F(DueList, SeasonWindowAndFirstDays) {
    auto has = [&](const report::DueList& l, double female) {
        for (const auto& f : l.females)
            if (f.female == female) return true;
        return false;
    };
    // 14 days after her last stripping she still counts; 15 days after, her season is over.
    EXPECT_TRUE(has(report::dueList(season, females, dayNo(2001, 3, 22)), 1));
    EXPECT_FALSE(has(report::dueList(season, females, dayNo(2001, 3, 23)), 1));
    // Before any female has two strippings, the typical interval stands in.
    const report::DueList early = report::dueList(season, females, dayNo(2001, 2, 27));
    EXPECT_FALSE(early.hatcheryFromData);
    EXPECT_DOUBLE_EQ(early.hatcheryInterval, report::kTypicalInterval);
    ASSERT_EQ(early.females.size(), 1u);  // female 4, 26 days back, is out
    EXPECT_EQ(early.females[0].female, 2);
    EXPECT_EQ(early.females[0].expected, dayNo(2001, 3, 1));
}

}  // namespace

namespace {

// More than two of her intervals past the expected date, and at least four days: spent, or missed.
TEST_F(DueList, SpentFemalesLeaveTheDueList) {
    const struct {
        int day;
        double female;
        report::DueMark mark;
    } cases[] = {
        {13, 2, report::DueMark::Overdue},  // interval 3, expected 07.03: 6 days past
        {14, 2, report::DueMark::Spent},    // 7 days past, more than 2 x 3
        {18, 1, report::DueMark::Overdue},  // interval 3.5, expected 11.03: 7 days past
        {19, 1, report::DueMark::Spent},    // 8 days past, more than 2 x 3.5
    };
    for (const auto& c : cases) {
        const report::DueList list = report::dueList(season, females, dayNo(2001, 3, c.day));
        bool found = false;
        for (const auto& f : list.females)
            if (f.female == c.female) {
                found = true;
                EXPECT_EQ(f.mark, c.mark) << "hunn " << c.female << ", referansedag " << c.day << ".3";
            }
        EXPECT_TRUE(found) << c.day;
        // The spent ones come last, after every female still to strip.
        bool spentSeen = false;
        for (const auto& f : list.females) {
            if (f.mark == report::DueMark::Spent) spentSeen = true;
            EXPECT_TRUE(!spentSeen || f.mark == report::DueMark::Spent) << c.day;
        }
    }
}

// With a one-day rhythm, two intervals would be two days: the four days' minimum holds.
TEST(DueListShortRhythm, AtLeastFourDaysPast) {
    testsupport::TempDir tmp;
    using reportfix::Rec;
    std::vector<Rec> recs;
    for (int d : {1, 2, 3})
        recs.push_back(Rec{{{"MOR", n(9)}, {"DATO", day(2001, 3, d)}, {"VOLUM", n(500)}}});
    const report::Season s = report::readSeason(reportfix::writeTable(tmp / "KESP01.DBF", recs));
    const auto females = report::femalesOf(s);
    // Expected 04.03.
    for (const auto& [d, mark] :
         {std::pair{7, report::DueMark::Overdue}, std::pair{8, report::DueMark::Spent}}) {
        const report::DueList list = report::dueList(s, females, dayNo(2001, 3, d));
        ASSERT_EQ(list.females.size(), 1u);
        EXPECT_EQ(list.females[0].mark, mark) << d;
    }
}

// A stripping on the reference day counts; one interval is not yet her own rhythm; of more than four, the
// last four; females due on the same day in the order of their numbers.
TEST(DueListEdges, TheReferenceDayOneIntervalTheLastFourAndTies) {
    testsupport::TempDir tmp;
    using reportfix::Rec;
    std::vector<Rec> recs;
    auto strip = [&](double mor, int m, int d) {
        recs.push_back(Rec{{{"MOR", n(mor)}, {"DATO", day(2001, m, d)}, {"VOLUM", n(500)}}});
    };
    strip(10, 3, 14), strip(10, 3, 17), strip(10, 3, 20);  // the last on the reference day
    strip(20, 3, 10), strip(20, 3, 15);                    // one interval, of 5 days
    // Intervals 2, 2, 2, 5, 5, 6, 6: the last four give 5.5, all seven would give 5.
    for (auto [m, d] : {std::pair{2, 20}, {2, 22}, {2, 24}, {2, 26}, {3, 3}, {3, 8}, {3, 14}, {3, 20}})
        strip(30, m, d);
    // Twenty females stripped once on one day: all due on the same day.
    for (int f = 119; f >= 100; --f) strip(f, 3, 18);
    const report::Season s = report::readSeason(reportfix::writeTable(tmp / "KESP01.DBF", recs));
    const report::DueList list = report::dueList(s, report::femalesOf(s), dayNo(2001, 3, 20));
    auto find = [&](int female) -> const report::DueFemale& {
        for (const report::DueFemale& d : list.females)
            if (d.female == female) return d;
        throw std::runtime_error("female " + std::to_string(female) + " is not on the list");
    };
    const report::DueFemale& onTheDay = find(10);
    EXPECT_EQ(onTheDay.last, dayNo(2001, 3, 20));
    EXPECT_EQ(onTheDay.strippings, 3u);
    EXPECT_EQ(onTheDay.daysSince, 0);
    EXPECT_FALSE(find(20).ownInterval);
    EXPECT_DOUBLE_EQ(find(20).interval, list.hatcheryInterval);
    EXPECT_TRUE(find(30).ownInterval);
    EXPECT_DOUBLE_EQ(find(30).interval, 5.5);
    std::vector<int> tied;
    for (const report::DueFemale& d : list.females)
        if (d.female >= 100) tied.push_back(d.female);
    ASSERT_EQ(tied.size(), 20u);
    EXPECT_TRUE(std::is_sorted(tied.begin(), tied.end()));
}

}  // namespace
