// Golden figures of the report's sections on small hand-made tables.
#include <gtest/gtest.h>

#include "register/core/table_name.h"
#include "support/tempdir.h"
#include "tests/tools/report_fixture.h"
#include "tools/report/cards.h"
#include "tools/report/checks.h"
#include "tools/report/daysums.h"
#include "tools/report/deliveries.h"
#include "tools/report/females.h"
#include "tools/report/males.h"
#include "tools/report/season.h"

namespace {

using reportfix::day;
using reportfix::dayNo;
using reportfix::Rec;

// The double parameter converts integer literals too, so n(7) and n(800.4) both build the Value
// from a double.
db::Value n(double v) {
    return v;
}

class Figures : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;
    // Writes the records to a real table under tmp and reads that back, so each figure passes
    // through the file's field encoding. The name matters because the table year comes from it:
    // the default KESP01.DBF makes the season 2001. A second call with the same name in one test
    // would write to the same path.
    report::Season read(const std::vector<Rec>& recs, const std::string& name = "KESP01.DBF") {
        return report::readSeason(reportfix::writeTable(tmp / name, recs));
    }
};

// The window's graph: each volume rounded half to even before it is added, records dated before 1 January
// of the table's year or without a date left out, and every later day counted.
TEST_F(Figures, DaySumsAreTheGraphsSums) {
    const report::Season s =
        read({Rec{{{"DATO", day(2000, 12, 31)}, {"VOLUM", n(1000)}}}, Rec{{{"VOLUM", n(500)}}},
              Rec{{{"DATO", day(2001, 1, 1)}, {"VOLUM", n(2.5)}}},
              Rec{{{"DATO", day(2001, 2, 10)}, {"VOLUM", n(100.5)}, {"PBEFRU", n(80)}}},
              Rec{{{"DATO", day(2001, 1, 1)}, {"VOLUM", n(3.5)}}},
              Rec{{{"DATO", day(2001, 1, 1)}, {"VOLUM", n(1000)}}, true},
              Rec{{{"DATO", day(2001, 2, 10)}, {"VOLUM", n(200)}, {"PBEFRU", n(90)}}},
              Rec{{{"DATO", day(2001, 2, 10)}, {"PBEFRU", n(50)}}},
              Rec{{{"DATO", day(2002, 1, 2)}, {"VOLUM", n(-7.5)}}}});
    const std::vector<report::DaySum> days = report::daySums(s);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].day, dayNo(2001, 1, 1));
    // Half to even takes 2.5 to 2 and 3.5 to 4, so the day sums to 6, where rounding halves up
    // would give 7. The deleted record of 1000 on the same day must not be added.
    EXPECT_EQ(days[0].volume, 2 + 4);
    // No record on this day has a PBEFRU, so the mean is absent rather than zero.
    EXPECT_FALSE(days[0].fertilisation);
    EXPECT_EQ(days[1].day, dayNo(2001, 2, 10));
    EXPECT_EQ(days[1].volume, 100 + 200 + 0);
    ASSERT_TRUE(days[1].fertilisation);
    // The mean is weighted by the unrounded volumes: (8040 + 18000) / 300.5, about 86.66, although
    // the day's volume above is the rounded 300. The record with 50 percent and no volume has no
    // weight and leaves the mean alone.
    EXPECT_DOUBLE_EQ(*days[1].fertilisation, (100.5 * 80 + 200 * 90) / 300.5);
    EXPECT_EQ(days[2].day, dayNo(2002, 1, 2));
    // A negative volume is kept, and -7.5 goes to the even -8. The date lies in the year after the
    // table's and still gets its own day.
    EXPECT_EQ(days[2].volume, -8);
}

TEST_F(Figures, TableYearFromTheNameOrTheDates) {
    // Two digits after KESP carry the year, in either letter case: 97 becomes 1997 and 05 becomes
    // 2005. Four digits do not fit the pattern and give 0, meaning no year from the name.
    EXPECT_EQ(reg::YearOfTableName("KESP97.DBF"), 1997);
    EXPECT_EQ(reg::YearOfTableName("kesp05.dbf"), 2005);
    EXPECT_EQ(reg::YearOfTableName("KESP2001.DBF"), 0);
    // This name holds no digits, so the year has to come from the records: two are dated 1999 and
    // one 1998, which gives 1999.
    const report::Season s = read({Rec{{{"DATO", day(1999, 3, 1)}}}, Rec{{{"DATO", day(1999, 4, 1)}}},
                                   Rec{{{"DATO", day(1998, 12, 30)}}}},
                                  "GYTING.DBF");
    EXPECT_EQ(s.year, 1999);
}

TEST_F(Figures, SeasonCardTotalsAndIntervals) {
    const report::Season s = read({
        Rec{{{"MOR", n(7)},
             {"DATO", day(2001, 3, 4)},
             {"VOLUM", n(800.4)},
             {"PBEFRU", n(85)},
             {"FUTBYT", n(680.3)},
             {"UTBYTT", n(600)},
             {"VRAK", n(50)}}},
        Rec{{{"MOR", n(7)},
             {"DATO", day(2001, 3, 1)},
             {"VOLUM", n(1000)},
             {"PBEFRU", n(90)},
             {"FUTBYT", n(900)},
             {"UTBYTT", n(850)},
             {"VRAK", n(0)},
             {"LEVERT", n(400)}}},
        Rec{{{"MOR", n(8)}, {"DATO", day(2001, 3, 2)}, {"VOLUM", n(5000)}}},
        Rec{{{"MOR", n(7)}, {"DATO", day(2001, 3, 8)}, {"PBEFRU", n(70)}}},
        Rec{{{"MOR", n(7)}, {"DATO", day(2001, 3, 8)}, {"TID", db::TextValue{"07:00"}}, {"VOLUM", n(0)}}},
        Rec{{{"MOR", n(7)}}},
    });
    const auto females = report::femalesOf(s);
    ASSERT_EQ(females.size(), 2u);
    const report::Card c = report::cardOf(s, females[0]);
    EXPECT_EQ(females[0].number, 7);
    // Date order, the earlier time first within a day, the undated last.
    ASSERT_EQ(c.female->batches.size(), 5u);
    EXPECT_EQ(s.batches[c.female->batches[0]].dato, dayNo(2001, 3, 1));
    EXPECT_EQ(s.times[s.batches[c.female->batches[2]].tid], "");
    EXPECT_EQ(s.times[s.batches[c.female->batches[3]].tid], "07:00");
    EXPECT_FALSE(s.batches[c.female->batches[4]].dato);
    const std::vector<std::optional<int32_t>> since = {std::nullopt, 3, 4, std::nullopt, std::nullopt};
    EXPECT_EQ(c.sincePrevious, since);

    const report::CardTotals& t = c.totals;
    EXPECT_EQ(t.batches, 5u);
    EXPECT_DOUBLE_EQ(t.volum, 1800.4);
    EXPECT_DOUBLE_EQ(t.futbyt, 1580.3);
    EXPECT_DOUBLE_EQ(t.utbytt, 1450);
    EXPECT_DOUBLE_EQ(t.vrak, 50);
    EXPECT_DOUBLE_EQ(t.levert, 400);
    ASSERT_TRUE(t.meanVolume && t.fertilisation && t.meanInterval);
    EXPECT_DOUBLE_EQ(*t.meanVolume, 1800.4 / 3);
    EXPECT_DOUBLE_EQ(*t.fertilisation, (1000 * 90 + 800.4 * 85) / 1800.4);
    EXPECT_DOUBLE_EQ(*t.meanInterval, 3.5);
}

TEST_F(Figures, EveryControlFinding) {
    using P = report::Problem;
    // Builds one row from just the fields its case is about. GRNR is the row's identity in the
    // expected list, and a row that names no DATO gets a valid one, so that it raises no date
    // finding by accident.
    auto r = [](double grnr, std::map<std::string, db::Value> v, bool deleted = false) {
        v["GRNR"] = grnr;
        if (!v.count("DATO")) v["DATO"] = day(2001, 3, 5);  // a Monday of week 10
        // An explicit Null is how a row asks for no date. The key is then present, so the default
        // above leaves it alone, and it is erased here to keep the field blank in the table.
        if (v["DATO"] == db::Value(db::Null{})) v.erase("DATO");
        return Rec{v, deleted};
    };
    const db::Value none = db::Null{};
    // Row 1 agrees throughout: 800 at 85 percent is 680, and 500 delivered is within 600. Row 5's
    // week 24 is right for 15 June 2000, leaving only the year wrong. Row 10 is 0.4 off 680 and
    // passes, row 9 is 20 off and does not, and row 11 has no FUTBYT to match 680. Row 14 delivers
    // exactly its yield, which is allowed. Row 15 is deleted, so its 300 percent and week 40 go
    // unreported.
    const report::Season s = read({
        r(1, {{"UKE", n(10)},
              {"VOLUM", n(800)},
              {"PBEFRU", n(85)},
              {"FUTBYT", n(680)},
              {"UTBYTT", n(600)},
              {"LEVERT", n(500)}}),
        r(2, {{"VOLUM", n(100)}, {"PBEFRU", n(120)}, {"FUTBYT", n(120)}}),
        r(3, {{"VOLUM", n(100)}, {"PBEFRU", n(-5)}}),
        r(4, {{"DATO", none}}),
        r(5, {{"DATO", day(2000, 6, 15)}, {"UKE", n(24)}}),
        r(6, {{"UKE", n(11)}}),
        r(7, {{"PBEFRU", n(85)}, {"FUTBYT", n(0)}}),
        r(8, {{"VOLUM", n(0)}, {"PBEFRU", n(85)}}),
        r(9, {{"VOLUM", n(800)}, {"PBEFRU", n(85)}, {"FUTBYT", n(700)}}),
        r(10, {{"VOLUM", n(800)}, {"PBEFRU", n(85)}, {"FUTBYT", n(680.4)}}),
        r(11, {{"VOLUM", n(800)}, {"PBEFRU", n(85)}}),
        r(12,
          {{"VOLUM", n(800)}, {"PBEFRU", n(85)}, {"FUTBYT", n(680)}, {"UTBYTT", n(600)}, {"LEVERT", n(700)}}),
        r(13, {{"LEVERT", n(10)}}),
        r(14, {{"UTBYTT", n(600)}, {"LEVERT", n(600)}}),
        r(15, {{"PBEFRU", n(300)}, {"UKE", n(40)}}, true),
    });
    std::vector<std::pair<double, P>> got;
    for (const auto& f : report::findings(s)) {
        // A finding refers to its record by index, and GRNR turns that into the row number used
        // above. The whole list is compared in order, so an extra finding on a row fails the test
        // as surely as a missing one.
        got.emplace_back(*s.batches[f.batch].grnr, f.problem);
        EXPECT_FALSE(f.text.empty());
    }
    const std::vector<std::pair<double, P>> expected = {
        {2, P::Fertilisation},       {3, P::Fertilisation},       {4, P::NoDate},
        {5, P::DateOutsideYear},     {6, P::WeekMismatch},        {7, P::VolumeMissing},
        {8, P::VolumeMissing},       {9, P::FertilisedYield},     {11, P::FertilisedYield},
        {12, P::DeliveredOverYield}, {13, P::DeliveredOverYield},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(Figures, MalesAndRepeatedPairs) {
    auto pair = [](double mor, double far, int d, double vol, double pct) {
        return Rec{{{"MOR", n(mor)},
                    {"FAR", n(far)},
                    {"DATO", day(2001, 3, d)},
                    {"VOLUM", n(vol)},
                    {"PBEFRU", n(pct)}}};
    };
    // The same pair, 1 and 201, is written with 5 March before 1 March to test the date order. The
    // last two records lack one parent each: the first has no male, the second no female.
    const report::Season s =
        read({pair(1, 201, 5, 1000, 90), pair(2, 201, 5, 500, 60), pair(1, 202, 8, 800, 80),
              pair(1, 201, 1, 200, 50), Rec{{{"MOR", n(3)}}}, Rec{{{"FAR", n(202)}}}});
    const report::MalesAndPairs m = report::malesAndPairs(s);
    EXPECT_EQ(m.withoutMale, 1u);
    ASSERT_EQ(m.males.size(), 2u);
    EXPECT_EQ(m.males[0].male, 201);
    EXPECT_EQ(m.males[0].batches, 3u);
    EXPECT_EQ(m.males[0].females, 2u);
    EXPECT_DOUBLE_EQ(m.males[0].volum, 1700);
    // Weighted over his three batches: (90000 + 30000 + 10000) / 1700, about 76.47.
    EXPECT_DOUBLE_EQ(*m.males[0].fertilisation, (1000 * 90 + 500 * 60 + 200 * 50) / 1700.0);
    EXPECT_EQ(m.males[1].batches, 2u);
    // The record without a female still counts among male 202's two batches, but adds no one to
    // his females.
    EXPECT_EQ(m.males[1].females, 1u);
    ASSERT_EQ(m.repeated.size(), 1u);
    EXPECT_EQ(m.repeated[0].female, 1);
    EXPECT_EQ(m.repeated[0].male, 201);
    ASSERT_EQ(m.repeated[0].batches.size(), 2u);
    EXPECT_EQ(s.batches[m.repeated[0].batches[0]].dato, dayNo(2001, 3, 1));
}

TEST_F(Figures, DeliveriesPerRecipientAndMonth) {
    // An empty name leaves MOTAKR out of the record, which makes a delivery without a recipient.
    auto lev = [](const char* who, double amount, db::Value levdat, db::Value dato) {
        Rec r{{{"LEVERT", n(amount)}, {"LEVDAT", levdat}, {"DATO", dato}}};
        if (*who) r.values["MOTAKR"] = db::TextValue{who};
        return r;
    };
    const db::Value none = db::Null{};
    // The month comes from LEVDAT, or from DATO when LEVDAT is empty: the 50 without a delivery
    // date lands in February by its DATO. With neither date the 5 goes to the column without a
    // month. The amount of 0 in January opens no column.
    const report::Season s = read({
        lev("Ærøy Havbruk", 100, day(2001, 3, 3), day(2001, 3, 1)),
        lev("Ærøy Havbruk", 50, none, day(2001, 2, 28)),
        lev("Bremnes", 30, day(2001, 3, 9), none),
        lev("", 20, day(2001, 3, 2), none),
        lev("Bremnes", 0, day(2001, 1, 2), none),
        lev("Bremnes", 5, none, none),
    });
    const report::Deliveries d = report::deliveries(s);
    // A month is numbered year * 12 plus the month counted from zero, so February 2001 is 24013
    // and March 24014, and consecutive months stay consecutive across a new year. The column
    // without a month comes last.
    const std::vector<int> months = {2001 * 12 + 1, 2001 * 12 + 2, report::kNoMonth};
    EXPECT_EQ(d.months, months);
    ASSERT_EQ(d.rows.size(), 3u);
    EXPECT_EQ(s.recipients[d.rows[0].recipient], "Bremnes");
    // One amount per entry of d.months, in the same order, with 0 where the recipient got nothing
    // that month.
    EXPECT_EQ(d.rows[0].amount, (std::vector<double>{0, 30, 5}));
    EXPECT_EQ(s.recipients[d.rows[1].recipient], "Ærøy Havbruk");
    EXPECT_EQ(d.rows[1].amount, (std::vector<double>{50, 100, 0}));
    // Index 0 stands for no recipient, and that row follows the named ones.
    EXPECT_EQ(d.rows[2].recipient, 0u);
    EXPECT_EQ(d.rows[2].amount, (std::vector<double>{0, 20, 0}));
    // Down the columns: 50 in February, 30 + 100 + 20 in March and 5 without a month, which add up
    // to the total of 205.
    EXPECT_EQ(d.monthTotals, (std::vector<double>{50, 150, 5}));
    EXPECT_DOUBLE_EQ(d.total, 205);
    EXPECT_EQ(report::monthName(d.months[0]), "feb 2001");
}

}  // namespace
